#!/usr/bin/env bash
# Each fuzz target for a bounded time, starting from the committed seeds. A crash, leak, time-out
# or sanitizer report fails the step; the input that caused it is kept under build/fuzz/artifacts.
# TOKENSTAMP_FUZZ_SECONDS and TOKENSTAMP_FUZZ_BUILD_DIR change the time and the build tree.
set -euo pipefail
cd "$(dirname "$0")/../.."
source .ci/lib.sh

need clang-14 libclang-rt-14-dev

seconds="${TOKENSTAMP_FUZZ_SECONDS:-60}"
build="${TOKENSTAMP_FUZZ_BUILD_DIR:-build/fuzz}"
cmake --preset fuzz -B "$build"
cmake --build "$build"

for target in insert_token parse_args quote secrecy; do
  corpus="$build/corpus/$target"
  artifacts="$build/artifacts/$target"
  log="$build/$target.log"
  mkdir -p "$corpus" "$artifacts"
  dict=()
  if [[ -e "fuzz/$target.dict" ]]; then
    dict=(-dict="fuzz/$target.dict")
  fi
  # The seeds are read, never written: what the run finds goes to the build tree.
  if ! "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=1 "${dict[@]}" -artifact_prefix="$artifacts/" "$corpus" "fuzz/corpus/$target" \
      >"$log" 2>&1; then
    tail -n 80 "$log"
    echo "fuzz_$target failed; the input is in $artifacts" >&2
    exit 1
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  time=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
  echo "fuzz_$target: ${seconds} s, ${runs} executions (${time}/s), corpus $(find "$corpus" -type f | wc -l) inputs, no failure"
done
