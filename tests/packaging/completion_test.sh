#!/usr/bin/env bash
# The bash completion: typed into a real interactive bash (completion_bash_test.py), and registered
# for the command.
set -uo pipefail
# shellcheck source=tests/needs.sh
source "${BASH_SOURCE[0]%/*}/../needs.sh"
script=$1 program=$2
here=${BASH_SOURCE[0]%/*}
need_tool python3
# The completion uses the word helpers of the bash-completion package.
bash_completion=${BASH_COMPLETION_SCRIPT:-/usr/share/bash-completion/bash_completion}
need_file "$bash_completion" "bash-completion"
export LC_ALL=C
failed=0

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 "$here/completion_bash_test.py" "$bash_completion" "$script" "$program" "$work" || failed=1

registered=$(bash --norc -c 'source "$1" && complete -p tokenstamp' bash "$script" 2>&1)
if [[ $registered != "complete -F _tokenstamp tokenstamp" ]]; then
  echo "FAIL: the completion is not registered for tokenstamp: $registered"
  failed=1
fi

exit "$failed"
