#!/usr/bin/env bash
# The whole suite against the hardened static release binary, with the checks that only such a
# binary can pass: its hardening read back from the file, and a run in an empty root (as root).
set -euo pipefail
cd "$(dirname "$0")/../.."
source .ci/lib.sh

need binutils lld git python3
cmake --workflow --preset release-test
