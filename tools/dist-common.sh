# shellcheck shell=bash
# Sourced by tools/dist and the scripts that read its output: the release architectures, and what
# the image and the RPM packages share.

# The release architectures, one row each: the Debian architecture (the .deb's, and the key every
# script looks a row up by), the CMake preset that builds it, its `uname -m` (the tarball's name),
# the RPM architecture, the OCI platform, the GNU triplet of its compiler (g++-TRIPLET when it is
# a cross compiler), how the release binary is linked (static-pie, or static at a fixed address
# where Debian's C library has no static-pie start file for it), and the emulator of
# qemu-user-static that runs the binary on another machine.
# shellcheck disable=SC2034 # read by the files that source this one
DIST_ARCHITECTURES=(
  "amd64   release         x86_64  x86_64  linux/amd64    x86_64-linux-gnu      static-pie qemu-x86_64-static"
  "arm64   release-arm64   aarch64 aarch64 linux/arm64/v8 aarch64-linux-gnu     static-pie qemu-aarch64-static"
  "armhf   release-armhf   armv7l  armv7hl linux/arm/v7   arm-linux-gnueabihf   static     qemu-arm-static"
  "ppc64el release-ppc64el ppc64le ppc64le linux/ppc64le  powerpc64le-linux-gnu static     qemu-ppc64le-static"
  "s390x   release-s390x   s390x   s390x   linux/s390x    s390x-linux-gnu       static     qemu-s390x-static"
  "riscv64 release-riscv64 riscv64 riscv64 linux/riscv64  riscv64-linux-gnu     static     qemu-riscv64-static"
)

# The Windows build, beside the table: its name in the notice, the bill of materials and the zip
# (tokenstamp-VERSION-windows-x86_64.zip), the preset that builds it and its compiler.
# shellcheck disable=SC2034 # read by the files that source this one
DIST_WINDOWS=windows-x86_64
# shellcheck disable=SC2034
DIST_WINDOWS_PRESET=release-windows
# shellcheck disable=SC2034
DIST_WINDOWS_COMPILER=x86_64-w64-mingw32-g++-posix

# `dist_arch DEB_ARCH` sets, for the row of DEB_ARCH, arch_deb, arch_preset, arch_uname, arch_rpm,
# arch_platform, arch_triplet, arch_link and arch_qemu; it fails for an architecture not listed.
dist_arch() {
  local row
  for row in "${DIST_ARCHITECTURES[@]}"; do
    read -r arch_deb arch_preset arch_uname arch_rpm arch_platform arch_triplet arch_link \
      arch_qemu <<<"$row"
    [[ $arch_deb == "$1" ]] && return 0
  done
  echo "dist: no release architecture $1" >&2
  return 1
}

# `dist_arches` prints the Debian architecture of every row, in the table's order.
dist_arches() {
  local row
  for row in "${DIST_ARCHITECTURES[@]}"; do
    echo "${row%% *}"
  done
}

# `dist_run_on_host DEB_ARCH` prints the words that run a DEB_ARCH binary here, one a line: none
# when this machine runs it natively, else the emulator.
dist_run_on_host() {
  dist_arch "$1" || return 1
  [[ $arch_uname == "$(uname -m)" ]] || echo "$arch_qemu"
}

# `dist_emulators` prints the emulator of every architecture this machine does not run natively,
# one a line: what a check that runs each architecture's binary needs.
dist_emulators() {
  local deb
  for deb in $(dist_arches); do
    dist_run_on_host "$deb"
  done
}

# `dist_cross_packages` prints the Debian packages of the cross compilers and linkers of every
# architecture this machine does not build natively.
dist_cross_packages() {
  local deb
  for deb in $(dist_arches); do
    dist_arch "$deb"
    [[ $arch_deb == "$(dpkg --print-architecture)" ]] && continue
    echo "g++-$arch_triplet" "binutils-$arch_triplet"
  done
}

# `dist_build_packages` prints the Debian packages that tools/dist builds with, whatever the source
# and the options, one a line: the buildinfo names them and what they depend on, and a clean root
# to build in holds them. git, which only reads a checkout, is not among them; gnupg is, for it
# publishes a keyring as well as signing.
dist_build_packages() {
  printf '%s\n' cmake ninja-build g++ lld
  dist_cross_packages | tr ' ' '\n'
  printf '%s\n' dpkg-dev gzip tar rpm buildah apt-utils createrepo-c python3 \
    g++-mingw-w64-x86-64-posix zip gnupg
}

# Where the source is published: the image's source annotation and the RPM package's URL.
# shellcheck disable=SC2034 # read by the files that tools/dist sources next
TOKENSTAMP_SOURCE_URL=https://tokenstamp.invalid/tokenstamp.git

# `dist_stage_documents STAGE` copies into a tarball's STAGE, from the source tree's root, the
# documents that ship beside bin/ and share/: the README and everything it links to.
# tools/check-links checks the links of the staged tree.
dist_stage_documents() {
  local stage=$1
  cp -R README.md CHANGELOG.md docs LICENSE "$stage/"
  mkdir -p "$stage/man"
  cp man/tokenstamp.1 "$stage/man/"
}

# `dist_authenticode EXE CERT KEY` signs the Windows program EXE in place with the certificate
# CERT and its private key KEY (PEM files), a SHA-256 Authenticode signature dated at
# SOURCE_DATE_EPOCH (the clock's time where it is unset): an RSA signature over the same bytes at
# the same time is the same, so two runs with one certificate give one file.
dist_authenticode() {
  local exe=$1 cert=$2 key=$3
  osslsigncode sign -certs "$cert" -key "$key" -h sha256 -n tokenstamp \
    -time "${SOURCE_DATE_EPOCH:-$(date +%s)}" -in "$exe" -out "$exe.signed" >/dev/null || {
    rm -f "$exe.signed"
    echo "dist: osslsigncode could not sign $exe with $cert" >&2
    return 1
  }
  mv "$exe.signed" "$exe"
}

# `dist_notice SOURCE DEB_ARCH` prints the notice of DEB_ARCH as the tree SOURCE's
# tools/third-party-notice makes it on this machine, or, with TOKENSTAMP_NOTICE set, as that
# command makes it: the dist check, whose release is built in a root of its own, names one that
# makes the notice in that root.
dist_notice() {
  if [[ -n ${TOKENSTAMP_NOTICE:-} ]]; then
    "$TOKENSTAMP_NOTICE" "$2"
  else
    (cd "$1" && tools/third-party-notice "$2")
  fi
}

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
