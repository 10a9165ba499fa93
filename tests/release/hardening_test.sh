#!/usr/bin/env bash
# The release binary keeps every hardening property its build asks for on its architecture, read
# back from the ELF file itself so that a build change cannot quietly drop one:
#   read-only relocations (GNU_RELRO), a stack that is not executable, no program interpreter and
#   no shared library, everywhere;
#   position-independent (ELF type DYN) with its relocations resolved at start-up (BIND_NOW), where
#   the C library can start a static position-independent program (x86-64, arm64);
#   at a fixed address (ELF type EXEC) with no dynamic section at all, so nothing to bind, lazily or
#   not, where it cannot (32-bit Arm, POWER, IBM Z, RISC-V: Debian ships no rcrt1.o for them);
#   and on x86-64 an indirect-branch landing pad at the start of main when the symbols are still
#   there.
# On x86-64 it also says whether the binary is marked for the processor to enforce those landing
# pads (the IBT and SHSTK property); a note, not a failure, since the build cannot mark it.
#
#   hardening_test.sh BINARY
set -uo pipefail
binary=$1
# shellcheck source=tests/needs.sh
source "${BASH_SOURCE[0]%/*}/../needs.sh"
# shellcheck source=tests/faults.sh
source "${BASH_SOURCE[0]%/*}/../faults.sh"
need_tool readelf
header=$(readelf -hW "$binary" 2>&1) || {
  echo "FAIL: $binary is not an ELF file: $header"
  exit 1
}
segments=$(readelf -lW "$binary")
dynamic=$(readelf -dW "$binary")

machine=$(sed -n 's/^ *Machine: *//p' <<<"$header")
case $machine in
  "Advanced Micro Devices X86-64" | AArch64) layout=pie ;;
  ARM | PowerPC64 | "IBM S/390" | RISC-V) layout=fixed ;;
  *)
    echo "FAIL: no hardening is known for the machine '$machine'"
    exit 1
    ;;
esac
type=$(sed -n 's/^ *Type: *\([A-Z]*\).*/\1/p' <<<"$header")
if [[ $layout == pie ]]; then
  [[ $type == DYN ]] || fail "ELF type is not DYN: not position-independent"
else
  # A DYN here means the build found a way to a static-pie: the table above is out of date.
  [[ $type == EXEC ]] || fail "ELF type is $type, not EXEC: this machine's build is at a fixed address"
  [[ $dynamic == *"no dynamic section"* ]] ||
    fail "has a dynamic section: not a static program at a fixed address"
fi
grep -Eq '^ +GNU_RELRO ' <<<"$segments" || fail "no GNU_RELRO segment: relocations stay writable"
if [[ $layout == pie || $dynamic != *"no dynamic section"* ]]; then
  grep -Eq '\(FLAGS\) .*BIND_NOW|\(FLAGS_1\) .*Flags:.* NOW' <<<"$dynamic" ||
    fail "no BIND_NOW: symbols are resolved lazily"
fi
stack=$(awk '$1 == "GNU_STACK" { print $7 }' <<<"$segments")
[[ $stack == RW ]] || fail "stack segment flags are '${stack:-absent}', not RW"
interpreter=$(grep -E '^ +INTERP ' <<<"$segments")
[[ -z $interpreter ]] || fail "asks for a program interpreter: not static"
needed=$(grep '(NEEDED)' <<<"$dynamic")
[[ -z $needed ]] || fail "needs shared libraries:"$'\n'"$needed"

# On x86-64 the code is compiled with indirect-branch landing pads (endbr64), checked at main while
# the symbols are there. Whether the processor enforces them is another matter: the kernel turns
# tracking on only for a program whose property note says that all of its code has them, and the
# linker writes that note only when every object does, the C library's start-up objects included.
# The check says which of the two the binary is, so that nobody reads more into the build flags.
if grep -Eq '^ +Machine: +Advanced Micro Devices X86-64' <<<"$header"; then
  # Read whole first: grep -q stops at the first match, and readelf's broken pipe would then
  # count as not found.
  symbols=$(readelf -sW "$binary")
  if grep -Eq ' FUNC +GLOBAL +DEFAULT +[0-9]+ main$' <<<"$symbols"; then
    need_tool objdump
    first=$(objdump -d --no-show-raw-insn --disassemble=main "$binary" |
      awk '/^ +[0-9a-f]+:/ { print $2; exit }')
    [[ $first == endbr64 ]] || fail "main begins with '$first', not endbr64: no branch protection"
  else
    echo "note: no symbols, so the landing pad at main is not checked here (it is before stripping)"
  fi
  features=$(readelf -nW "$binary" | sed -n 's/.*x86 feature: //p')
  if [[ $features == *IBT* && $features == *SHSTK* ]]; then
    echo "note: marked for indirect-branch tracking and shadow stacks ($features)"
  else
    echo "note: no IBT/SHSTK property (${features:-none}): the landing pads are compiled in, but" \
      "nothing enforces them, because not every linked object is marked"
  fi
fi

exit "$failed"
