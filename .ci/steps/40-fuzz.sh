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

# fuzz TARGET: one target for its whole time; its summary line, or its log's tail on a failure.
fuzz() {
  local target=$1
  local corpus="$build/corpus/$target" artifacts="$build/artifacts/$target" log="$build/$target.log"
  mkdir -p "$corpus" "$artifacts"
  local dict=()
  if [[ -e "fuzz/$target.dict" ]]; then
    dict=(-dict="fuzz/$target.dict")
  fi
  # The seeds are read, never written: what the run finds goes to the build tree.
  if ! "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=1 "${dict[@]}" -artifact_prefix="$artifacts/" "$corpus" "fuzz/corpus/$target" \
      >"$log" 2>&1; then
    tail -n 80 "$log"
    echo "fuzz_$target failed; the input is in $artifacts" >&2
    return 1
  fi
  local runs time
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  time=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
  echo "fuzz_$target: ${seconds} s, ${runs} executions (${time}/s), corpus $(find "$corpus" -type f | wc -l) inputs, no failure"
}

# Each target runs on one processor for a fixed time, so as many run at once as there are
# processors; each one's lines are printed in the list's order once all are done.
targets=(insert_token parse_args quote secrecy)
slots=$(nproc)
for target in "${targets[@]}"; do
  while (($(jobs -rp | wc -l) >= slots)); do
    wait -n || true
  done
  (
    set +e
    fuzz "$target" >"$build/$target.out" 2>&1
    echo "$?" >"$build/$target.status"
  ) &
done
wait
failed=0
for target in "${targets[@]}"; do
  cat "$build/$target.out"
  [[ $(cat "$build/$target.status" 2>/dev/null) == 0 ]] || failed=1
done
exit "$failed"
