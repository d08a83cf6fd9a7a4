#!/usr/bin/env bash
# Start-up time and memory of the program on histories of 10,000 and 100,000 items, on a
# private test display. Run by hand (it takes a few minutes); options go to startup_bench:
#   scripts/startup-bench.sh [--copyq] [--runs N] [--sizes 10000,100000] [--program PATH]
# Builds the program and the benchmark in build/ first. With --copyq, scripts/copyq-bench.sh then
# measures CopyQ the same way on 10,000 items in the same session, and the ratios are printed.
set -euo pipefail
cd "$(dirname "$0")/.."

copyq=0
args=()
runs=5
while [ $# -gt 0 ]; do
  case "$1" in
    --copyq) copyq=1 ;;
    --runs) args+=("$1" "$2"); runs=$2; shift ;;
    *) args+=("$1") ;;
  esac
  shift
done

cmake --build build --target pastrelo startup_bench >/dev/null
if [ "$copyq" -eq 0 ]; then
  exec scripts/with-test-display.sh build/bench/startup_bench "${args[@]}"
fi

# Both in one session, one after the other; then the ratios at 10,000 items.
out=$(mktemp)
trap 'rm -f "$out"' EXIT
scripts/with-test-display.sh sh -c '
  build/bench/startup_bench "$@" && scripts/copyq-bench.sh 10000 "'"$runs"'"' sh "${args[@]}" | tee "$out"
awk '
  /^== 10000 items/ { ours = 1 }
  /^== / && !/^== 10000 items/ { ours = 0 }
  ours && /median: ready/ { ready = $3 }
  ours && /5 s after ready:/ { anon = $9 }
  /^copyq / { theirs = 1 }
  theirs && /median: ready/ { cready = $3 }
  theirs && /5 s after ready:/ { canon = $10 }
  END {
    if (ready && cready && anon && canon)
      printf "\n10,000 items, ours / CopyQ: ready %s / %s ms (%.2fx), anonymous memory %s / %s MiB (%.2fx)\n",
             ready, cready, ready / cready, anon, canon, anon / canon
  }' "$out"
