# shellcheck shell=bash
# Sourced by tools/rebuild and the dist check: a clean Debian root that holds what a release is
# built with and nothing else, and tools/dist run in it from a source tarball.
#
#   root_missing SPEC...       prints, one a line, each PACKAGE=VERSION of SPEC that this
#                              machine's package sources do not serve
#   root_make TAR SPEC...      TAR (a name ending in .tar), a root of the Essential packages
#                              and SPEC (PACKAGE or PACKAGE=VERSION) with what they depend on,
#                              made by mmdebstrap from this machine's package sources
#   root_build TAR SOURCE FOLDER OUT UMASK [NAME=VALUE...] -- [DIST_ARG...]
#                              unpacks the root TAR and the source tarball SOURCE into the root's
#                              /srv/FOLDER, runs tools/dist DIST_ARG... there with umask UMASK,
#                              nothing of this machine's environment but the NAME=VALUEs, and
#                              another host name, and copies its build/dist/ to OUT; the root
#                              is unpacked in ROOT_KEEP and left there when that is set, for the
#                              caller to check the release against it
#   root_enter ROOT COMMAND... runs COMMAND in the unpacked root ROOT
#
# Needs root: mmdebstrap installs packages, and tools/dist's image is made by buildah as root.

# The suite of Debian 12, which the release tools and tests are written for.
ROOT_SUITE=bookworm

# root_sources: the files of this machine's package sources, which mmdebstrap copies into the
# root: the root then gets its packages from where this machine gets its own.
root_sources() {
  local file
  for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
    [[ -s $file ]] && grep -qE '^[[:space:]]*(deb|Types:)' "$file" && echo "$file"
  done
  return 0
}

root_missing() {
  # apt names each version it cannot download from a source, and the packages it knows nothing
  # of; a version that is only installed here counts as missing, for no root could get it.
  apt-get download --print-uris "$@" 2>&1 >/dev/null |
    sed -n -e "s/^E: Can't find a source to download version '\(.*\)' of '\([^:']*\)\(:[^']*\)\?'$/\2=\1/p" \
      -e "s/^E: Version '\(.*\)' for '\(.*\)' was not found$/\2=\1/p" \
      -e "s/^E: Unable to locate package \(.*\)$/\1/p"
}

root_make() {
  local tar=$1 sources=()
  shift
  mapfile -t sources < <(root_sources)
  ((${#sources[@]})) || {
    echo "rebuild: /etc/apt names no package source to make the root from" >&2
    return 1
  }
  mkdir -p "$(dirname "$tar")"
  mmdebstrap --quiet --variant=essential --include="$(
    IFS=,
    echo "$*"
  )" "$ROOT_SUITE" "${tar%.tar}.partial.tar" "${sources[@]}" || {
    rm -f "${tar%.tar}.partial.tar"
    echo "rebuild: mmdebstrap could not make the root" >&2
    return 1
  }
  mv "${tar%.tar}.partial.tar" "$tar"
}

# root_enter ROOT COMMAND...: COMMAND run in the unpacked root ROOT, with /proc, /dev and /sys,
# and another host name, in a private mount namespace: the mounts end with COMMAND, whatever
# stops it. gpg's agent is the one thing a command leaves running: whatever starts one stops it.
root_enter() {
  # shellcheck disable=SC2016 # the inner shell expands them
  unshare --mount --propagation private --uts --fork bash -euc '
    root=$1
    shift
    # buildah remounts the root folder as it applies a layer: it must be a mount of its own.
    mount --bind "$root" "$root"
    mount -t proc proc "$root/proc"
    mount --rbind /dev "$root/dev"
    mount -t sysfs sysfs "$root/sys"
    hostname rebuild-elsewhere
    exec chroot "$root" "$@"' root-enter "$@"
}

root_build() {
  local tar=$1 source=$2 folder=$3 out=$4 mask=$5 vars=()
  shift 5
  while (($#)) && [[ $1 != -- ]]; do
    vars+=("$1")
    shift
  done
  shift
  local scratch status=0 root
  scratch=$(mktemp -d)
  root=${ROOT_KEEP:-$scratch/root}
  mkdir -p "$root" "$root/srv/$folder"
  tar -xf "$tar" -C "$root"
  tar -xzf "$source" -C "$root/srv/$folder" --strip-components=1
  # What a run shares with its caller goes under /srv/shared: a keyring, a signing key's home.
  [[ -z ${ROOT_SHARED:-} ]] || cp -a "$ROOT_SHARED" "$root/srv/shared"
  # shellcheck disable=SC2016 # the root's shell expands them
  root_enter "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin "${vars[@]}" \
    bash -c 'umask "$1" && cd "/srv/$2" && shift 2 && tools/dist "$@"; status=$?
      gpgconf --kill all >/dev/null 2>&1; exit "$status"' dist "$mask" "$folder" "$@" || status=$?
  if ((status == 0)); then
    rm -rf "$out"
    cp -a "$root/srv/$folder/build/dist" "$out"
  fi
  rm -rf "$scratch"
  return "$status"
}
