#!/usr/bin/env bash
# Installs what is needed, builds, and runs the whole test suite (unit tests offscreen,
# X11 tests on a private test display). Exits with the suite's status.
# Before that, the "fuzz" preset builds the same code with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer: the unit tests are built and run once more there (the display
# tests are left out of that build), and the fuzz targets are built so that they keep
# compiling (scripts/fuzz.sh runs them).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
jobs=$(nproc)
# A compiler cache, when there is one, makes repeated runs on one machine cheap.
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}"
cmake --build build --parallel "$jobs"

cmake --preset fuzz "${launcher[@]}" >/dev/null
cmake --build build-fuzz --parallel "$jobs"

# Both stages run whatever the first gives, so one run shows every failure.
status=0
ASAN_OPTIONS="detect_leaks=1:abort_on_error=1" \
LSAN_OPTIONS="suppressions=$PWD/tests/sanitizers/lsan.supp:print_suppressions=0" \
UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
  ctest --test-dir build-fuzz --label-regex '^unit$' --output-on-failure --parallel "$jobs" || status=1

# Unit tests carry QT_QPA_PLATFORM=offscreen themselves; the X11 tests use the display that
# with-test-display.sh provides and take turns on it. The longest of them (the reliability test,
# about three minutes of copies at the pace of a person) has a test desktop of its own beside
# the others', so it does not add its time to theirs; its summary follows the main one.
if [ $# -eq 0 ]; then
  long='^program_reliability_tests$'
  long_log=build/long-display-tests.log
  # The sanitized program's randomized exercise follows it there.
  (
    long_status=0
    scripts/with-test-display.sh ctest --test-dir build --output-on-failure -R "$long" || long_status=1
    scripts/with-test-display.sh ctest --test-dir build-fuzz --output-on-failure --label-regex '^x11$' || long_status=1
    exit "$long_status"
  ) >"$long_log" 2>&1 &
  long_pid=$!
  scripts/with-test-display.sh ctest --test-dir build --output-on-failure --parallel "$jobs" -E "$long" || status=1
  wait "$long_pid" || status=1
  echo "--- on a test desktop of its own:"
  cat "$long_log"
else
  scripts/with-test-display.sh ctest --test-dir build --output-on-failure --parallel "$jobs" "$@" || status=1
fi

if [ "$status" -ne 0 ]; then
  echo "scripts/test.sh: some tests failed (see above)" >&2
fi
exit "$status"
