#!/usr/bin/env bash
# The Windows hardening check refuses a binary built without the hardening, naming each property
# that is missing; a check that passed everything would guard nothing.
#
#   windows_hardening_control_test.sh CHECK_SCRIPT OBJDUMP WEAK_BINARY
set -uo pipefail
check=$1 objdump=$2 weak=$3
# shellcheck source=tests/needs.sh
source "${BASH_SOURCE[0]%/*}/../needs.sh"
need_tool "$objdump"
failed=0

report=$(bash "$check" "$objdump" "$weak")
status=$?
if ((status != 1)); then
  echo "FAIL: the check ended with status $status on a weak binary, not 1"
  failed=1
fi
for reason in "DYNAMIC_BASE is not set" "HIGH_ENTROPY_VA is not set" "NX_COMPAT is not set" \
  "no stack guard" "no checked call"; do
  if ! grep -qF -- "$reason" <<<"$report"; then
    echo "FAIL: the check does not report '$reason'; it said:"
    echo "$report"
    failed=1
  fi
done
exit "$failed"
