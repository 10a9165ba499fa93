#!/usr/bin/env bash
# tools/dist --sign KEY with a key that gpg cannot sign with stops at once, names the key and
# leaves build/dist/ as it was; tools/sign-checksums --can-sign, which it asks, passes a key that
# can sign. tools/dist runs from a copy of tools/ and .ci/ with a release already in its
# build/dist/ and no source tree: were the key not checked first, it would empty build/dist/ and
# then fail on the missing presets.
#
#   dist_key_test.sh SOURCE_DIR
set -uo pipefail
source_dir=$1
# shellcheck source=tests/needs.sh
source "${BASH_SOURCE[0]%/*}/../needs.sh"
# shellcheck source=tests/faults.sh
source "${BASH_SOURCE[0]%/*}/../faults.sh"
need_tool gpg
scratch_dir
export GNUPGHOME=$work/home
trap 'gpgconf --kill all >/dev/null 2>&1; rm -rf "$work"' EXIT
mkdir -m 0700 "$GNUPGHOME" "$work/elsewhere"
gpg --batch --quiet --passphrase '' --quick-generate-key 'signer <signer@tokenstamp.invalid>' \
  ed25519 sign never 2>/dev/null
# A key whose public half alone is in the home: its secret half stays in another one.
GNUPGHOME=$work/elsewhere gpg --batch --quiet --passphrase '' \
  --quick-generate-key 'public <public@tokenstamp.invalid>' ed25519 sign never 2>/dev/null
GNUPGHOME=$work/elsewhere gpg --batch --export public@tokenstamp.invalid |
  gpg --batch --quiet --import 2>/dev/null
GNUPGHOME=$work/elsewhere gpgconf --kill all >/dev/null 2>&1

tree=$work/tree
mkdir -p "$tree/build/dist"
cp -r "$source_dir/tools" "$source_dir/.ci" "$tree/"
printf 'an earlier release\n' >"$tree/build/dist/SHA256SUMS"

# refused NAME KEY: tools/dist fails with status 1, says why with the key's name, and leaves
# build/dist/ as it was and nothing else behind.
refused() {
  local said status=0
  said=$(SOURCE_DATE_EPOCH=0 timeout 60 "$tree/tools/dist" --sign "$2" 2>&1) || status=$?
  ((status == 1)) || fail "$1: tools/dist exited with $status"
  [[ $said == *"cannot sign with the key '$2'"* ]] || fail "$1: tools/dist said: $said"
  [[ $(ls "$tree/build/dist") == SHA256SUMS &&
    $(cat "$tree/build/dist/SHA256SUMS") == "an earlier release" ]] ||
    fail "$1: build/dist/ changed"
  [[ ! -e $tree/build/dist-work ]] || fail "$1: tools/dist started building"
}

refused "a key that is nowhere" nobody@tokenstamp.invalid
refused "a key with its public half only" public@tokenstamp.invalid

"$source_dir/tools/sign-checksums" --can-sign signer@tokenstamp.invalid ||
  fail "a key that can sign was refused"

exit "$failed"
