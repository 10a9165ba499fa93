# shellcheck shell=bash
# The opening every bench script shares, sourced first: it goes to the top of the tree (so that
# default paths, and paths given on the command line, name the same files from wherever the script
# is started), brings in the tool checks of the tests, and makes the scratch directory `work` that
# goes when the script ends.
cd "$(dirname "${BASH_SOURCE[0]}")/.." || exit
# shellcheck source=tests/needs.sh
source tests/needs.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# executable PATH WHAT: PATH made absolute, once it is known to be an executable file; else the
# script ends with status 2, saying there is no WHAT there. Called as `var=$(executable ...)`, so
# that the failed assignment ends the script under `set -e`.
executable() {
  local path
  path=$(realpath -m "$1")
  if [[ ! -x $path ]]; then
    echo "no $2 at $path" >&2
    exit 2
  fi
  printf '%s\n' "$path"
}

# rotated_rounds ROUNDS OPTION... -- COMMAND...: ROUNDS runs of hyperfine over the COMMANDs, each
# round's order rotated by one, every round's results in $work/round-N.json. hyperfine runs one
# command's batch after another: rotating spreads slow phases of the machine over all alike.
rotated_rounds() {
  local rounds=$1 round k options=()
  shift
  while [[ $1 != -- ]]; do
    options+=("$1")
    shift
  done
  shift
  local commands=("$@") order
  for ((round = 0; round < rounds; ++round)); do
    order=()
    for ((k = 0; k < ${#commands[@]}; ++k)); do
      order+=("${commands[(k + round) % ${#commands[@]}]}")
    done
    hyperfine -N --style none "${options[@]}" --export-json "$work/round-$round.json" \
      "${order[@]}" >/dev/null 2>"$work/hyperfine.err" || {
      cat "$work/hyperfine.err" >&2
      exit 1
    }
  done
}

# median COMMAND SCALE: the median wall time of COMMAND over all rounds, in seconds times SCALE.
median() {
  jq -s --arg cmd "$1" --argjson scale "$2" '
    [.[].results[] | select(.command == $cmd) | .times[]] | sort
    | if length % 2 == 1 then .[length / 2 | floor] else (.[length / 2 - 1] + .[length / 2]) / 2 end
    | . * $scale' "$work"/round-*.json
}
