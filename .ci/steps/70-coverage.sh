#!/usr/bin/env bash
# The whole suite once more in clang's coverage build, the spawned program included, then line and
# branch coverage per file of the program's own code, and every branch direction that no test
# takes, one a line. Read that list, not the percentages: each entry is either a row still to write
# or a branch that cannot happen. Nothing here fails on a figure, but a warning or a failed test
# does: this build is also CI's clang 14 build of the whole suite, warnings as errors, so a fault
# that only the second compiler shows stops here.
set -euo pipefail
cd "$(dirname "$0")/../.."
source .ci/lib.sh

need clang-14 llvm-14 libclang-rt-14-dev
# shellcheck source=tests/needs.sh
source tests/needs.sh
need_tool clang++-14 llvm-profdata-14 llvm-cov-14

build=build/coverage
rm -rf "$build/profiles"
cmake --workflow --preset coverage >"$build.log" 2>&1 || {
  tail -n 100 "$build.log"
  exit 1
}

llvm-profdata-14 merge -sparse "$build"/profiles/*.profraw -o "$build/merged.profdata"

# The program and every test binary: each holds part of the program's code.
objects=("$build/tokenstamp")
while IFS= read -r binary; do
  objects+=(-object "$binary")
done < <(find "$build/tests" -type f -perm -u+x -name '*_test' | sort)
# The program's own code, without the generated table of printable characters.
sources=(main.cpp main.hpp main_linux.cpp app.cpp app.hpp tokenstamp.cpp tokenstamp.hpp cmdline process text url)
cov=(-instr-profile="$build/merged.profdata" "${objects[@]}"
  -ignore-filename-regex='/text/unicode_table\.cpp$')

llvm-cov-14 report "${cov[@]}" --show-region-summary=false --show-instantiation-summary=false \
  "${sources[@]}"
echo
echo "Branch directions that no test takes:"
llvm-cov-14 show "${cov[@]}" -show-branches=count -use-color=false "${sources[@]}" |
  awk -v root="$PWD/" '
    /^\/.*:$/ {
      file = substr($0, 1, length($0) - 1)
      if (index(file, root) == 1) file = substr(file, length(root) + 1)
    }
    match($0, /Branch \([0-9]+:[0-9]+\)/) {
      where = substr($0, RSTART + 8, RLENGTH - 9)
      if ($0 ~ /True: 0,/) print "  " file ":" where " never true"
      if ($0 ~ /False: 0\]/) print "  " file ":" where " never false"
    }'
