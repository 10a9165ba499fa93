#!/usr/bin/env bash
# The hardening check refuses a binary built without any of the hardening, naming each property
# that is missing; a check that passed everything would guard nothing.
#
#   hardening_control_test.sh CHECK_SCRIPT WEAK_BINARY
set -uo pipefail
check=$1 weak=$2
# shellcheck source=tests/needs.sh
source "${BASH_SOURCE[0]%/*}/../needs.sh"
need_tool readelf
failed=0

report=$(bash "$check" "$weak")
status=$?
if ((status != 1)); then
  echo "FAIL: the check ended with status $status on a weak binary, not 1"
  failed=1
fi
reasons=("no GNU_RELRO segment" "no BIND_NOW" "stack segment flags are 'RWE'"
  "asks for a program interpreter" "needs shared libraries")
header=$(readelf -hW "$weak")
# Where the release binary is position-independent, the weak one is not; where the release binary
# is at a fixed address, the weak one, linked dynamically, has what it must not: a dynamic section.
if grep -Eq '^ +Machine: +(Advanced Micro Devices X86-64|AArch64)$' <<<"$header"; then
  reasons+=("ELF type is not DYN")
else
  reasons+=("has a dynamic section")
fi
if grep -Eq '^ +Machine: +Advanced Micro Devices X86-64' <<<"$header"; then
  reasons+=("not endbr64")
fi
for reason in "${reasons[@]}"; do
  if ! grep -qF -- "$reason" <<<"$report"; then
    echo "FAIL: the check does not report '$reason'; it said:"
    echo "$report"
    failed=1
  fi
done
exit "$failed"
