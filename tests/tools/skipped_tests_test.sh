#!/usr/bin/env bash
# tools/skipped-tests, fed a small ctest console output and log: it names each skipped test with the
# reason its own output gave, whether a script's or GoogleTest's, and nothing else.
#
#   skipped_tests_test.sh SOURCE_DIR
set -uo pipefail
lister=$1/tools/skipped-tests
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0

# A log with one block per test as ctest writes it.
cat >"$work/log" <<'LOG'
Start testing: Dec 21 04:06 UTC
----------------------------------------------------------
1/5 Testing: packaging.man_page
1/5 Test: packaging.man_page
Command: "/usr/bin/bash" "man_page_test.sh"
Output:
----------------------------------------------------------
SKIP: mandoc is not installed
<end of output>
Test Passed.
----------------------------------------------------------

2/5 Testing: Tokens/Clone.SucceedsThroughTheRecipe/colon
2/5 Test: Tokens/Clone.SucceedsThroughTheRecipe/colon
Output:
----------------------------------------------------------
Running main() from gtest_main.cc
[ RUN      ] Tokens/Clone.SucceedsThroughTheRecipe/colon
tests/git/git_clone_test.cpp:141: Skipped
git is not installed
[  SKIPPED ] Tokens/Clone.SucceedsThroughTheRecipe/colon (0 ms)
<end of output>
----------------------------------------------------------

3/5 Testing: packaging.deb
3/5 Test: packaging.deb
Output:
----------------------------------------------------------
the word SKIP: inside a passing test's output
<end of output>
----------------------------------------------------------

4/5 Testing: packaging.silent
4/5 Test: packaging.silent
Output:
----------------------------------------------------------
<end of output>
----------------------------------------------------------

5/5 Testing: packaging.twice
5/5 Test: packaging.twice
Output:
----------------------------------------------------------
SKIP: zsh is not installed
SKIP: fish is not installed
<end of output>
----------------------------------------------------------

6/6 Testing: Rows/Sinks.Ends/full_pipe  # GetParam() = full pipe
6/6 Test: Rows/Sinks.Ends/full_pipe  # GetParam() = full pipe
Output:
----------------------------------------------------------
[ RUN      ] Rows/Sinks.Ends/full_pipe
tests/hostile/sinks_test.cpp:313: Skipped
the loader needs descriptors
[  SKIPPED ] Rows/Sinks.Ends/full_pipe (0 ms)
<end of output>
----------------------------------------------------------
End testing: Dec 21 04:06 UTC
LOG

cat >"$work/console" <<'CONSOLE'
1/5 Test #804: packaging.man_page ...............***Skipped   0.00 sec
2/5 Test #97: Tokens/Clone.SucceedsThroughTheRecipe/colon ...***Skipped   0.01 sec
3/5 Test #809: packaging.deb ....................   Passed    4.58 sec
4/5 Test #810: packaging.silent .................***Skipped   0.00 sec
5/5 Test #811: packaging.twice ..................***Skipped   0.00 sec
6/6 Test #812: Rows/Sinks.Ends/full_pipe  # GetParam() = full pipe ...***Skipped   0.00 sec
CONSOLE

# row NAME CONSOLE LOG EXPECTED
row() {
  local got
  got=$("$lister" "$2" "$3" 2>&1)
  if [[ $got != "$4" ]]; then
    echo "FAIL: $1: printed"
    printf '%s\n' "$got" | sed 's/^/  | /'
    echo "  expected"
    printf '%s\n' "$4" | sed 's/^/  | /'
    failed=1
  fi
}

grep -v Skipped "$work/console" >"$work/none"
row "each skip with its reason" "$work/console" "$work/log" "Skipped, each with what it lacked:
  packaging.man_page: mandoc is not installed
  Tokens/Clone.SucceedsThroughTheRecipe/colon: git is not installed
  packaging.silent: no reason given
  packaging.twice: zsh is not installed
  Rows/Sinks.Ends/full_pipe: the loader needs descriptors"
row "nothing skipped" "$work/none" "$work/log" ""
row "no log" "$work/console" "$work/missing" "Skipped, each with what it lacked:
  packaging.man_page: no reason given
  Tokens/Clone.SucceedsThroughTheRecipe/colon: no reason given
  packaging.silent: no reason given
  packaging.twice: no reason given
  Rows/Sinks.Ends/full_pipe: no reason given"

exit "$failed"
