#!/usr/bin/env bash
# Installs what is needed, builds the program in build/ and starts it on the current X display.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
# Only the program (and the build tools it needs); scripts/test.sh builds the tests and benchmarks.
cmake --build build --parallel "$(nproc)" --target pastrelo
if [ -z "${DISPLAY:-}" ]; then
  echo "run.sh: no X display (DISPLAY is not set). Pastrelo needs an X11 desktop session; built in build/ but not started." >&2
  exit 1
fi
exec build/src/App/pastrelo "$@"
