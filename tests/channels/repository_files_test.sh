#!/usr/bin/env bash
# What a signed release holds for its channels, file by file: the repositories carry the very
# packages of the release's top folder (the RPMs signed in place, so one set of bytes everywhere)
# for every architecture it has; every signature holds for the published keyring; the binary and
# the armoured keyring are one key; each RPM's own signature holds for rpm; and the published
# installer is the source tree's with only its version and that keyring written in.
#
#   repository_files_test.sh DIST_DIR SOURCE_DIR
set -uo pipefail
dist=$1 source=$2
# shellcheck source=tests/needs.sh
source "${BASH_SOURCE[0]%/*}/../needs.sh"
# shellcheck source=tests/faults.sh
source "${BASH_SOURCE[0]%/*}/../faults.sh"
need_tool gpg gpgv rpm rpmkeys base64
scratch_dir
keyring=$dist/tokenstamp-archive-keyring.gpg
[[ -f $keyring ]] || {
  echo "FAIL: $dist has no tokenstamp-archive-keyring.gpg: the test needs tools/dist --sign"
  exit 1
}

# The same bytes in the repositories as at the top, and no package only in one of them.
same_set() {
  local repo=$1 what=$2
  local want got file
  want=$(cd "$dist" && find . -maxdepth 1 -name "$what" -printf '%f\n' | sort)
  got=$(cd "$dist/$repo" && find . -maxdepth 1 -name "$what" -printf '%f\n' | sort)
  [[ -n $want && $got == "$want" ]] ||
    fail "$repo holds"$'\n'"$got"$'\n'"not the release's"$'\n'"$want"
  for file in $want; do
    cmp -s "$dist/$file" "$dist/$repo/$file" || fail "$repo/$file is not the release's $file"
  done
}
same_set apt/pool/main '*.deb'
same_set rpm '*.rpm'

arches=$(cd "$dist" && find . -maxdepth 1 -name 'tokenstamp_*.deb' -printf '%f\n' |
  sed 's/.*_\(.*\)\.deb$/\1/' | sort | tr '\n' ' ')
release=$dist/apt/dists/stable/Release
got=$(sed -n 's/^Architectures: //p' "$release" | tr ' ' '\n' | sort | tr '\n' ' ')
[[ $got == "$arches" ]] || fail "the APT repository has the architectures '$got', not '$arches'"
for arch in $arches; do
  grep -q "^Architecture: $arch\$" "$dist/apt/dists/stable/main/binary-$arch/Packages" ||
    fail "the APT index of $arch lists no $arch package"
done

# sig NAME SIGNATURE [DATA]: gpgv must accept it with the published keyring.
sig() {
  gpgv --keyring "$keyring" "${@:2}" >"$work/gpgv.log" 2>&1 ||
    fail "$1 does not hold for the keyring:"$'\n'"$(cat "$work/gpgv.log")"
}
sig InRelease "$dist/apt/dists/stable/InRelease"
sig Release.gpg "$dist/apt/dists/stable/Release.gpg" "$release"
sig repomd.xml.asc "$dist/rpm/repodata/repomd.xml.asc" "$dist/rpm/repodata/repomd.xml"
sig SHA256SUMS.asc "$dist/SHA256SUMS.asc" "$dist/SHA256SUMS"
# InRelease signs the Release file's text as it is.
gpg --batch --quiet --homedir "$work" --no-default-keyring --keyring "$keyring" \
  --output "$work/inrelease" --decrypt "$dist/apt/dists/stable/InRelease" 2>/dev/null
cmp -s "$work/inrelease" "$release" || fail "InRelease does not hold the Release file"

fingerprints() {
  gpg --batch --with-colons --homedir "$work" --show-keys "$1" 2>/dev/null |
    awk -F: '$1 == "fpr" { print $10 }'
}
[[ -n $(fingerprints "$keyring") &&
  $(fingerprints "$keyring") == "$(fingerprints "$dist/tokenstamp-archive-keyring.asc")" ]] ||
  fail "the binary and the armoured keyring are not the same key"
head -n 1 "$dist/tokenstamp-archive-keyring.asc" | grep -qx -- '-----BEGIN PGP PUBLIC KEY BLOCK-----' ||
  fail "tokenstamp-archive-keyring.asc is not armoured"

mkdir "$work/rpmdb"
rpmkeys --dbpath "$work/rpmdb" --import "$dist/tokenstamp-archive-keyring.asc" ||
  fail "rpm cannot import the armoured keyring"
for package in "$dist"/*.rpm; do
  got=$(rpmkeys --dbpath "$work/rpmdb" --checksig "$package" 2>&1)
  [[ $got == *"digests signatures OK" ]] || fail "${package##*/}: rpm says '$got'"
done

# The published installer: the source tree's, but for the two lines tools/dist writes in.
got=$(diff "$source/contrib/install.sh" "$dist/install.sh" | grep '^[<>]')
want_version=$(cat "$dist"/apt/dists/stable/main/binary-*/Packages | sed -n 's/^Version: //p' |
  head -n 1)
[[ $(grep -c '^>' <<<"$got") == 2 ]] || fail "install.sh differs from contrib/install.sh in:"$'\n'"$got"
grep -qx "> published_version=$want_version" <<<"$got" ||
  fail "install.sh is not published with the version $want_version"
sed -n 's/^published_keyring=//p' "$dist/install.sh" | base64 -d | cmp -s - "$keyring" ||
  fail "install.sh does not carry the published keyring"

exit "$failed"
