#!/usr/bin/env bash
# The fish completion, asked through fish's own `complete -C` what it offers for partial command
# lines (each match with its description, in fish's order).
set -uo pipefail
# shellcheck source=tests/needs.sh
source "${BASH_SOURCE[0]%/*}/../needs.sh"
script=$1 program=$2
need_tool fish
export LC_ALL=C
failed=0
# fish keeps its variables and history under HOME; none of the user's may leak in.
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME=$home XDG_CONFIG_HOME=$home/config XDG_DATA_HOME=$home/data

export TS_COMPLETION_ALPHA=1 TS_COMPLETION_BETA=2 ts_completion_lower=3

# matches LINE: what fish offers, one "MATCH<tab>DESCRIPTION" a line. The shell holds a variable
# that it does not export, which the program would not see.
matches() {
  # shellcheck disable=SC2016 # fish expands $argv
  fish --no-config -c 'set -g TS_UNEXPORTED_NAME 4; source $argv[1]; and complete -C $argv[2]' \
    "$script" "$1"
}

# offered LINE: the matches and their descriptions, "MATCH -- DESCRIPTION" joined by " | ".
offered() {
  matches "$1" | sed 's/\t/ -- /' | paste -sd'|' | sed 's/|/ | /g'
}

# row NAME LINE EXPECTED
row() {
  local got
  got=$(offered "$2")
  if [[ $got != "$3" ]]; then
    echo "FAIL: $1: for [$2] offered '$got', expected '$3'"
    failed=1
  fi
}

clone='--clone-url -- URL the repository has been cloned from'
token='--token-env -- Environment variable the secret is in'
short='-h -- show help' long='--help -- show help'
help='h -- Shows a list of commands or help for one command | help -- Shows a list of commands or help for one command'
alpha='TS_COMPLETION_ALPHA -- exported variable' beta='TS_COMPLETION_BETA -- exported variable'
url='https://builder@git.example.com:8443/team/repo.git?ref=main'

row "options with their descriptions" "tokenstamp -" "$short | $clone | $long | $token"
row "option by prefix" "tokenstamp --to" "$token"
row "help command with its description" "tokenstamp " "$help"
row "option after a URL" "tokenstamp --clone-url $url --tok" "$token"
row "option after an attached URL" "tokenstamp --clone-url=$url --tok" "$token"
row "nothing for the clone URL" "tokenstamp --clone-url " ""
row "nothing for an attached clone URL" "tokenstamp --clone-url=" ""
row "a value that looks like an option" "tokenstamp --clone-url --t" ""
row "variables after --token-env" "tokenstamp --token-env TS_COMPLETION_" "$alpha | $beta"
row "variables after -token-env" "tokenstamp --clone-url $url -token-env TS_COMPLETION_" "$alpha | $beta"
row "variables by an upper-case prefix" "tokenstamp --token-env TS_C" "$alpha | $beta"
row "a variable name that looks like an option" "tokenstamp --token-env --c" ""
row "variables after --token-env=" "tokenstamp --token-env=TS_COMPLETION_B" \
  "--token-env=TS_COMPLETION_BETA -- exported variable"
row "only exported variables" "tokenstamp --token-env TS_UNEXPORTED" ""
row "help command after both options" "tokenstamp --clone-url $url --token-env X " "$help"
row "help option after the help command" "tokenstamp --clone-url u help -" "$short | $long"
row "topics after the help command" "tokenstamp help " "$help"
row "topic after an option of the help command" "tokenstamp h --help he" \
  "help -- Shows a list of commands or help for one command"
row "nothing after a topic" "tokenstamp help h " ""
row "nothing after another word" "tokenstamp run " ""
row "no options after another word" "tokenstamp run -" ""
row "help command after --" "tokenstamp -- " "$help"
row "nothing after -- and a word" "tokenstamp -- x " ""
row "a switch takes no value" "tokenstamp --help " "$help"

# The offered option names are the ones the program's help screen lists.
names=$(matches "tokenstamp -" | cut -f1 | sort | paste -sd' ')
listed=$("$program" --help | grep -oE -- '(^| )--?[a-z][a-z-]*' | tr -d ' ' | sort | paste -sd' ')
if [[ $names != "$listed" ]]; then
  echo "FAIL: the help screen lists '$listed', the completion offers '$names'"
  failed=1
fi

exit "$failed"
