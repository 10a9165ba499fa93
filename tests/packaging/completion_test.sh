#!/usr/bin/env bash
# Sources the completion script and asks it what it offers for partial command lines, given as
# the words bash would hand it (the last word is the one being completed).
set -uo pipefail
export LC_ALL=C
script=$1 program=$2
# shellcheck source=/dev/null
source "$script"
failed=0

export TS_COMPLETION_ALPHA=1 TS_COMPLETION_BETA=2 ts_completion_lower=3

# offered WORDS...: what the completion function puts in COMPREPLY, sorted, one line.
offered() {
  COMP_WORDS=("$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMP_LINE="$*"
  COMP_POINT=${#COMP_LINE}
  COMPREPLY=()
  _tokenstamp tokenstamp "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]:-}"
  printf '%s\n' "${COMPREPLY[@]}" | sort | paste -sd' '
}

# row NAME EXPECTED WORDS...
row() {
  local name=$1 expected=$2
  shift 2
  local got
  got=$(offered "$@")
  if [[ $got != "$expected" ]]; then
    echo "FAIL: $name: for [$*] offered '$got', expected '$expected'"
    failed=1
  fi
}

all='--clone-url --help --token-env -h'
row "option names at the start" "$all" tokenstamp -
row "option names by prefix" "--clone-url" tokenstamp --cl
row "one-hyphen prefix" "-h" tokenstamp -h
row "help command at the start" "h help" tokenstamp ''
row "help command by prefix" "help" tokenstamp he
row "option names after a value" "$all" tokenstamp --clone-url https://h/r -
row "nothing for the clone URL" "" tokenstamp --clone-url ''
row "nothing for an attached clone URL" "" tokenstamp --clone-url = ''
row "a value that looks like an option" "" tokenstamp --clone-url --t
row "variables after --token-env" "TS_COMPLETION_ALPHA TS_COMPLETION_BETA" \
  tokenstamp --token-env TS_COMPLETION_
row "variable case matters" "ts_completion_lower" tokenstamp --token-env ts_completion
row "one-hyphen --token-env" "TS_COMPLETION_ALPHA" tokenstamp -token-env TS_COMPLETION_A
row "variables after --token-env=" "TS_COMPLETION_BETA" tokenstamp --token-env = TS_COMPLETION_B
row "variables right after the =" "$(compgen -e | sort | paste -sd' ')" tokenstamp --token-env =
row "unsplit --token-env=" "--token-env=TS_COMPLETION_ALPHA" \
  tokenstamp --token-env=TS_COMPLETION_A
row "options after an attached value" "$all" tokenstamp --token-env = X -
row "help after both options" "h help" tokenstamp --clone-url u --token-env X ''
row "help option after the help command" "--help -h" tokenstamp --clone-url u help -
row "topics after the help command" "h help" tokenstamp help ''
row "topics after an option of the help command" "help" tokenstamp h --help he
row "nothing after a topic" "" tokenstamp help h ''
row "nothing after another word" "" tokenstamp run ''
row "no options after another word" "" tokenstamp run -
row "no options after the lone hyphen" "" tokenstamp - -
row "help command after --" "h help" tokenstamp -- ''
row "nothing after -- and a word" "" tokenstamp -- x ''
row "a switch takes no value" "h help" tokenstamp --help ''
row "an attached switch value" "h help" tokenstamp --help = true ''

if [[ $(complete -p tokenstamp 2>/dev/null) != "complete -F _tokenstamp tokenstamp" ]]; then
  echo "FAIL: the completion is not registered for tokenstamp"
  failed=1
fi

# The offered option names are the ones the program's help screen lists.
listed=$("$program" --help | grep -oE -- '--?[a-z][a-z-]*' | sort -u | paste -sd' ')
if [[ $listed != "$all" ]]; then
  echo "FAIL: the help screen lists '$listed', the completion offers '$all'"
  failed=1
fi

exit "$failed"
