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
