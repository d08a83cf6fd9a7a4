#!/usr/bin/env bash
# The established clipboard manager of the desktop (CopyQ, a Debian package) measured the way
# scripts/startup-bench.sh measures ours, for the ratio in one session:
#   scripts/copyq-bench.sh [ITEMS] [RUNS]      (defaults 10000 and 5; run by hand)
# It fills a private CopyQ profile with ITEMS texts of about 200 characters, then starts its
# server RUNS times (after one warm-up start) and reports the time from exec until a client
# command answers, and 5 s later the resident and anonymous memory (smaps_rollup) of the server
# and of all its processes, and its threads. The client's own start is part of each answer, so
# it is measured too and printed beside the figures.
# The package is installed here only, never by install-deps.sh: the suite does not need it.
set -euo pipefail
cd "$(dirname "$0")/.."
items=${1:-10000}
runs=${2:-5}

if ! command -v copyq >/dev/null; then
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends copyq >/dev/null
fi
if [ -z "${DISPLAY:-}" ]; then
  exec scripts/with-test-display.sh "$0" "$@"
fi

root=$(mktemp -d /tmp/copyq-bench-XXXXXX)
trap 'copyq exit >/dev/null 2>&1 || true; rm -rf "$root"' EXIT
export HOME=$root/home XDG_CONFIG_HOME=$root/config XDG_DATA_HOME=$root/data XDG_CACHE_HOME=$root/cache
export XDG_RUNTIME_DIR=$root/runtime
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

now_ms() { date +%s%3N; }
median() { sort -n | awk '{v[NR]=$1} END {if (NR%2) print v[(NR+1)/2]; else print (v[NR/2]+v[NR/2+1])/2}'; }
kib() { awk -v f="$1:" '$1==f {print $2}' "/proc/$2/smaps_rollup" 2>/dev/null || echo 0; }

wait_for_server() {
  for _ in $(seq 1 3000); do
    copyq size >/dev/null 2>&1 && return 0
    sleep 0.002
  done
  return 1
}

stop_server() {
  copyq exit >/dev/null 2>&1 || true
  wait "$1" 2>/dev/null || true
}

# The history: one tab, no limit in the way.
copyq >/dev/null 2>&1 &
server=$!
wait_for_server
copyq config maxitems 100000 >/dev/null
copyq eval "
  var words = ['clipboard', 'history', 'quarterly', 'report', 'meeting', 'notes', 'draft', 'review',
               'project', 'deadline', 'summary', 'budget', 'design', 'release', 'feedback', 'plan'];
  for (var i = 0; i < $items; ++i) {
    var text = 'Item ' + i + ':';
    for (var w = 0; text.length < 200; ++w)
      text += ' ' + words[(i * 7 + w * 3) % words.length];
    add(text);
  }" >/dev/null
echo "copyq $(copyq version | head -1 | grep -o "[0-9][0-9.]*$"), $(copyq size) items"
stop_server "$server"

ready=() anon=() rss=() all_anon=() all_rss=() threads=() client=()
for run in $(seq 0 "$runs"); do
  start=$(now_ms)
  copyq >/dev/null 2>&1 &
  server=$!
  wait_for_server
  took=$(( $(now_ms) - start ))
  sleep 5
  c0=$(now_ms); copyq size >/dev/null; c1=$(now_ms)
  # The server and the helpers it started (clipboard monitor and the like).
  pids="$server $(pgrep -P "$server" || true)"
  sum_anon=0 sum_rss=0
  for pid in $pids; do
    sum_anon=$(( sum_anon + $(kib Anonymous "$pid") ))
    sum_rss=$(( sum_rss + $(kib Rss "$pid") ))
  done
  if [ "$run" -gt 0 ]; then
    ready+=("$took") client+=($(( c1 - c0 )))
    anon+=("$(kib Anonymous "$server")") rss+=("$(kib Rss "$server")")
    all_anon+=("$sum_anon") all_rss+=("$sum_rss")
    threads+=("$(awk '/^Threads:/ {print $2}' "/proc/$server/status")")
    echo "  run $run: ready ${took} ms, server rss $(( ${rss[-1]} / 1024 )) MiB, anonymous $(( ${anon[-1]} / 1024 )) MiB; with helpers rss $(( sum_rss / 1024 )) MiB"
  fi
  stop_server "$server"
done

mib() { awk '{printf "%.1f", $1 / 1024}'; }
echo "  median: ready $(printf '%s\n' "${ready[@]}" | median) ms (one client command alone: $(printf '%s\n' "${client[@]}" | median) ms)"
echo "  5 s after ready: server rss $(printf '%s\n' "${rss[@]}" | median | mib) MiB, anonymous $(printf '%s\n' "${anon[@]}" | median | mib) MiB, threads $(printf '%s\n' "${threads[@]}" | median);" \
     "with its helpers rss $(printf '%s\n' "${all_rss[@]}" | median | mib) MiB, anonymous $(printf '%s\n' "${all_anon[@]}" | median | mib) MiB"
