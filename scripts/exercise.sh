#!/usr/bin/env bash
# Drives the real program at random: copies (texts in several scripts, pictures, files), pins,
# stars, deletions, searches, tabs, the panel, the history limit and restarts, for a number of
# seconds from a seed, and fails on a crash, a sanitizer report or a hang.
#   scripts/exercise.sh [--seconds N] [--seed S] [--program PATH] [--leaks] [--verbose]
# The program is the sanitized one (build-fuzz, built here when missing) unless --program names
# another. Without a display of its own it runs on a private test display.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cd "$here/.."

args=("$@")
program=
for ((i = 0; i < ${#args[@]}; i++)); do
  if [ "${args[$i]}" = --program ] && [ $((i + 1)) -lt ${#args[@]} ]; then
    program=${args[$((i + 1))]}
  fi
done
if [ -z "$program" ]; then
  program=$PWD/build-fuzz/src/App/pastrelo
  if [ ! -x "$program" ]; then
    launcher=()
    if command -v ccache >/dev/null; then
      launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
    fi
    cmake --preset fuzz "${launcher[@]}" >/dev/null
    cmake --build build-fuzz --target pastrelo
  fi
  args+=(--program "$program")
fi

if [ -z "${DISPLAY:-}" ] || [ -z "${PASTRELO_TEST_TMP:-}" ]; then
  exec "$here/with-test-display.sh" /usr/bin/python3 "$here/exercise.py" "${args[@]}"
fi
exec /usr/bin/python3 "$here/exercise.py" "${args[@]}"
