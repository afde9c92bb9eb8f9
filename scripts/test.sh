#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the normal build, the
# AddressSanitizer + UndefinedBehaviorSanitizer build, and a bounded fuzz run.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

jobs=$(nproc)
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

echo "== normal build"
bash scripts/build.sh release
ctest --test-dir build/release --output-on-failure -j "$jobs"

echo "== benchmarks"
CORV_BENCH_BUILD=build/release bash bench/run.sh --benchmark_min_time=0.2

echo "== sanitizer build"
bash scripts/build.sh asan
ctest --test-dir build/asan --output-on-failure -j "$jobs"

echo "== fuzzing the JSON reader"
bash scripts/build.sh fuzz
bash scripts/fuzz.sh "${CORV_FUZZ_SECONDS:-60}"
