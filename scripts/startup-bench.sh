#!/usr/bin/env bash
# Start-up time and memory of the program on histories of 10,000 and 100,000 items, on a
# private test display. Run by hand (it takes a few minutes); options go to startup_bench:
#   scripts/startup-bench.sh [--runs N] [--sizes 10000,100000] [--program PATH]
# Builds the program and the benchmark in build/ first. scripts/copyq-bench.sh measures CopyQ
# the same way, for the ratio.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --build build --target pastrelo startup_bench >/dev/null
exec scripts/with-test-display.sh build/bench/startup_bench "$@"
