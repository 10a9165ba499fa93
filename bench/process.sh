#!/usr/bin/env bash
# Whole-process cost of one typical invocation, side by side with what it competes against: the
# minimal C program that writes one line, built exactly as the release binary is (the floor),
# /bin/true, and a shell splicing the token in with sed. Prints median wall-time ratios, the
# instruction count of one invocation and peak resident memory (the program's own, as
# bench/peak_rss.c reads it; it moves from run to run, so the median of 9 runs is given).
#
#   bench/process.sh [--quick] [path/to/tokenstamp [path/to/minimal]]
#
# The defaults are build/bench/tokenstamp and build/bench/bench/tokenstamp_minimal, which the bench
# preset builds.
#
# Wall times come from hyperfine. It runs one command's batch after another, so the script runs
# many short rounds and rotates the order of the commands in each; the medians are taken over every
# run of every round, which spreads slow phases of the machine over all commands alike.
set -euo pipefail
# shellcheck source=bench/lib.sh
source "$(dirname "$0")/lib.sh"

rounds=150
runs=20
warmup=3
if [[ "${1:-}" == "--quick" ]]; then
  rounds=2
  runs=10
  warmup=2
  shift
fi
tokenstamp=$(executable "${1:-build/bench/tokenstamp}" "tokenstamp binary")
minimal=$(executable "${2:-build/bench/bench/tokenstamp_minimal}" "minimal program")
peakRss=$(executable build/bench/bench/tokenstamp_peak_rss "peak memory reader")
need_tool hyperfine jq valgrind
# Both programs start from copies made the same way: how a file came into the page cache (written by
# a linker in pieces or copied whole) changes how fast it can be mapped, by more than the gap measured.
cp "$minimal" "$work/minimal"
cp "$tokenstamp" "$work/tokenstamp"
tokenstamp="$work/tokenstamp"

export GIT_TOKEN=ghs_16C7e42F292c6912E7710c838347Ae178B4a
cloneUrl=https://git.example.com/team/repo.git
splice="$work/splice.sh"
cat >"$splice" <<'EOF'
#!/bin/sh
printf '%s\n' "$2" | sed "s#://#://$GIT_TOKEN@#"
EOF
chmod +x "$splice"

names=(tokenstamp minimal true sed)
commands=(
  "$tokenstamp --clone-url $cloneUrl --token-env GIT_TOKEN"
  "$work/minimal"
  "/bin/true"
  "$splice --clone-url $cloneUrl"
)

# The competitors must produce the same line, or the comparison means nothing.
expected="https://$GIT_TOKEN@git.example.com/team/repo.git"
for i in 0 1 3; do
  got=$(${commands[$i]})
  [[ "$got" == "$expected" ]] || { echo "${names[$i]} printed '$got', not '$expected'" >&2; exit 1; }
done

rotated_rounds "$rounds" --warmup "$warmup" --runs "$runs" -- "${commands[@]}"

# Process start-up in the system library walks the whole environment, so every count depends on its
# size; the caller's environment is kept, as a pipeline step would have one, and its size printed.
instructions() {
  rm -f "$work"/callgrind.out.*
  valgrind --tool=callgrind --trace-children=yes \
    --callgrind-out-file="$work/callgrind.out.%p" "$@" >/dev/null 2>"$work/callgrind.err"
  cat "$work"/callgrind.out.* | awk '/^totals:/ { sum += $2 } END { print sum }'
}

# The median of the program's own peak over 9 runs.
peakKiB() {
  local _
  for _ in 1 2 3 4 5 6 7 8 9; do
    "$peakRss" "$@" || return
  done | sort -n | sed -n 5p
}

declare -A med ins rss
for i in "${!names[@]}"; do
  med[${names[$i]}]=$(median "${commands[$i]}" 1e6)
  # shellcheck disable=SC2086 # the command lines are split into words on purpose
  ins[${names[$i]}]=$(instructions ${commands[$i]})
  # shellcheck disable=SC2086
  rss[${names[$i]}]=$(peakKiB ${commands[$i]})
done

echo "runs per command: $((rounds * runs)) in $rounds rotating rounds"
echo "environment: $(env | wc -l) entries"
printf '%-12s %14s %12s %14s %14s\n' command "median (us)" "/ minimal" instructions "peak RSS (KiB)"
for name in "${names[@]}"; do
  printf '%-12s %14.1f %12.3f %14d %14d\n' "$name" "${med[$name]}" \
    "$(jq -n "${med[$name]} / ${med[minimal]}")" "${ins[$name]}" "${rss[$name]}"
done
echo
printf 'tokenstamp / minimal static program: %.3f (target <= 1.10)\n' \
  "$(jq -n "${med[tokenstamp]} / ${med[minimal]}")"
printf 'tokenstamp / /bin/true:               %.3f (target < 1)\n' \
  "$(jq -n "${med[tokenstamp]} / ${med[true]}")"
printf 'tokenstamp / shell and sed:           %.3f\n' "$(jq -n "${med[tokenstamp]} / ${med[sed]}")"
printf 'tokenstamp instructions:              %d, %d above the minimal static program (target <= 80000)\n' \
  "${ins[tokenstamp]}" "$((ins[tokenstamp] - ins[minimal]))"
printf 'tokenstamp peak RSS:                  %d KiB (target <= 1024)\n' "${rss[tokenstamp]}"
