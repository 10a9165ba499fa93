#!/usr/bin/env bash
# The release binary carries none of the C library's thread support: the program never starts a
# thread, and a call that drags it in (such as a timer that can notify a thread) costs tens of KiB
# of code and address space on every start. Read from the symbol table, so the binary must still
# have one.
#
#   no_threads_test.sh BINARY
set -uo pipefail
binary=$1
# shellcheck source=tests/needs.sh
source "${BASH_SOURCE[0]%/*}/../needs.sh"
# shellcheck source=tests/faults.sh
source "${BASH_SOURCE[0]%/*}/../faults.sh"
need_tool readelf
symbols=$(readelf -sW "$binary" 2>&1) || {
  echo "FAIL: cannot read the symbols of $binary: $symbols"
  exit 1
}
# The name is the last field: on ppc64le an entry-point note such as "[<localentry>: 8]" stands
# between the visibility and the section index.
names=$(awk '$1 ~ /^[0-9]+:$/ && NF >= 8 { print $NF }' <<<"$symbols")
grep -qx 'main' <<<"$names" || fail "no symbol 'main': the binary is stripped, nothing to check"
for symbol in pthread_create __pthread_create_2_1 start_thread; do
  if grep -qx "$symbol" <<<"$names"; then
    fail "has the symbol $symbol: thread support is linked in"
  fi
done
exit "$failed"
