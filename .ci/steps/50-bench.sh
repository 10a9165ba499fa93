#!/usr/bin/env bash
# Smoke-runs the benchmarks: they must build and run, but the figures are not judged here, since a
# shared CI machine times too unevenly for thresholds to mean anything.
set -euo pipefail
cd "$(dirname "$0")/../.."
source .ci/lib.sh

need libbenchmark-dev libboost-url1.81-dev hyperfine valgrind jq gcc libc6-dev lld gnupg gpgv curl \
  python3 strace dash

cmake --workflow --preset bench
build/bench/bench/tokenstamp_bench --benchmark_min_time=0.01
bash bench/process.sh --quick build/bench/tokenstamp
bash bench/scaling.sh --quick build/bench/tokenstamp
bash bench/instructions.sh build/bench/bench/tokenstamp_corpus_pass
bash bench/install.sh --quick build/bench/tokenstamp
