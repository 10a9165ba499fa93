#!/usr/bin/env bash
# The zsh completion, typed into a real interactive zsh (completion_zsh_test.py).
set -uo pipefail
# shellcheck source=tests/needs.sh
source "${BASH_SOURCE[0]%/*}/../needs.sh"
dir=$1 program=$2
need_tool python3 zsh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 "${BASH_SOURCE[0]%/*}/completion_zsh_test.py" "$dir" "$program" "$work"
