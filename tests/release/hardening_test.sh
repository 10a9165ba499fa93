#!/usr/bin/env bash
# The release binary keeps every hardening property its build asks for, read back from the ELF
# file itself so that a build change cannot quietly drop one:
#   position-independent (ELF type DYN), read-only relocations (GNU_RELRO) resolved at start-up
#   (BIND_NOW), a stack that is not executable, no program interpreter and no shared library, and
#   on x86-64 an indirect-branch landing pad at the start of main when the symbols are still there.
#
#   hardening_test.sh BINARY
set -uo pipefail
binary=$1
# shellcheck source=tests/needs.sh
source "${BASH_SOURCE[0]%/*}/../needs.sh"
need_tool readelf
failed=0

fail() {
  echo "FAIL: $*"
  failed=1
}

header=$(readelf -hW "$binary" 2>&1) || {
  echo "FAIL: $binary is not an ELF file: $header"
  exit 1
}
segments=$(readelf -lW "$binary")
dynamic=$(readelf -dW "$binary")

grep -Eq '^ +Type: +DYN ' <<<"$header" || fail "ELF type is not DYN: not position-independent"
grep -Eq '^ +GNU_RELRO ' <<<"$segments" || fail "no GNU_RELRO segment: relocations stay writable"
grep -Eq '\(FLAGS\) .*BIND_NOW|\(FLAGS_1\) .*Flags:.* NOW' <<<"$dynamic" ||
  fail "no BIND_NOW: symbols are resolved lazily"
stack=$(awk '$1 == "GNU_STACK" { print $7 }' <<<"$segments")
[[ $stack == RW ]] || fail "stack segment flags are '${stack:-absent}', not RW"
interpreter=$(grep -E '^ +INTERP ' <<<"$segments")
[[ -z $interpreter ]] || fail "asks for a program interpreter: not static"
needed=$(grep '(NEEDED)' <<<"$dynamic")
[[ -z $needed ]] || fail "needs shared libraries:"$'\n'"$needed"

if grep -Eq '^ +Machine: +Advanced Micro Devices X86-64' <<<"$header" &&
  readelf -sW "$binary" | grep -Eq ' FUNC +GLOBAL +DEFAULT +[0-9]+ main$'; then
  need_tool objdump
  first=$(objdump -d --no-show-raw-insn --disassemble=main "$binary" |
    awk '/^ +[0-9a-f]+:/ { print $2; exit }')
  [[ $first == endbr64 ]] || fail "main begins with '$first', not endbr64: no branch protection"
fi

exit "$failed"
