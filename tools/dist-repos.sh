# shellcheck shell=bash
# Sourced by tools/dist: the channels a system installs and updates from, made of the packages
# already in build/dist, for every architecture there is a package of.
#
#   repos_sign_rpms KEY        signs each RPM of build/dist in place (before SHA256SUMS lists it)
#   repos_apt KEY              build/dist/apt: suite stable, component main, InRelease, Release.gpg
#   repos_rpm KEY              build/dist/rpm: the RPMs, repodata/ and repodata/repomd.xml.asc
#   repos_keyrings KEY         KEY's public half: tokenstamp-archive-keyring.gpg (binary, for
#                              APT's Signed-By and gpgv) and tokenstamp-archive-keyring.asc
#                              (armoured, for rpm --import and gpgkey=)
#   repos_keyrings_from FILE   the same two keyrings of the public key in FILE, with no secret key
#   repos_installer KEY VERSION  build/dist/install.sh, contrib/install.sh with the version and,
#                              when there is one, the binary keyring written in
#
# KEY empty makes every channel unsigned. Every signature is dated as tools/sign-checksums dates
# the one of SHA256SUMS, so that with an Ed25519 key two runs give the same bytes.
# $out is tools/dist's output directory.
# shellcheck disable=SC2154

repos_sign_time() {
  tools/sign-checksums --time "$1"
}

# gpg warns of every pinned time; its other words are kept for a failure.
repos_gpg() {
  local key=$1 said
  shift
  said=$(gpg --batch --yes --quiet --local-user "$key" --digest-algo SHA256 \
    --faked-system-time "$(repos_sign_time "$key")!" "$@" 2>&1) || {
    grep -v 'running with faked system time' <<<"$said" >&2
    return 1
  }
}

# repos_sign FILE MODE KEY: FILE.asc beside FILE (MODE detach), or InRelease and Release.gpg
# beside a Release file (MODE release).
repos_sign() {
  local file=$1 mode=$2 key=$3
  case $mode in
    detach) repos_gpg "$key" --armor --detach-sign --output "$file.asc" "$file" ;;
    release)
      repos_gpg "$key" --armor --detach-sign --output "${file%/*}/Release.gpg" "$file" &&
        repos_gpg "$key" --clearsign --output "${file%/*}/InRelease" "$file"
      ;;
  esac
}

repos_sign_rpms() {
  local key=$1 rpm
  [[ -n $key ]] || return 0
  for rpm in "$out"/*.rpm; do
    # rpmsign runs gpg through its own command line; the extra arguments pin the time there too.
    rpmsign --addsign --define "_gpg_name $key" --define '__gpg /usr/bin/gpg' \
      --define "_gpg_sign_cmd_extra_args --faked-system-time $(repos_sign_time "$key")!" \
      "$rpm" >"$work/rpmsign.log" 2>&1 || {
      cat "$work/rpmsign.log" >&2
      return 1
    }
  done
}

# The Debian architectures of the packages in build/dist, one a line.
repos_deb_arches() {
  local deb arch
  for deb in "$out"/tokenstamp_*_*.deb; do
    arch=${deb##*_}
    echo "${arch%.deb}"
  done
}

repos_apt() {
  local key=$1 repo=$out/apt arch arches=()
  mapfile -t arches < <(repos_deb_arches)
  echo "== apt repository: ${arches[*]}"
  mkdir -p "$repo/pool/main"
  cp "$out"/tokenstamp_*_*.deb "$repo/pool/main/"
  for arch in "${arches[@]}"; do
    local index=$repo/dists/stable/main/binary-$arch
    mkdir -p "$index"
    (cd "$repo" && apt-ftparchive --arch "$arch" packages pool/main) >"$index/Packages"
    gzip -9nk "$index/Packages"
  done
  # apt-ftparchive dates the Release file now unless told otherwise.
  (cd "$repo" && apt-ftparchive \
    -o APT::FTPArchive::Release::Origin=tokenstamp \
    -o APT::FTPArchive::Release::Label=tokenstamp \
    -o APT::FTPArchive::Release::Suite=stable \
    -o APT::FTPArchive::Release::Codename=stable \
    -o APT::FTPArchive::Release::Components=main \
    -o "APT::FTPArchive::Release::Architectures=${arches[*]}" \
    -o "APT::FTPArchive::Release::Date=$(date -u -R -d "@$SOURCE_DATE_EPOCH")" \
    release dists/stable) >"$work/Release"
  mv "$work/Release" "$repo/dists/stable/Release"
  [[ -z $key ]] || repos_sign "$repo/dists/stable/Release" release "$key"
}

repos_rpm() {
  local key=$1 repo=$out/rpm
  echo "== rpm repository: $(cd "$out" && echo *.rpm)"
  mkdir -p "$repo"
  cp "$out"/*.rpm "$repo/"
  # The metadata holds each package file's time and the repository's: both the release's.
  touch -d "@$SOURCE_DATE_EPOCH" "$repo"/*.rpm
  createrepo_c --quiet --no-database --revision "$SOURCE_DATE_EPOCH" \
    --set-timestamp-to-revision "$repo" >/dev/null
  [[ -z $key ]] || repos_sign "$repo/repodata/repomd.xml" detach "$key"
}

repos_keyrings() {
  local key=$1
  gpg --batch --export --export-options export-minimal -- "$key" \
    >"$out/tokenstamp-archive-keyring.gpg"
  gpg --batch --armor --export --export-options export-minimal -- "$key" \
    >"$out/tokenstamp-archive-keyring.asc"
  [[ -s $out/tokenstamp-archive-keyring.gpg ]] || {
    echo "dist: gpg has no public key $key to publish" >&2
    return 1
  }
}

# repos_keyrings_from FILE: the two keyrings of the public key in the binary keyring FILE, made as
# repos_keyrings makes them from the signer's home, so that a release made again with its
# published keyring and no secret key publishes the same keyrings.
repos_keyrings_from() {
  local file=$1 status=0 key
  local GNUPGHOME
  GNUPGHOME=$(mktemp -d)
  export GNUPGHOME
  gpg --batch --quiet --import "$file" 2>/dev/null &&
    key=$(gpg --batch --with-colons --list-keys | awk -F: '$1 == "fpr" { print $10; exit }') &&
    [[ -n $key ]] && repos_keyrings "$key" || status=$?
  gpgconf --kill all >/dev/null 2>&1
  rm -rf "$GNUPGHOME"
  ((status == 0)) || echo "dist: $file holds no public key to publish" >&2
  return "$status"
}

repos_installer() {
  local version=$2 keyring=
  [[ ! -f $out/tokenstamp-archive-keyring.gpg ]] ||
    keyring=$(base64 -w0 "$out/tokenstamp-archive-keyring.gpg")
  sed -e "s|^published_version=\$|published_version=$version|" \
    -e "s|^published_keyring=\$|published_keyring=$keyring|" contrib/install.sh >"$out/install.sh"
  chmod 0755 "$out/install.sh"
}
