#!/usr/bin/env bash
# Installs what is missing, builds the studio, and starts it. Only the program
# is built (with the window module and the page it loads); the tests and
# benchmarks are left to scripts/test.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh release corvanta
exec ./build/release/platform/corvanta "$@"
