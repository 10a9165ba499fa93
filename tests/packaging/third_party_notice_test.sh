#!/usr/bin/env bash
# tools/third-party-notice names, for each architecture this machine can build (Windows too), the
# Debian packages whose code a static link takes in, by their versions as dpkg reports them, with
# their licences, where their source is and how to relink; and the Built-Using value names their
# source packages. The model here goes the other way round from the generator: from the toolchain's
# well-known package names to dpkg, rather than from the linked files to their owners.
#
#   third_party_notice_test.sh SOURCE_DIR [--every-architecture]
#
# A cross architecture whose compiler is missing is passed over, unless --every-architecture says
# that the caller installed them all (the CI step of the cross builds does).
set -uo pipefail
source_dir=$1 every=${2:-}
# shellcheck source=tests/needs.sh
source "${BASH_SOURCE[0]%/*}/../needs.sh"
# shellcheck source=tests/faults.sh
source "${BASH_SOURCE[0]%/*}/../faults.sh"
need_tool dpkg dpkg-query g++
notice=$source_dir/tools/third-party-notice
# field PACKAGE NAME: dpkg's field NAME of PACKAGE (Version, source:Package, source:Version).
field() {
  dpkg-query -W -f="\${$2}" "$1" 2>/dev/null
}

# check ARCH COMPILER SUFFIX PRESET: the notice and Built-Using value of ARCH, built by COMPILER
# from the packages whose names end in SUFFIX ("" natively, "-ARCH-cross" for a cross build), and
# relinked by the workflow PRESET.
check() {
  local arch=$1 compiler=$2 suffix=$3 preset=$4 major text expected=() package
  major=$("$compiler" -dumpversion)
  major=${major%%.*}
  local libc=libc6-dev$suffix cxx=libstdc++-$major-dev$suffix gcc=libgcc-$major-dev$suffix
  for package in "$libc" "$cxx" "$gcc"; do
    [[ -n $(field "$package" Version) ]] || {
      fail "$arch: $package is not installed, yet $compiler builds with it"
      return
    }
  done

  text=$("$notice" "$arch") || {
    fail "$arch: the notice exited with status $?"
    return
  }
  for package in "$libc" "$cxx" "$gcc"; do
    local version source sourceVersion
    version=$(field "$package" Version)
    source=$(field "$package" source:Package)
    sourceVersion=$(field "$package" source:Version)
    grep -qF -- "$version (Debian package $package)" <<<"$text" ||
      fail "$arch: the notice does not name $package $version"
    grep -qF -- "apt-get source $source=$sourceVersion" <<<"$text" ||
      fail "$arch: the notice does not say where the source of $package is ($source $sourceVersion)"
    [[ " ${expected[*]} " == *" $source (= $sourceVersion),"* ]] ||
      expected+=("$source (= $sourceVersion),")
  done
  local licence version
  version=$(sed -n 's/^project(tokenstamp VERSION \([0-9.]*\).*/\1/p' "$source_dir/CMakeLists.txt")
  for licence in "Licence:  LGPL-2.1-or-later" "Licence:  GPL-3.0-or-later WITH GCC-exception-3.1" \
    "Runtime Library Exception" "relink" "\`cmake --workflow --preset $preset\`." \
    "The relinked program is build/$preset/tokenstamp." \
    "source tarball tokenstamp-$version.tar.gz" "\`tar -xzf tokenstamp-$version.tar.gz\`" \
    "tokenstamp-$version/ run \`cmake --workflow --preset $preset\`."; do
    grep -qF -- "$licence" <<<"$text" || fail "$arch: the notice does not say '$licence'"
  done

  local want=${expected[*]} got
  want=${want%,}
  got=$("$notice" --built-using "$arch")
  [[ $got == "$want" ]] || fail "$arch: Built-Using is '$got', expected '$want'"
}

native=$(dpkg --print-architecture)
check "$native" g++ "" release
# The cross builds of an amd64 machine: Debian architecture, compiler.
if [[ $native == amd64 ]]; then
  for row in "arm64 aarch64-linux-gnu" "armhf arm-linux-gnueabihf" \
    "ppc64el powerpc64le-linux-gnu" "s390x s390x-linux-gnu" "riscv64 riscv64-linux-gnu"; do
    read -r arch triplet <<<"$row"
    if command -v "$triplet-g++" >/dev/null; then
      check "$arch" "$triplet-g++" "-$arch-cross" "release-$arch"
    elif [[ $every == --every-architecture ]]; then
      fail "$arch: no $triplet-g++ (g++-$triplet) to check its notice with"
    fi
  done
fi

# The Windows build's libraries: mingw-w64's runtime and thread library, GCC's C++ library, stack
# protector and runtime support, each named with its package, and the permissive licences' texts.
check_windows() {
  local compiler=x86_64-w64-mingw32-g++-posix text package expected=()
  local crt=mingw-w64-x86-64-dev cxx=g++-mingw-w64-x86-64-posix gcc=gcc-mingw-w64-x86-64-posix
  text=$("$notice" windows-x86_64) || {
    fail "windows: the notice exited with status $?"
    return
  }
  for package in "$crt" "$cxx" "$gcc"; do
    local version source sourceVersion
    version=$(field "$package" Version)
    source=$(field "$package" source:Package)
    sourceVersion=$(field "$package" source:Version)
    [[ -n $version ]] || {
      fail "windows: $package is not installed, yet $compiler builds with it"
      continue
    }
    grep -qF -- "$version (Debian package $package)" <<<"$text" ||
      fail "windows: the notice does not name $package $version"
    grep -qF -- "apt-get source $source=$sourceVersion" <<<"$text" ||
      fail "windows: the notice does not say where the source of $package is"
    [[ " ${expected[*]} " == *" $source (= $sourceVersion),"* ]] ||
      expected+=("$source (= $sourceVersion),")
  done
  local said
  for said in "mingw-w64 C runtime" "Licence:  ZPL-2.1" "mingw-w64 winpthreads" "Licence:  MIT" \
    "GCC stack protector library" "Files:    libssp.a libssp_nonshared.a" "GNU C++ Library" \
    "GCC runtime support library" "Runtime Library Exception" "bin/tokenstamp.exe" \
    "Redistributions in binary form must reproduce" \
    "The above copyright notice and this permission notice shall be"; do
    grep -qF -- "$said" <<<"$text" || fail "windows: the notice does not say '$said'"
  done
  # No C library of Linux's, and so no relinking paragraph.
  grep -qF -- "GNU C Library" <<<"$text" && fail "windows: the notice names the GNU C Library"
  local want=${expected[*]} got
  want=${want%,}
  got=$("$notice" --built-using windows-x86_64)
  [[ $got == "$want" ]] || fail "windows: Built-Using is '$got', expected '$want'"
}
if command -v x86_64-w64-mingw32-g++-posix >/dev/null; then
  check_windows
elif [[ $every == --every-architecture ]]; then
  fail "windows: no x86_64-w64-mingw32-g++-posix (g++-mingw-w64-x86-64-posix) to check its notice with"
fi

# A linked file that no installed package holds: the notice names it and fails, rather than leave
# a library out.
fake=$(mktemp -d)
fake=$(realpath "$fake")
printf '#!/bin/sh\necho %s/libc.a\n' "$fake" >"$fake/g++"
chmod +x "$fake/g++"
: >"$fake/libc.a"
message=$(PATH="$fake:$PATH" "$notice" "$native" 2>&1 >/dev/null)
status=$?
[[ $status == 1 && $message == "third-party-notice: no installed package holds $fake/libc.a" ]] ||
  fail "a file of no package: status $status, message '$message'"
rm -rf "$fake"

# Usage errors: a word that is no architecture, and nothing at all.
for args in x86_64 "" "--built-using"; do
  # shellcheck disable=SC2086 # the empty row means no argument
  message=$("$notice" $args 2>&1 >/dev/null)
  status=$?
  [[ $status == 2 && $message == "usage: "* ]] ||
    fail "arguments [$args]: status $status, message '$message'"
done

exit "$failed"
