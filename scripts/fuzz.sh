#!/usr/bin/env bash
# Builds the fuzz preset (clang, ASan+UBSan, libFuzzer) and runs the parser fuzzers on their
# seed corpora. Not part of the test run; CI only builds the targets.
#
#   scripts/fuzz.sh [-t SECONDS] [-j PARALLEL] [TARGET...]
#
# Each target runs for SECONDS (default 600), at most PARALLEL at once (default 3). New inputs
# go to build-fuzz/corpus/<target> (the seeds under tests/fuzz/corpus stay as they are); crashes,
# time-outs and leaks to build-fuzz/findings/<target>; the log of each run to
# build-fuzz/logs/<target>.log. Exits non-zero when any target found something.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=600
parallel=3
while getopts "t:j:" option; do
  case "$option" in
    t) seconds=$OPTARG ;;
    j) parallel=$OPTARG ;;
    *) echo "usage: $0 [-t SECONDS] [-j PARALLEL] [TARGET...]" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))

all=(rtf_converter settings_record user_defaults strict_base64 uri_list link_detector sensitive_data gif_header update_feed)
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=("${all[@]}")

scripts/install-deps.sh
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake --preset fuzz "${launcher[@]}" >/dev/null
cmake --build build-fuzz --parallel "$(nproc)" --target "${targets[@]/#/fuzz_}"

out=build-fuzz
mkdir -p "$out/logs"
# Qt and the sanitizers: no display, no session bus, failures as crashes.
export QT_QPA_PLATFORM=offscreen
unset DISPLAY DBUS_SESSION_BUS_ADDRESS
# The defaults target writes a file per input: keep that in memory where possible.
[ -d /dev/shm ] && [ -w /dev/shm ] && export TMPDIR=/dev/shm
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:allocator_may_return_null=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

run_one() {
  local target=$1
  local corpus="$out/corpus/$target" findings="$out/findings/$target"
  mkdir -p "$corpus" "$findings"
  # -rss_limit_mb bounds memory per input; -timeout marks a single input slower than 10 s as a hang.
  "$out/tests/fuzz/fuzz_$target" "$corpus" "tests/fuzz/corpus/$target" \
      -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
      -print_final_stats=1 -artifact_prefix="$findings/" >"$out/logs/$target.log" 2>&1
}

pids=()
names=()
status=0
for target in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$parallel" ]; do
    wait -n || true
  done
  run_one "$target" &
  pids+=($!)
  names+=("$target")
done
for i in "${!pids[@]}"; do
  if ! wait "${pids[$i]}"; then
    status=1
  fi
done

printf '%-16s %12s %8s %8s  %s\n' target executions cov ft findings
for target in "${targets[@]}"; do
  log="$out/logs/$target.log"
  runs=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$log" | awk '{print $2}' | tail -1)
  line=$(grep -E '^#[0-9]+' "$log" | tail -1 || true)
  cov=$(echo "$line" | grep -o 'cov: [0-9]*' | awk '{print $2}')
  ft=$(echo "$line" | grep -o 'ft: [0-9]*' | awk '{print $2}')
  found=$(find "$out/findings/$target" -type f | wc -l)
  [ "$found" -gt 0 ] && status=1
  printf '%-16s %12s %8s %8s  %s\n' "$target" "${runs:-?}" "${cov:-?}" "${ft:-?}" "$found"
done
exit $status
