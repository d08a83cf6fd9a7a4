#!/usr/bin/env bash
# Installs what is needed, builds, and runs the whole test suite (unit tests offscreen,
# X11 tests on a private test display). Exits with the suite's status.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
jobs=$(nproc)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build --parallel "$jobs"

# One CTest run, so one summary: unit tests carry QT_QPA_PLATFORM=offscreen themselves, the X11
# tests use the display that with-test-display.sh provides and take turns on it.
scripts/with-test-display.sh ctest --test-dir build --output-on-failure --parallel "$jobs" "$@"
