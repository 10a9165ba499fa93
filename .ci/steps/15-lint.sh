#!/usr/bin/env bash
# clang-tidy over every file of the compile database, clang-format in dry-run mode over every C and
# C++ file, the program's layers and its one gate, way out and byte-set type, and shellcheck over
# every shell script. A single finding fails the step.
set -euo pipefail
cd "$(dirname "$0")/../.."
source .ci/lib.sh

need clang-tidy clang-format shellcheck python3
# The lint preset's compile database: the default build precompiles GoogleTest's header with g++,
# and clang cannot read what g++ made of it.
build=build/lint
cmake --preset lint >/dev/null
failed=0

echo "-- clang-tidy"
if ! run-clang-tidy -p "$build" -quiet -j "$(nproc)" >"$build/clang-tidy.log" 2>&1; then
  # The runner asks for colours whatever the output is; the log is read as plain text.
  sed 's/\x1b\[[0-9;]*m//g' "$build/clang-tidy.log" | grep -E -A3 ': (warning|error):' ||
    tail -n 50 "$build/clang-tidy.log"
  failed=1
fi

echo "-- clang-format"
git ls-files -z '*.cpp' '*.hpp' '*.c' '*.h' | xargs -0 clang-format --dry-run -Werror || failed=1

# The program's own files; the tests, the fuzz targets, the benchmarks and the build's helpers
# stand outside the rules below.
program=(':!tests' ':!fuzz' ':!bench' ':!cmake' '*.cpp' '*.hpp')

echo "-- layers"
# Every include of the program against tools/layers, which the documents' layer table shows.
tools/check-layers || failed=1

echo "-- one gate"
# Only the gate in text/ hides secrets; the rest of the program reports what it saw.
if git grep -n -e xxxxx -- "${program[@]}" ':!text/gate.hpp'; then
  echo "the mask belongs to text/gate alone" >&2
  failed=1
fi

echo "-- one way out"
# main alone ends the process, apart from the fatal line's watchdog, which must end it from its
# signal handler; everything else returns its outcome.
if git grep -n -E -e '\b(_Exit|_exit|quick_exit)\b' -e '\bexit[[:space:]]*\(' -- "${program[@]}" \
  ':!main.cpp' ':!process/watchdog.cpp'; then
  echo "only main ends the process" >&2
  failed=1
fi

echo "-- one byte-set type"
# text/byte_set.hpp holds the one type of a set of bytes that the gate and the URL library share.
mapfile -t sets < <(git grep -l -E 'std::array<[[:space:]]*bool[[:space:]]*,[[:space:]]*256[[:space:]]*>' \
  -- "${program[@]}")
if ((${#sets[@]} > 1)); then
  echo "more than one byte-set type: ${sets[*]}" >&2
  failed=1
fi

echo "-- shellcheck"
scripts=()
# Files a POSIX shell sources, and the commands a document shows whole: they carry no first line
# to name their shell.
sourced=()
while IFS= read -r -d '' file; do
  case $file in
    contrib/*.sh | docs/examples/*.sh) sourced+=("$file") ;;
    *.sh | *.bash) scripts+=("$file") ;;
    *) head -n 1 "$file" | grep -qE '^#!.*\b(ba)?sh\b' && scripts+=("$file") ;;
  esac
done < <(git ls-files -z)
shellcheck -x "${scripts[@]}" || failed=1
shellcheck --shell=sh "${sourced[@]}" || failed=1
echo "shellcheck: $((${#scripts[@]} + ${#sourced[@]})) scripts"

exit "$failed"
