# shellcheck shell=bash
# Sourced by tools/dist: what the image and the RPM packages share.

# Where the source is published: the image's source annotation and the RPM package's URL.
# shellcheck disable=SC2034 # read by the files that tools/dist sources next
TOKENSTAMP_SOURCE_URL=https://tokenstamp.invalid/tokenstamp.git

# `dist_notices DEB_ARCH DIR` writes into DIR the licence notices that the image and the RPM
# package of one architecture carry: LICENSE, and THIRD-PARTY, the notice of what the static
# binary takes in from the toolchain, where tools/third-party-notice makes it.
dist_notices() {
  local debArch=$1 dir=$2
  rm -rf "$dir"
  mkdir -p "$dir"
  cp LICENSE "$dir/LICENSE"
  if [[ -e tools/third-party-notice ]]; then
    tools/third-party-notice "$debArch" >"$dir/THIRD-PARTY"
  fi
  chmod 0644 "$dir"/*
}
