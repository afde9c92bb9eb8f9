#!/usr/bin/env bash
# Builds the benchmarks in Release in their own build folder and runs them.
# Extra arguments go to every benchmark binary (e.g. --benchmark_filter=read).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# CORV_BENCH_BUILD names an optimised build folder that already has them.
build="${CORV_BENCH_BUILD:-$root/build/bench}"

if [ -z "${CORV_BENCH_BUILD:-}" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCORV_BENCH=ON >/dev/null
fi
cmake --build "$build" --target json_codec_bench shell_bench catalog_bench library_bench media_server_bench window_bench
"$build/bench/json_codec_bench" "$@"
"$build/bench/shell_bench" "$@"
"$build/bench/catalog_bench" "$@"
"$build/bench/library_bench" "$@"
"$build/bench/media_server_bench"
# The window needs an X server (the benchmark starts its own) and a private D-Bus session.
dbus-run-session -- "$build/bench/window_bench"
