#!/usr/bin/env bash
# Instructions per clone URL of the corpus, for insertToken and for the peer doing the same work,
# from callgrind counting one pass of the whole corpus through each. Unlike the timed benchmark the
# figures are the same on every run, so a small change in cost shows.
#
#   bench/instructions.sh [path/to/tokenstamp_corpus_pass]   (default: build/bench/bench/tokenstamp_corpus_pass)
set -euo pipefail
# shellcheck source=bench/lib.sh
source "$(dirname "$0")/lib.sh"

pass=$(executable "${1:-build/bench/bench/tokenstamp_corpus_pass}" "corpus pass binary")
need_tool valgrind

# Prints the URL count, the rewritten count and the instructions spent in the pass function.
count() {
  local which=$1 function=$2
  valgrind --tool=callgrind --callgrind-out-file="$work/callgrind.out" \
    --toggle-collect="bench::$function(*" "$pass" "$which" >"$work/out" 2>"$work/err" || {
    grep -v '^==' "$work/err" >&2
    return 1
  }
  printf '%s %s\n' "$(cat "$work/out")" "$(awk '/^totals:/ { print $2 }' "$work/callgrind.out")"
}

row() {
  local name=$1 urls=$2 rewritten=$3 total=$4
  printf '%-12s %8d %10d %14d %12.1f\n' "$name" "$urls" "$rewritten" "$total" \
    "$(awk -v t="$total" -v n="$urls" 'BEGIN { print t / n }')"
}

ours=$(count insertToken insertTokenPass)
printf '%-12s %8s %10s %14s %12s\n' case URLs rewritten instructions "per URL"
# shellcheck disable=SC2086 # the three counts are split into words on purpose
row insertToken $ours
if peer=$(count peer peerPass 2>/dev/null); then
  # shellcheck disable=SC2086
  row peer $peer
  printf 'insertToken / peer: %.3f of the instructions\n' \
    "$(awk -v a="${ours##* }" -v b="${peer##* }" 'BEGIN { print a / b }')"
else
  echo "peer: not built (Boost.URL not found)"
fi
