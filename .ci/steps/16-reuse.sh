#!/usr/bin/env bash
# Every file of the tree has a known licence and copyright holder: the patterns of .reuse/dep5
# cover the whole tree, and each licence they name has its text under LICENSES/. A file that a
# pattern misses, or a licence named without its text, fails the step.
set -euo pipefail
cd "$(dirname "$0")/../.."
source .ci/lib.sh

need reuse
reuse lint
