#!/usr/bin/env bash
# Cost per added input byte, from deterministic instruction counts: a clone URL of n and 2n bytes,
# and a token of n and 2n bytes, each full of characters that must be percent-encoded on the way
# out, so that every byte goes through the slowest path. A quadratic step anywhere shows as a cost
# per byte that doubles from one size to the next.
#
#   bench/scaling.sh [--quick] [path/to/tokenstamp]     (default: build/bench/tokenstamp)
#
# Linux passes one argument or one environment entry of at most 131072 bytes including the closing
# NUL, so the largest clone URL is 131071 bytes (it goes in as an argument of its own, not after
# "--clone-url=") and the largest token is 131071 bytes less "GIT_TOKEN=".
set -euo pipefail
# shellcheck source=bench/lib.sh
source "$(dirname "$0")/lib.sh"

maxUrl=131071
tokenEntryPrefix=GIT_TOKEN=
maxToken=$((131071 - ${#tokenEntryPrefix}))
sizes=(16384 32768 65536)
if [[ "${1:-}" == "--quick" ]]; then
  sizes=(1024 2048 4096)
  shift
fi
tokenstamp=$(executable "${1:-build/bench/tokenstamp}" "tokenstamp binary")
need_tool valgrind

# `length` bytes of `unit` repeated.
repeat() {
  local length=$2 out=$1
  while ((${#out} < length)); do out+=$out; done
  printf '%s' "${out:0:length}"
}

urlPrefix=https://git.example.com/
shortToken=ghs_16C7e42F292c6912E7710c838347Ae178B4a

# Instructions for one run with the given clone URL and token; the run must succeed and print more
# than it was given, or the count would measure an error path.
count() {
  local cloneUrl=$1 token=$2
  GIT_TOKEN=$token valgrind --tool=callgrind --callgrind-out-file="$work/callgrind.out" \
    "$tokenstamp" --clone-url "$cloneUrl" --token-env GIT_TOKEN >"$work/out" 2>"$work/err" || {
    echo "tokenstamp failed on a clone URL of ${#cloneUrl} and a token of ${#token} bytes:" >&2
    grep -v '^==' "$work/err" | head -c 300 >&2
    exit 1
  }
  (($(wc -c <"$work/out") > ${#cloneUrl} + ${#token})) || {
    echo "output shorter than the input: nothing was re-encoded" >&2
    exit 1
  }
  awk '/^totals:/ { print $2 }' "$work/callgrind.out"
}

# Prints one line per doubling: the sizes, the instruction counts and the cost per added byte.
report() {
  local what=$1 largest=$2 small big cost
  local -a lengths=("${sizes[@]}")
  if [[ "$3" == full ]]; then lengths+=("$largest"); fi
  local previous="" previousCount=""
  for length in "${lengths[@]}"; do
    local instructionCount
    if [[ "$what" == url ]]; then
      instructionCount=$(count "$urlPrefix$(repeat 'a b/' $((length - ${#urlPrefix})))" "$shortToken")
    else
      instructionCount=$(count "${urlPrefix}team/repo.git" "$(repeat 'a/b@' "$length")")
    fi
    if [[ -n "$previous" ]]; then
      small=$previous big=$length
      cost=$(awk -v a="$previousCount" -v b="$instructionCount" -v n="$small" -v m="$big" \
        'BEGIN { printf "%.2f", (b - a) / (m - n) }')
      printf '%-6s %7d -> %7d bytes: %10d -> %10d instructions, %6s per added byte\n' \
        "$what" "$small" "$big" "$previousCount" "$instructionCount" "$cost"
    fi
    previous=$length previousCount=$instructionCount
  done
}

mode=full
if ((sizes[-1] < 65536)); then mode=quick; fi
echo "target: at most 50 instructions per added byte, the same at 64 KiB and at 128 KiB"
report url "$maxUrl" "$mode"
report token "$maxToken" "$mode"
