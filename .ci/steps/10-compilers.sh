#!/usr/bin/env bash
# The whole suite with the second compiler, clang 14, and once as an optimised build with tests,
# so that warnings and faults that only one compiler or only the optimiser shows come out here.
set -euo pipefail
cd "$(dirname "$0")/../.."
source .ci/lib.sh

need clang-14 libclang-rt-14-dev

for preset in clang packager; do
  echo "-- $preset"
  cmake --workflow --preset "$preset" >"build/$preset.log" 2>&1 || {
    tail -n 100 "build/$preset.log"
    exit 1
  }
  grep -E '^[0-9]+% tests passed' "build/$preset.log"
done
