# shellcheck shell=bash
# Sourced by tools/dist: the OCI image layout archive tokenstamp-VERSION-oci.tar, one image index
# with an image for each architecture. Each image is a single layer holding /tokenstamp and the
# licence notices, nothing else (no shell, no C library), run as the unprivileged user 65532, for
# the platform that tools/dist-common.sh's table names.
#
#   oci_image DEB_ARCH BINARY NOTICES VERSION   adds one architecture's image to the index
#   oci_archive VERSION                         writes the archive into build/dist
#
# buildah makes the images and the index without running a container, as root, with the vfs
# storage driver in a store of its own under build/dist-work/oci, so that nothing of the
# machine's own images goes in or is left behind. Every time in the images is SOURCE_DATE_EPOCH.
# $out and $work are tools/dist's output and work directories.
# shellcheck disable=SC2154

# buildah with the private store, and its temporary files beside it.
oci_buildah() {
  mkdir -p "$work/oci/tmp"
  TMPDIR=$PWD/$work/oci/tmp buildah --root "$PWD/$work/oci/storage" \
    --runroot "$PWD/$work/oci/run" --storage-driver vfs "$@"
}

# The OCI annotations of each image, also set as labels of its configuration, where tools that
# read only the configuration find them.
oci_metadata() {
  local version=$1 flag=$2 created
  created=$(date -u -d "@$SOURCE_DATE_EPOCH" +%Y-%m-%dT%H:%M:%SZ)
  local key value
  for key in version source licenses created; do
    case $key in
    version) value=$version ;;
    source) value=$TOKENSTAMP_SOURCE_URL ;;
    licenses) value=MIT ;;
    created) value=$created ;;
    esac
    printf '%s\n' "$flag" "org.opencontainers.image.$key=$value"
  done
}

oci_image() {
  local debArch=$1 binary=$2 notices=$3 version=$4
  if ((EUID != 0)); then
    echo "dist: the image is made by buildah as root; run tools/dist as root" >&2
    return 1
  fi
  echo "== $debArch: image"
  dist_arch "$debArch" || return 1
  # The platform as the index names it: linux/ARCH, with the processor's variant after a slash.
  local platform arch variant=()
  IFS=/ read -r _ arch platform <<<"$arch_platform"
  [[ -z $platform ]] || variant=(--variant "$platform")
  local container image=tokenstamp-$debArch annotations labels
  mapfile -t annotations < <(oci_metadata "$version" --annotation)
  mapfile -t labels < <(oci_metadata "$version" --label)
  container=$(oci_buildah from --arch "$arch" --os linux --name "$image" scratch) || return 1
  oci_buildah copy --quiet --chmod 0755 "$container" "$binary" /tokenstamp >/dev/null &&
    oci_buildah copy --quiet --chmod 0644 "$container" "$notices"/* / >/dev/null &&
    oci_buildah config --os linux --arch "$arch" "${variant[@]}" \
      --entrypoint '["/tokenstamp"]' --user 65532:65532 \
      --created-by "tools/dist: the static binary and its licence notices" \
      "${annotations[@]}" "${labels[@]}" \
      --annotation org.opencontainers.image.base.name- \
      --annotation org.opencontainers.image.base.digest- "$container" &&
    oci_buildah commit --quiet --format oci --timestamp "$SOURCE_DATE_EPOCH" \
      --identity-label=false --rm "$container" "localhost/$image" >/dev/null || return 1
  if ! oci_buildah manifest exists localhost/tokenstamp; then
    oci_buildah manifest create localhost/tokenstamp >/dev/null || return 1
  fi
  oci_buildah manifest add localhost/tokenstamp "localhost/$image" >/dev/null
}

oci_archive() {
  local version=$1
  local layout=$work/oci/layout name=tokenstamp-$version-oci.tar
  echo "== image index"
  oci_buildah manifest push --quiet --all --format oci localhost/tokenstamp \
    "oci:$PWD/$layout:$version" || return 1
  # The layout's files are made now; the archive gives them the release's time, like the
  # tarballs.
  tar --create --directory="$layout" --sort=name --format=gnu --owner=0 --group=0 \
    --numeric-owner --mtime="@$SOURCE_DATE_EPOCH" --mode='u+rwX,go+rX,go-w' \
    oci-layout index.json blobs >"$out/$name"
  oci_buildah rm --all >/dev/null
  rm -rf "$work/oci/storage" "$work/oci/run" 2>/dev/null || true
}
