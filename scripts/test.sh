#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the normal build, the
# AddressSanitizer + UndefinedBehaviorSanitizer build, the ThreadSanitizer
# build of the threaded libraries, and a bounded fuzz run. Each stage's time
# is printed at the end, also when a stage fails.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc)
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/scripts/tsan.supp"

stage_names=()
stage_seconds=()
started=$SECONDS

print_times() {
  echo "== stage times"
  for i in "${!stage_names[@]}"; do
    printf '%-22s %5d s\n' "${stage_names[$i]}" "${stage_seconds[$i]}"
  done
  printf '%-22s %5d s\n' "total" "$((SECONDS - started))"
}
trap print_times EXIT

# stage NAME COMMAND...: runs the command and records its time, failed or not.
stage() {
  local name=$1 begun=$SECONDS rc=0
  shift
  echo "== $name"
  "$@" || rc=$?
  stage_names+=("$name")
  stage_seconds+=("$((SECONDS - begun))")
  return "$rc"
}

stage "setup" bash scripts/setup.sh

stage "normal build" bash scripts/build.sh release
stage "normal tests" ctest --test-dir build/release --output-on-failure -j "$jobs"

stage "benchmarks" env CORV_BENCH_BUILD=build/release bash bench/run.sh --benchmark_min_time=0.2

stage "sanitizer build" bash scripts/build.sh asan
stage "sanitizer tests" ctest --test-dir build/asan --output-on-failure -j "$jobs"

stage "thread build" bash scripts/build.sh tsan
stage "thread tests" ctest --test-dir build/tsan --output-on-failure -j "$jobs" -L threads

stage "fuzz build" bash scripts/build.sh fuzz
stage "fuzz run" bash scripts/fuzz.sh "${CORV_FUZZ_SECONDS:-60}"
