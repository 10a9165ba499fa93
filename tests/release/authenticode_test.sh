#!/usr/bin/env bash
# tools/dist's Authenticode signing (dist_authenticode of tools/dist-common.sh) gives a Windows
# program that a verifier accepts only from the signer's certificate and only over the very bytes
# signed, and the same bytes each time. The certificate is a throwaway self-signed one, made here,
# so no verifier trusts it of its own accord.
#
#   authenticode_test.sh SOURCE_DIR EXE
set -uo pipefail
source_dir=$1 exe=$2
# shellcheck source=tests/needs.sh
source "${BASH_SOURCE[0]%/*}/../needs.sh"
# shellcheck source=tests/faults.sh
source "${BASH_SOURCE[0]%/*}/../faults.sh"
need_tool osslsigncode openssl
# shellcheck source=tools/dist-common.sh
source "$source_dir/tools/dist-common.sh"
scratch_dir

# certificate NAME: NAME.pem and NAME.key, a code-signing certificate valid from now on.
certificate() {
  openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=tokenstamp $1" \
    -addext extendedKeyUsage=codeSigning -keyout "$work/$1.key" -out "$work/$1.pem" 2>/dev/null
}
{ certificate signer && certificate other; } || {
  echo "FAIL: openssl made no certificate"
  exit 1
}

# The signature is dated at the release's time, so a second later it is the same bytes.
SOURCE_DATE_EPOCH=$(date +%s)
export SOURCE_DATE_EPOCH
cp "$exe" "$work/unsigned.exe"
cp "$exe" "$work/signed.exe"
dist_authenticode "$work/signed.exe" "$work/signer.pem" "$work/signer.key" ||
  fail "dist_authenticode failed"
cp "$exe" "$work/again.exe"
sleep 1
dist_authenticode "$work/again.exe" "$work/signer.pem" "$work/signer.key"
cmp -s "$work/signed.exe" "$work/again.exe" ||
  fail "two signatures of one program with one certificate differ"

# A byte in the middle of the program's code, turned round: the signature covers it.
cp "$work/signed.exe" "$work/changed.exe"
size=$(stat -c %s "$work/changed.exe")
offset=$((size / 2))
byte=$(od -An -tu1 -j "$offset" -N1 "$work/changed.exe")
printf '%b' "\\0$(printf '%03o' $((255 - byte)))" |
  dd of="$work/changed.exe" bs=1 seek="$offset" conv=notrunc status=none
cmp -s "$work/signed.exe" "$work/changed.exe" && fail "the byte at $offset did not change"

# FILE, the trusted certificate ("-" for the verifier's own store), and whether it verifies.
rows=(
  "signed.exe    signer.pem  yes"
  "signed.exe    -           no"
  "signed.exe    other.pem   no"
  "changed.exe   signer.pem  no"
  "unsigned.exe  signer.pem  no"
)
for row in "${rows[@]}"; do
  read -r file trusted expected <<<"$row"
  ca=()
  [[ $trusted == - ]] || ca=(-CAfile "$work/$trusted")
  if osslsigncode verify "${ca[@]}" -in "$work/$file" >"$work/verify.log" 2>&1; then
    got=yes
  else
    got=no
  fi
  [[ $got == "$expected" ]] || {
    fail "$file trusting $trusted: verified '$got', expected '$expected'"
    sed 's/^/  /' "$work/verify.log"
  }
done
exit "$failed"
