#!/usr/bin/env bash
# The whole test suite once more, built with AddressSanitizer and UndefinedBehaviorSanitizer: any
# report aborts the test that caused it.
set -euo pipefail
cd "$(dirname "$0")/../.."
source .ci/lib.sh

need git python3

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
cmake --workflow --preset sanitize
