#!/usr/bin/env bash
# The man page renders without a single warning under both formatters, and documents every
# option that the program's own help screen lists.
set -uo pipefail
page=$1 program=$2
# shellcheck source=tests/needs.sh
source "${BASH_SOURCE[0]%/*}/../needs.sh"
# shellcheck source=tests/faults.sh
source "${BASH_SOURCE[0]%/*}/../faults.sh"
need_tool groff mandoc
report=$(groff -man -ww -z "$page" 2>&1) || fail "groff exited with status $?"
[[ -z $report ]] || fail "groff warns:"$'\n'"$report"

report=$(mandoc -Tlint -W warning "$page" 2>&1)
[[ -z $report ]] || fail "mandoc warns:"$'\n'"$report"

rendered=$(groff -man -Tascii -P-cbou "$page" 2>/dev/null)
for section in SYNOPSIS DESCRIPTION OPTIONS COMMANDS ENVIRONMENT 'EXIT STATUS' DIAGNOSTICS \
  SECURITY EXAMPLES; do
  grep -qx "$section" <<<"$rendered" || fail "section $section is missing"
done

# Each option of the help screen heads an entry of OPTIONS, alone or beside its other forms.
described=$(awk '/^OPTIONS$/ { inside = 1; next } /^[A-Z]/ { inside = 0 } inside' <<<"$rendered")
mapfile -t options < <("$program" --help | grep -oE -- '--?[a-z][a-z-]*' | sort -u)
((${#options[@]} > 0)) || fail "no option found in the help screen"
for option in "${options[@]}"; do
  grep -qE -- "^ +([^ ]+, )*$option(,| |\$)" <<<"$described" ||
    fail "option $option has no entry under OPTIONS"
done

exit "$failed"
