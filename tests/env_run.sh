# shellcheck shell=bash
# Sourced by the scripts that run the binary under a wrapper (valgrind, chroot) with an exact
# environment, written as the rows of a table:
#
#   env_run WRAPPER NAME=value... -- ARG...
#
# runs the words of the array named WRAPPER followed by ARG..., with exactly the NAME=value entries
# as its environment and nothing inherited. Its status is the command's.
env_run() {
  local -n env_run_wrapper=$1  # a name of its own, so that no caller's array is hidden by it
  shift
  local entries=()
  while [[ $1 != -- ]]; do
    entries+=("$1")
    shift
  done
  shift
  env -i "${entries[@]}" "${env_run_wrapper[@]}" "$@"
}
