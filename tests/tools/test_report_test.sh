#!/usr/bin/env bash
# What the test command prints, fed small workflow outputs and ctest logs: tools/test-progress
# keeps a few lines of a workflow's output, and tools/test-report ends with the failures and their
# output, the skips, a total and ctest's summary line, or, when no test ran, with the output of
# the step that stopped. A passing run of any size stays short.
#
#   test_report_test.sh SOURCE_DIR
set -uo pipefail
tools=$1/tools
# shellcheck source=tests/faults.sh
source "${BASH_SOURCE[0]%/*}/../faults.sh"
scratch_dir

# expect NAME GOT EXPECTED
expect() {
  if [[ $2 != "$3" ]]; then
    fail "$1: printed"
    printf '%s\n' "$2" | sed 's/^/  | /'
    echo "  expected"
    printf '%s\n' "$3" | sed 's/^/  | /'
  fi
}

# A run in which one test fails, one times out, one cannot start and one is skipped.
cat >"$work/failing" <<'CONSOLE'
Executing workflow step 1 of 3: configure preset "default"

-- Configuring done
-- Build files have been written to: /src/build/default

Executing workflow step 2 of 3: build preset "default"

[1/4] Building CXX object a.o
[2/4] Building CXX object b.o
[3/4] Building CXX object c.o
[4/4] Linking CXX executable t

Executing workflow step 3 of 3: test preset "default"

Test project /src/build/default
    Start 1: ok
    Start 2: bad
    Start 3: slow
    Start 4: skip
1/5 Test #1: ok ...............................   Passed    0.01 sec
    Start 5: nocmd
Unable to find executable: /nonexistent/prog
2/5 Test #5: nocmd ............................***Not Run   0.00 sec
3/5 Test #2: bad ..............................***Failed    0.01 sec
first line
second line

4/5 Test #4: skip .............................***Skipped   0.00 sec
5/5 Test #3: slow .............................***Timeout   1.00 sec
waiting


40% tests passed, 3 tests failed out of 5

Total Test time (real) =   1.01 sec

The following tests did not run:
	  4 - skip (Skipped)

The following tests FAILED:
	  2 - bad (Failed)
	  3 - slow (Timeout)
	  5 - nocmd (Not Run)
Errors while running CTest
CONSOLE

# ctest's log of the same run, one block per test; a block's output may hold lines that look like
# the log's own.
cat >"$work/log" <<'LOG'
Start testing: Dec 21 08:11 UTC
----------------------------------------------------------
1/5 Testing: ok
1/5 Test: ok
Command: "/usr/bin/sh" "-c" "echo fine"
Output:
----------------------------------------------------------
fine
<end of output>
Test time =   0.01 sec
----------------------------------------------------------
Test Passed.
----------------------------------------------------------

5/5 Testing: nocmd
5/5 Test: nocmd
Command: ""
Output:
----------------------------------------------------------
<end of output>
Test time =   0.00 sec
----------------------------------------------------------

2/5 Testing: bad
2/5 Test: bad
Command: "/usr/bin/sh" "-c" "exit 3"
Output:
----------------------------------------------------------
first line
----------------------------------------------------------
Output:
second line
<end of output>
Test time =   0.01 sec
----------------------------------------------------------
Test Failed.
----------------------------------------------------------

4/5 Testing: skip
4/5 Test: skip
Output:
----------------------------------------------------------
SKIP: zsh is not installed
<end of output>
----------------------------------------------------------

3/5 Testing: slow
3/5 Test: slow
Output:
----------------------------------------------------------
waiting
<end of output>
Test time =   1.00 sec
----------------------------------------------------------
Test Failed.
----------------------------------------------------------

End testing: Dec 21 08:11 UTC
LOG

# The same run with every test passing but the skipped one.
sed -e 's/\*\*\*Not Run /   Passed  /' -e 's/\*\*\*Failed  /   Passed  /' \
  -e 's/\*\*\*Timeout /   Passed  /' -e 's/^40% tests passed, 3 tests failed/100% tests passed, 0 tests failed/' \
  -e '/^The following tests FAILED:$/,$d' -e '/^\t  [235] - /d' \
  -e '/^first line$/d' -e '/^second line$/d' -e '/^waiting$/d' "$work/failing" >"$work/passing"

# A build that stops at a compile error, and a workflow that stops before any step.
cat >"$work/broken" <<'CONSOLE'
Executing workflow step 1 of 3: configure preset "default"

-- Configuring done

Executing workflow step 2 of 3: build preset "default"

[1/3] Building CXX object a.o
FAILED: a.o
a.cpp:1:1: error: expected declaration
[2/3] Building CXX object b.o
ninja: build stopped: subcommand failed.
CONSOLE
printf 'CMake Error: Could not read presets from /src:\nFile not found: /src/CMakePresets.json\n' \
  >"$work/no-presets"

progress_row() {
  expect "progress of $1" "$("$tools/test-progress" <"$2" 2>&1)" "$3"
}

progress_row "a run with failures" "$work/failing" "step 1 of 3: configure
step 2 of 3: build
  built 1 of 4
  built 2 of 4
  built 3 of 4
  built 4 of 4
step 3 of 3: test
  failed: nocmd (Not Run)
  ran 2 of 5
  failed: bad (Failed)
  ran 3 of 5
  ran 4 of 5
  failed: slow (Timeout)
  ran 5 of 5"
progress_row "a broken build" "$work/broken" "step 1 of 3: configure
step 2 of 3: build
  built 1 of 3
  built 2 of 3"

report_row() {
  expect "report of $1" "$("$tools/test-report" "$2" "$3" 2>&1)" "$4"
}

report_row "a run with failures" "$work/failing" "$work/log" "Failed, each with its output:
--- bad (Failed)
first line
----------------------------------------------------------
Output:
second line
--- slow (Timeout)
waiting
--- nocmd (Not Run)
(none in the test log)
Skipped, each with what it lacked:
  skip: zsh is not installed
5 tests in 1.01 s: 1 passed, 3 failed, 1 skipped; the whole output is in $work/failing
40% tests passed, 3 tests failed out of 5"
report_row "a passing run" "$work/passing" "$work/log" "Skipped, each with what it lacked:
  skip: zsh is not installed
5 tests in 1.01 s: 4 passed, 0 failed, 1 skipped; the whole output is in $work/passing
100% tests passed, 0 tests failed out of 5"
report_row "a run without its test log" "$work/failing" "$work/missing" "Failed, each with its output:
--- bad (Failed)
(none in the test log)
--- slow (Timeout)
(none in the test log)
--- nocmd (Not Run)
(none in the test log)
Skipped, each with what it lacked:
  skip: no reason given
5 tests in 1.01 s: 1 passed, 3 failed, 1 skipped; the whole output is in $work/failing
40% tests passed, 3 tests failed out of 5"
report_row "a broken build" "$work/broken" "$work/log" "The workflow stopped at its build step:

FAILED: a.o
a.cpp:1:1: error: expected declaration
ninja: build stopped: subcommand failed.
No test ran; the whole output is in $work/broken"
report_row "a workflow that never started" "$work/no-presets" "$work/log" "The workflow stopped:
CMake Error: Could not read presets from /src:
File not found: /src/CMakePresets.json
No test ran; the whole output is in $work/no-presets"

# A passing run the size of the real one, test names padded with dots as ctest pads them to the
# longest: what reaches the terminal stays within 40 lines, holds none of that padding, and ends
# with the summary line.
awk 'BEGIN {
  print "Executing workflow step 1 of 3: configure preset \"default\""
  print "Executing workflow step 2 of 3: build preset \"default\""
  for (i = 1; i <= 700; i++) printf "[%d/700] Building CXX object f%d.o\n", i, i
  print "Executing workflow step 3 of 3: test preset \"default\""
  dots = sprintf("%200s", ""); gsub(/ /, ".", dots)
  for (i = 1; i <= 1000; i++) printf "%d/1000 Test #%d: Rows/Case%d %s   Passed    0.01 sec\n", i, i, i, dots
  print ""
  print "100% tests passed, 0 tests failed out of 1000"
  print ""
  print "Total Test time (real) =  20.00 sec"
}' >"$work/large"
shown=$("$tools/test-progress" <"$work/large"; "$tools/test-report" "$work/large" "$work/log")
lines=$(printf '%s\n' "$shown" | wc -l)
((lines <= 40)) || fail "a passing run of 1000 tests printed $lines lines"
! grep -F .......... <<<"$shown" || fail "a passing run printed the padding above"
[[ ${shown##*$'\n'} == "100% tests passed, 0 tests failed out of 1000" ]] ||
  fail "a passing run ended with: ${shown##*$'\n'}"

exit "$failed"
