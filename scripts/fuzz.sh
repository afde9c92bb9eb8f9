#!/usr/bin/env bash
# Runs the JSON reader's fuzz target for a bounded time (seconds, default 60).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
corpus=$(mktemp -d)
trap 'rm -rf "$corpus"' EXIT
cp components/corv-base/testdata/fuzz-seeds/* "$corpus"/
./build/fuzz/components/corv-base/json_reader_fuzz -max_total_time="$seconds" -print_final_stats=1 "$corpus" 2>&1 | tail -n 5
