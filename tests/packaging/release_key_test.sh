#!/usr/bin/env bash
# The signing key's commands of docs/releasing.md, each block the file of docs/examples/ it
# quotes, run as printed in a gpg home of its own, whose gpg.conf answers the passphrase question.
# The key they make signs as tools/dist asks (tools/sign-checksums --can-sign), expires within
# the two years they give it, and the binary keyring they export checks its signature with gpgv,
# the armoured one holding the same key; the exported secret half signs from another home. The
# extending block moves an expiry a day off to two years, and the keyrings it exports again carry
# the new one.
#
#   release_key_test.sh SOURCE_DIR
set -uo pipefail
source_dir=$(realpath "$1")
# shellcheck source=tests/needs.sh
source "${BASH_SOURCE[0]%/*}/../needs.sh"
# shellcheck source=tests/faults.sh
source "${BASH_SOURCE[0]%/*}/../faults.sh"
# shellcheck source=tests/channels/lib.sh
source "${BASH_SOURCE[0]%/*}/../channels/lib.sh"
need_tool gpg gpgv
scratch_dir
# Every home's agent goes with the scratch folder.
# shellcheck disable=SC2317 # run by the trap
stop() {
  local gnupg
  for gnupg in "$work"/*-home; do
    GNUPGHOME=$gnupg gpgconf --kill all >/dev/null 2>&1
  done
  rm -rf "$work"
}
trap stop EXIT
examples=$source_dir/docs/examples
page=$source_dir/docs/releasing.md
key=releases@example.org

# home NAME: a gpg home $work/NAME-home that answers every passphrase question itself.
home() {
  mkdir -m 0700 "$work/$1-home"
  printf 'batch\npinentry-mode loopback\npassphrase-file %s\n' "$work/passphrase" >"$work/$1-home/gpg.conf"
}
printf 'a passphrase\n' >"$work/passphrase"
# expiry HOME: the time the key of that home expires at, empty when it does not.
expiry() {
  GNUPGHOME=$1 gpg --with-colons --list-keys "$key" 2>/dev/null | awk -F: '$1 == "pub" { print $7; exit }'
}
two_years=$((2 * 365 * 86400))

for file in release-key.sh release-key-extend.sh; do
  block=$(printed_block "$page" sh "$(head -n 1 "$examples/$file")")
  [[ $block == "$(cat "$examples/$file")" ]] ||
    fail "docs/releasing.md does not print docs/examples/$file as it is:"$'\n'"$block"
done

home maker
export GNUPGHOME=$work/maker-home
mkdir "$work/made"
if ! (cd "$work/made" && sh -e "$examples/release-key.sh") >"$work/made.log" 2>&1; then
  fail "the key's commands failed:"$'\n'"$(cat "$work/made.log")"
else
  said=$("$source_dir/tools/sign-checksums" --can-sign "$key" 2>&1) ||
    fail "tools/dist could not sign with the key: $said"
  expires=$(expiry "$GNUPGHOME") now=$(date +%s)
  if [[ -z $expires ]] || ((expires <= now || expires > now + two_years + 2 * 86400)); then
    fail "the key expires at '$expires', not within two years"
  fi
  echo release >"$work/release"
  gpg --quiet --local-user "$key" --detach-sign -o "$work/release.sig" "$work/release" 2>/dev/null
  gpgv --keyring "$work/made/tokenstamp-archive-keyring.gpg" "$work/release.sig" "$work/release" \
    >/dev/null 2>&1 || fail "gpgv does not check the key's signature with the exported binary keyring"
  if [[ $(head -n 1 "$work/made/tokenstamp-archive-keyring.asc") != '-----BEGIN PGP PUBLIC KEY BLOCK-----' ]] ||
    ! gpg --dearmor <"$work/made/tokenstamp-archive-keyring.asc" | cmp -s - "$work/made/tokenstamp-archive-keyring.gpg"; then
    fail "the armoured keyring does not hold the binary keyring's key"
  fi
  home restored
  GNUPGHOME=$work/restored-home gpg --quiet --import "$work/made/tokenstamp-release-key.secret.asc" 2>/dev/null
  GNUPGHOME=$work/restored-home gpg --quiet --local-user "$key" --detach-sign -o "$work/restored.sig" \
    "$work/release" 2>/dev/null
  gpgv --keyring "$work/made/tokenstamp-archive-keyring.gpg" "$work/restored.sig" "$work/release" \
    >/dev/null 2>&1 || fail "the exported secret half does not sign from another home"

  # An expiry a day off, extended.
  fingerprint=$(gpg --with-colons --list-keys "$key" | awk -F: '$1 == "fpr" { print $10; exit }')
  gpg --quiet --quick-set-expire "$fingerprint" 1d 2>/dev/null
  # ... as published beside it, which the extended key must replace.
  gpg --export "$key" >"$work/made/tokenstamp-archive-keyring.gpg"
  gpg --armor --export "$key" >"$work/made/tokenstamp-archive-keyring.asc"
  if ! (cd "$work/made" && sh -e "$examples/release-key-extend.sh") >"$work/extended.log" 2>&1; then
    fail "the extending commands failed:"$'\n'"$(cat "$work/extended.log")"
  else
    for keyring in tokenstamp-archive-keyring.gpg tokenstamp-archive-keyring.asc; do
      mkdir -m 0700 "$work/$keyring-home"
      GNUPGHOME=$work/$keyring-home gpg --batch --quiet --import "$work/made/$keyring" 2>/dev/null
      expires=$(expiry "$work/$keyring-home") now=$(date +%s)
      if [[ -z $expires ]] || ((expires < now + two_years - 2 * 86400)); then
        fail "after the extending commands, $keyring gives the key the expiry '$expires'"
      fi
    done
  fi
fi

exit "$failed"
