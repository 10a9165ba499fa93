#!/usr/bin/env bash
# The Windows binary keeps what its build asks for, read back from the PE file itself so that a
# build change cannot quietly drop one: an address chosen at random, in the whole 64-bit range
# (DYNAMIC_BASE, HIGH_ENTROPY_VA), data that cannot run (NX_COMPAT), the stack guard and the
# checked string and memory calls linked in, and no DLL but the system's own, so the .exe runs
# alone wherever it is copied.
#
#   windows_hardening_test.sh OBJDUMP BINARY
set -uo pipefail
objdump=$1
binary=$2
# shellcheck source=tests/needs.sh
source "${BASH_SOURCE[0]%/*}/../needs.sh"
# shellcheck source=tests/faults.sh
source "${BASH_SOURCE[0]%/*}/../faults.sh"
need_tool "$objdump"
headers=$("$objdump" -p "$binary" 2>&1) || {
  echo "FAIL: $binary is not a PE file: $headers"
  exit 1
}
# The flags are listed one a line under the DllCharacteristics word.
flags=$(sed -n '/^DllCharacteristics/,/^[A-Za-z]/p' <<<"$headers")
for flag in DYNAMIC_BASE HIGH_ENTROPY_VA NX_COMPAT; do
  grep -qw "$flag" <<<"$flags" || fail "$flag is not set"
done

while read -r dll; do
  case ${dll,,} in
    kernel32.dll | msvcrt.dll | advapi32.dll) ;;
    *) fail "imports $dll, which Windows does not ship" ;;
  esac
done < <(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$headers")

symbols=$("${objdump%objdump}nm" "$binary" 2>/dev/null) || symbols=$("$objdump" -t "$binary")
grep -q '__stack_chk_fail' <<<"$symbols" || fail "no stack guard (__stack_chk_fail) is linked in"
grep -q '__chk_fail' <<<"$symbols" || fail "no checked call (__chk_fail) is linked in"
exit "$failed"
