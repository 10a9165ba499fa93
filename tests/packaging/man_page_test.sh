#!/usr/bin/env bash
# The man page renders without a single warning under both formatters, and documents every
# option that the program's own help screen lists.
set -uo pipefail
page=$1 program=$2
failed=0

fail() {
  echo "FAIL: $*"
  failed=1
}

report=$(groff -man -ww -z "$page" 2>&1) || fail "groff exited with status $?"
[[ -z $report ]] || fail "groff warns:"$'\n'"$report"

report=$(mandoc -Tlint -W warning "$page" 2>&1)
[[ -z $report ]] || fail "mandoc warns:"$'\n'"$report"

# Option names as the man page source writes them, with escaped hyphens.
help=$("$program" --help)
mapfile -t options < <(grep -oE -- '--?[a-z][a-z-]*' <<<"$help" | sort -u)
((${#options[@]} > 0)) || fail "no option found in the help screen"
for option in "${options[@]}"; do
  grep -qF -- "${option//-/\\-}" "$page" || fail "option $option is not in the man page"
done

rendered=$(groff -man -Tutf8 "$page" 2>/dev/null | sed 's/\x1b\[[0-9;]*m//g; s/.\x08//g')
for section in SYNOPSIS DESCRIPTION OPTIONS COMMANDS ENVIRONMENT 'EXIT STATUS' DIAGNOSTICS \
  SECURITY EXAMPLES; do
  grep -qx "$section" <<<"$rendered" || fail "section $section is missing"
done

exit "$failed"
