#!/bin/sh
# Installs a tokenstamp release from its tarball, after checking that the release's signature
# holds for a keyring that did not come with the download, and that the tarball is the one the
# signed checksums name. Nothing is installed unless both hold, and no option skips them.
#
#   install.sh [--version V] [--base-url URL] [--keyring FILE] [--prefix DIR]
#
# The copy published beside a release's files knows its version and carries the public keyring
# of the key that signed it; a copy taken from the source tree knows neither, and is given
# --version and --keyring. POSIX sh: it runs under dash, busybox sh and bash alike.
set -eu

# Written in by tools/dist in the copy it publishes: the release's version, and the signer's
# binary keyring in base64.
published_version=
published_keyring=
# Where releases will be published, one folder a version; the project has no such place yet.
releases=https://tokenstamp.invalid/releases

usage() {
  carried="which it does not"
  [ -z "$published_keyring" ] || carried="which it does"
  cat <<EOF
usage: install.sh [--version V] [--base-url URL] [--keyring FILE] [--prefix DIR]

Downloads tokenstamp's tarball for this machine, SHA256SUMS and SHA256SUMS.asc from one release's
folder, checks the signature with gpgv and then the tarball's checksum, and installs the program,
its man page, its shell completions and the git recipe under a prefix. A copy taken from the
source tree knows no release and carries no keyring: give it --version V and --keyring FILE.

  --version V      the release to install (default: ${published_version:-none, give one})
  --base-url URL   the release's folder, where the tarball, SHA256SUMS and SHA256SUMS.asc lie
                   side by side (default: $releases/VERSION)
  --keyring FILE   the signer's binary public keyring, tokenstamp-archive-keyring.gpg, taken
                   from a source you trust, never from beside the download (default: the one
                   this copy carries, $carried)
  --prefix DIR     where to install (default: /usr/local as root, \$HOME/.local otherwise)
  --help           print this and exit
EOF
}

say() {
  printf 'install.sh: %s\n' "$*" >&2
}

die() {
  say "$@"
  exit 1
}

# needs_value OPTION ARGUMENTS-LEFT: an option's value must follow it.
needs_value() {
  [ "$2" -ge 2 ] || {
    say "$1 needs a value"
    usage >&2
    exit 2
  }
}

version=$published_version
base_url=
keyring=
prefix=
while [ $# -gt 0 ]; do
  case $1 in
    --version)
      needs_value "$1" $#
      version=$2
      shift 2
      ;;
    --base-url)
      needs_value "$1" $#
      base_url=$2
      shift 2
      ;;
    --keyring)
      needs_value "$1" $#
      keyring=$2
      shift 2
      ;;
    --prefix)
      needs_value "$1" $#
      prefix=$2
      shift 2
      ;;
    --help)
      usage
      exit 0
      ;;
    *)
      say "unknown argument: $1"
      usage >&2
      exit 2
      ;;
  esac
done

[ -n "$version" ] || die "this copy was not published with a release: give --version V"
case $version in
  *[!A-Za-z0-9.~+-]* | "") die "not a version: $version" ;;
esac
base_url=${base_url:-$releases/$version}
base_url=${base_url%/}
if [ -z "$prefix" ]; then
  if [ "$(id -u)" -eq 0 ]; then
    prefix=/usr/local
  else
    [ -n "${HOME:-}" ] || die "HOME is not set: give --prefix DIR"
    prefix=$HOME/.local
  fi
fi

# The tarballs are named by the machine's `uname -m`; a few kernels name the same machine
# otherwise.
machine=$(uname -m)
case $machine in
  x86_64 | amd64) arch=x86_64 ;;
  aarch64 | arm64) arch=aarch64 ;;
  armv7l | armv8l) arch=armv7l ;;
  ppc64le | s390x | riscv64) arch=$machine ;;
  *) die "tokenstamp has no build for this machine ($machine, as uname -m names it)" ;;
esac
tarball=tokenstamp-$version-linux-$arch.tar.gz

command -v gpgv >/dev/null 2>&1 ||
  die "gpgv checks the release's signature and is not installed (Debian and Ubuntu: package gpgv; Fedora and RHEL: gnupg2)"
if command -v sha256sum >/dev/null 2>&1; then
  sha256() { sha256sum <"$1" | cut -d' ' -f1; }
elif command -v shasum >/dev/null 2>&1; then
  sha256() { shasum -a 256 <"$1" | cut -d' ' -f1; }
else
  die "neither sha256sum nor shasum is installed, and the tarball's checksum must be checked"
fi
if command -v curl >/dev/null 2>&1; then
  fetch() { curl --fail --silent --show-error --location --proto '=https,http' -o "$2" "$1"; }
elif command -v wget >/dev/null 2>&1; then
  fetch() { wget --quiet -O "$2" "$1"; }
else
  die "neither curl nor wget is installed: install one of them to download the release"
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/tokenstamp-install.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
trap 'exit 1' HUP INT TERM

if [ -n "$keyring" ]; then
  if [ ! -f "$keyring" ] || [ ! -r "$keyring" ]; then
    die "no readable keyring at $keyring"
  fi
  # gpgv looks a keyring named without a slash up in its own home, not here.
  case $keyring in
    /*) ;;
    *) keyring=$PWD/$keyring ;;
  esac
elif [ -n "$published_keyring" ]; then
  keyring=$scratch/keyring.gpg
  printf '%s' "$published_keyring" | base64 -d >"$keyring" ||
    die "the keyring this copy carries is damaged"
else
  die "this copy carries no keyring: give --keyring FILE, the signer's tokenstamp-archive-keyring.gpg from a source you trust (not from beside the download)"
fi

for file in "$tarball" SHA256SUMS SHA256SUMS.asc; do
  fetch "$base_url/$file" "$scratch/$file" || die "could not download $base_url/$file"
done

gpgv --keyring "$keyring" "$scratch/SHA256SUMS.asc" "$scratch/SHA256SUMS" >"$scratch/gpgv.log" 2>&1 || {
  cat "$scratch/gpgv.log" >&2
  die "the signature of SHA256SUMS does not hold for the keyring $keyring: nothing installed"
}
expected=$(awk -v name="$tarball" '$2 == name || $2 == "*" name { print $1; exit }' "$scratch/SHA256SUMS")
[ -n "$expected" ] || die "the signed SHA256SUMS lists no $tarball: nothing installed"
[ "$(sha256 "$scratch/$tarball")" = "$expected" ] ||
  die "$tarball does not match its checksum in the signed SHA256SUMS: nothing installed"

mkdir "$scratch/tree"
tar -xzf "$scratch/$tarball" -C "$scratch/tree"
tree=$scratch/tree/${tarball%.tar.gz}
[ -x "$tree/bin/tokenstamp" ] || die "$tarball holds no bin/tokenstamp: nothing installed"

# Every file under bin/ and share/ goes to the same place under the prefix, each put in place by
# a rename, so that a running pipeline never sees half a file.
installed=$(cd "$tree" && find bin share -type f | LC_ALL=C sort)
for file in $installed; do
  target=$prefix/$file
  mkdir -p "${target%/*}" || die "cannot make ${target%/*}"
  mode=0644
  [ "${file#bin/}" = "$file" ] || mode=0755
  if ! { cp "$tree/$file" "$target.new.$$" && chmod "$mode" "$target.new.$$" &&
    mv -f "$target.new.$$" "$target"; }; then
    rm -f "$target.new.$$"
    die "cannot write $target"
  fi
done

echo "installed tokenstamp $version ($arch) under $prefix:"
for file in $installed; do
  echo "  $prefix/$file"
done
case :${PATH:-}: in
  *:"$prefix/bin":*) ;;
  *) echo "$prefix/bin is not on PATH: add it to run tokenstamp by name" ;;
esac
