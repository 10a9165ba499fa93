# shellcheck shell=bash
# Sourced by the test scripts that go on past a fault, so that one run reports every fault it
# finds: `fail MESSAGE...` prints one FAIL line and marks the run failed, and the script ends with
# `exit "$failed"`. `scratch_dir` sets `work` to a new directory that is removed as the script
# ends.
# shellcheck disable=SC2034  # the sourcing script reads it
failed=0

fail() {
  echo "FAIL: $*"
  failed=1
}

scratch_dir() {
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
}
