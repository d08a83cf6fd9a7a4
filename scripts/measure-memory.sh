#!/usr/bin/env bash
# Resident and anonymous memory of the program with a history of 100,000 items, read from
# /proc/<pid>/smaps_rollup 5 s after start and again after the panel was put away and opened
# once more by its hot key. Run it on the test display:
#   scripts/with-test-display.sh scripts/measure-memory.sh BUILD_DIR PROGRAM...
# BUILD_DIR holds bench/panel_bench, which writes the history; each PROGRAM (a pastrelo
# executable) starts on its own copy of the same private folders.
set -euo pipefail

if [ $# -lt 2 ]; then
  echo "usage: $0 BUILD_DIR PROGRAM..." >&2
  exit 64
fi
build=$1
shift

root=$(mktemp -d "${TMPDIR:-/tmp}/pastrelo-memory.XXXXXX")
pid=
cleanup() {
  if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; fi
  rm -rf "$root"
}
trap cleanup EXIT

use_folders() { # use_folders DIR
  export XDG_CONFIG_HOME=$1/config XDG_DATA_HOME=$1/data XDG_CACHE_HOME=$1/cache
}

report() { # report PROGRAM MOMENT
  awk -v program="$1" -v moment="$2" '
    /^Rss:/ { rss = $2 } /^Anonymous:/ { anon = $2 }
    END { printf "%s, %s: rss %.1f MiB, anonymous %.1f MiB\n", program, moment, rss / 1024, anon / 1024 }
  ' "/proc/$pid/smaps_rollup"
}

panel_shown() {
  xdotool search --onlyvisible --pid "$pid" --name '^Pastrelo$' >/dev/null 2>&1
}

press_hot_key() {
  xdotool key ctrl+alt+v
  sleep 1
}

mkdir -p "$root/seed"
(use_folders "$root/seed" && QT_QPA_PLATFORM=offscreen "$build/bench/panel_bench" --write-history >/dev/null)

for program in "$@"; do
  rm -rf "$root/run"
  cp -a "$root/seed" "$root/run"
  use_folders "$root/run"
  "$program" >"$root/program.log" 2>&1 &
  pid=$!
  sleep 5
  report "$program" "5 s after start"
  # The start-up panel goes away (a press may only bring it forward), then one opening.
  for _ in 1 2 3; do
    panel_shown || break
    press_hot_key
  done
  press_hot_key
  if ! panel_shown; then
    echo "$program: the panel did not open" >&2
    exit 1
  fi
  sleep 2
  report "$program" "after opening the panel"
  kill "$pid"
  wait "$pid" || true
  pid=
done
