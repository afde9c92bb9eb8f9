#!/usr/bin/env bash
# Builds the benchmarks in Release in their own build folder and runs them.
# Extra arguments go to the benchmark binary (e.g. --benchmark_filter=read).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build/bench"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCORV_BENCH=ON >/dev/null
cmake --build "$build" --target json_codec_bench
"$build/bench/json_codec_bench" "$@"
