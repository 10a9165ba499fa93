# shellcheck shell=bash
# Sourced by the test scripts: `need_tool TOOL...` stops the script unless every TOOL is on PATH.
# A missing tool skips the test (status 77, which ctest reads as a skip) and names the tool, since
# a developer's machine may lack it. Under CI (CI=true) a missing tool fails instead, so CI never
# silently runs less than the whole suite.
need_tool() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null 2>&1 && continue
    if [[ ${CI:-} == true ]]; then
      echo "FAIL: $tool is not installed, and CI runs every test"
      exit 1
    fi
    echo "SKIP: $tool is not installed"
    exit 77
  done
}

# `need_file PATH WHAT`: the same for a file that a package installs, such as a shell library;
# WHAT names it in the message.
need_file() {
  [[ -e $1 ]] && return 0
  if [[ ${CI:-} == true ]]; then
    echo "FAIL: $2 is not installed ($1), and CI runs every test"
    exit 1
  fi
  echo "SKIP: $2 is not installed ($1)"
  exit 77
}

# `need_root WHAT`: the same for a test that needs root; WHAT says for what, as in "changing the
# root directory".
need_root() {
  ((EUID == 0)) && return 0
  if [[ ${CI:-} == true ]]; then
    echo "FAIL: $1 needs root"
    exit 1
  fi
  echo "SKIP: $1 needs root"
  exit 77
}
