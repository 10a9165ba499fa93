#!/usr/bin/env bash
# tools/sign-checksums signs SHA256SUMS so that the two checks of docs/install.md catch a forgery:
# gpgv accepts the signature with the signer's public key only, and only over the very bytes signed;
# sha256sum then catches a changed artifact that the signed checksums still describe. The key is
# a throwaway one, made in a home of its own.
#
#   signature_test.sh SOURCE_DIR
set -uo pipefail
source_dir=$1
# shellcheck source=tests/needs.sh
source "${BASH_SOURCE[0]%/*}/../needs.sh"
# shellcheck source=tests/faults.sh
source "${BASH_SOURCE[0]%/*}/../faults.sh"
need_tool gpg gpgv sha256sum
work=$(mktemp -d)
export GNUPGHOME=$work/home
trap 'gpgconf --kill all >/dev/null 2>&1; rm -rf "$work"' EXIT
mkdir -m 0700 "$GNUPGHOME"
# newkey NAME: a key without passphrase; prints its fingerprint.
newkey() {
  gpg --batch --quiet --passphrase '' --quick-generate-key "$1 <$1@tokenstamp.invalid>" \
    ed25519 sign never 2>/dev/null
  gpg --batch --with-colons --list-secret-keys "$1@tokenstamp.invalid" 2>/dev/null |
    awk -F: '$1 == "fpr" { print $10; exit }'
}

signer=$(newkey signer)
other=$(newkey other)
[[ -n $signer && -n $other ]] || {
  echo "FAIL: gpg made no key"
  exit 1
}
gpg --batch --export "$signer" >"$work/signer.gpg"
gpg --batch --export "$other" >"$work/other.gpg"

# A release directory as tools/dist leaves it.
release() {
  rm -rf "$work/dist"
  mkdir "$work/dist"
  printf 'package bytes\n' >"$work/dist/tokenstamp_1.0_amd64.deb"
  printf 'tarball bytes\n' >"$work/dist/tokenstamp-1.0-linux-x86_64.tar.gz"
  (cd "$work/dist" && sha256sum -- * >SHA256SUMS)
  "$source_dir/tools/sign-checksums" "$work/dist" "$signer" || fail "sign-checksums exited with $?"
}

# verify KEYRING: the two commands of docs/install.md, run in the release directory; prints which failed.
verify() {
  (
    cd "$work/dist" || exit 1
    gpgv --keyring "$1" SHA256SUMS.asc SHA256SUMS >/dev/null 2>&1 || {
      echo gpgv
      exit 0
    }
    sha256sum --check --quiet SHA256SUMS >/dev/null 2>&1 || echo sha256sum
  )
}

# row NAME KEYRING CHANGE EXPECTED: CHANGE (shell code run in the release directory) is applied to a
# freshly signed release; EXPECTED is the check that must fail, or "none".
row() {
  local got
  release
  (cd "$work/dist" && eval "$3")
  got=$(verify "$2")
  [[ ${got:-none} == "$4" ]] || fail "$1: expected the failing check to be '$4', got '${got:-none}'"
}

row "untouched release" "$work/signer.gpg" ":" none
row "another key's keyring" "$work/other.gpg" ":" gpgv
row "changed artifact" "$work/signer.gpg" \
  "printf 'other bytes\n' >tokenstamp_1.0_amd64.deb" sha256sum
row "checksum line rewritten for a changed artifact" "$work/signer.gpg" \
  "printf 'other bytes\n' >tokenstamp_1.0_amd64.deb; sha256sum -- *.deb *.tar.gz >SHA256SUMS" gpgv
row "checksum line dropped" "$work/signer.gpg" "sed -i '1d' SHA256SUMS" gpgv
row "line added to the checksums" "$work/signer.gpg" "echo '0000  extra' >>SHA256SUMS" gpgv
row "signature of another file" "$work/signer.gpg" \
  "gpg --batch --yes --quiet --local-user $signer --armor --detach-sign --output SHA256SUMS.asc tokenstamp_1.0_amd64.deb" \
  gpgv

# The signature is detached, ASCII-armoured and made by the signer's key.
release
head -n 1 "$work/dist/SHA256SUMS.asc" | grep -qx -- '-----BEGIN PGP SIGNATURE-----' ||
  fail "SHA256SUMS.asc is not an armoured signature"
made=$(gpgv --status-fd 1 --keyring "$work/signer.gpg" "$work/dist/SHA256SUMS.asc" \
  "$work/dist/SHA256SUMS" 2>/dev/null | awk '$2 == "VALIDSIG" { print $3 }')
[[ $made == "$signer" ]] || fail "the signature is by '$made', not by the signer $signer"

# Without the checksums there is nothing to sign, and that is said.
rm "$work/dist/SHA256SUMS" "$work/dist/SHA256SUMS.asc"
if message=$("$source_dir/tools/sign-checksums" "$work/dist" "$signer" 2>&1); then
  fail "signing a directory without SHA256SUMS succeeded"
elif [[ $message != *"no $work/dist/SHA256SUMS"* || -e $work/dist/SHA256SUMS.asc ]]; then
  fail "signing without SHA256SUMS said '$message'"
fi

exit "$failed"
