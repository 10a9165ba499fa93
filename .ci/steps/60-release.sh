#!/usr/bin/env bash
# The whole suite against the hardened static release binary, with the checks that only such a
# binary can pass: its hardening read back from the file, and a run in an empty root (as root).
# This is also CI's optimised build of the whole suite, warnings as errors, so warnings and faults
# that only the optimiser shows come out here; the packager preset builds the same code at the
# same optimisation without the release's flags, and is left to packagers.
set -euo pipefail
cd "$(dirname "$0")/../.."
source .ci/lib.sh

need binutils lld git python3
cmake --workflow --preset release-test
