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
reasons=("ELF type is not DYN" "no GNU_RELRO segment" "no BIND_NOW" "stack segment flags are 'RWE'"
  "asks for a program interpreter" "needs shared libraries")
if readelf -hW "$weak" | grep -Eq '^ +Machine: +Advanced Micro Devices X86-64'; then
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
