#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the normal build, the
# AddressSanitizer + UndefinedBehaviorSanitizer build, the ThreadSanitizer
# build of the threaded libraries, and a bounded fuzz run. Each stage's time
# is printed at the end, also when a stage fails.
#
# The browser tests spend most of their time waiting for the window, so they
# run beside other stages instead of holding the whole machine, and each
# build after the first runs beside the tests before it; the benchmarks run
# with nothing beside them.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc)
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/scripts/tsan.supp"

stage_names=()
stage_seconds=()
started=$SECONDS
logs=$(mktemp -d)
declare -A beside_pid=()

# finish NAME: waits for a stage started with `beside`, prints its output and
# records its time; fails when the stage failed.
finish() {
  local name=$1 file rc=0
  file="$logs/${name// /-}"
  wait "${beside_pid[$name]}" || rc=$?
  unset "beside_pid[$name]"
  echo "== $name (ran beside the stages above)"
  cat "$file.out"
  stage_names+=("$name (beside)")
  stage_seconds+=("$(cat "$file.seconds" 2>/dev/null || echo 0)")
  return "$rc"
}

print_times() {
  # After a failed stage, a build beside it is stopped; tests beside it are
  # waited for, so that their failures are shown too.
  for name in "${!beside_pid[@]}"; do
    if [[ $name == *build* ]]; then kill -TERM -- "-$(cat "$logs/${name// /-}.group")" 2>/dev/null || true; fi
    finish "$name" || true
  done
  echo "== stage times"
  for i in "${!stage_names[@]}"; do
    printf '%-32s %5d s\n' "${stage_names[$i]}" "${stage_seconds[$i]}"
  done
  printf '%-32s %5d s\n' "total" "$((SECONDS - started))"
  rm -rf "$logs"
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

# beside NAME COMMAND...: starts a stage that runs beside the following ones,
# its output kept until `finish NAME`.
beside() {
  local name=$1 file
  shift
  file="$logs/${name// /-}"
  echo "== $name: started beside what follows"
  # In a process group of its own, so that it can be stopped as a whole.
  (
    begun=$SECONDS rc=0
    setsid "$@" &
    echo "$!" >"$file.group"
    wait "$!" || rc=$?
    echo "$((SECONDS - begun))" >"$file.seconds"
    exit "$rc"
  ) >"$file.out" 2>&1 &
  beside_pid[$name]=$!
}

stage "setup" bash scripts/setup.sh

stage "normal build" bash scripts/build.sh release
stage "benchmarks" env CORV_BENCH_BUILD=build/release bash bench/run.sh --benchmark_min_time=0.2

# Beside each test stage, the next build takes what processor time the tests
# leave (at the lowest priority, so that it does not slow them).
beside "browser tests" ctest --test-dir build/release --output-on-failure -j "$jobs" -L browser
beside "sanitizer build" nice -n 19 bash scripts/build.sh asan
stage "normal tests" ctest --test-dir build/release --output-on-failure -j "$jobs" -LE browser
finish "browser tests"
finish "sanitizer build"

beside "sanitizer browser tests" ctest --test-dir build/asan --output-on-failure -j "$jobs" -L browser
beside "thread and fuzz builds" nice -n 19 bash -c 'bash scripts/build.sh tsan && bash scripts/build.sh fuzz'
stage "sanitizer tests" ctest --test-dir build/asan --output-on-failure -j "$jobs" -LE browser
finish "thread and fuzz builds"

beside "fuzz run" bash scripts/fuzz.sh "${CORV_FUZZ_SECONDS:-60}"
stage "thread tests" ctest --test-dir build/tsan --output-on-failure -j "$jobs" -L threads
finish "fuzz run"
finish "sanitizer browser tests"
