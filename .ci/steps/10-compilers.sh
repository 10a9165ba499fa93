#!/usr/bin/env bash
# The whole suite once more as an optimised build, as a packager would build it, so that warnings
# and faults that only the optimiser shows come out here. The second compiler, clang 14, builds
# and runs the whole suite in the coverage step (70-coverage.sh), whose build is the clang build
# with counters added: one clang run of the suite serves both.
set -euo pipefail
cd "$(dirname "$0")/../.."
source .ci/lib.sh

cmake --workflow --preset packager >build/packager.log 2>&1 || {
  tail -n 100 build/packager.log
  exit 1
}
grep -E '^[0-9]+% tests passed' build/packager.log
