#!/usr/bin/env bash
# Configures and builds one flavour of the tree: release (default), asan, tsan
# or fuzz; all of it, or only the targets named after the flavour. Every
# flavour compiles through ccache when it is installed.
set -euo pipefail
cd "$(dirname "$0")/.."
flavour=${1:-release}
case "$flavour" in
  release) cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null ;;
  asan)
    # Line tables are all a sanitizer's report needs, and full debug
    # information costs a large part of this build's compile and link time.
    cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DCORV_SANITIZE=ON \
      -DCORV_BENCH=OFF >/dev/null ;;
  tsan)
    # Only the libraries that run work on threads, and their tests (ctest -L threads).
    cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORV_TSAN=ON -DCORV_BENCH=OFF >/dev/null
    cmake --build build/tsan --target corv-base-tests corv-project-tests corv-app-threaded-tests
    exit ;;
  fuzz)
    # clang 16 has the conditionally trivial members std::expected needs, but
    # still announces the older concepts level to libstdc++.
    CXX=clang++-16 cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORV_FUZZ=ON \
      -DCMAKE_CXX_FLAGS="-Wno-macro-redefined -D__cpp_concepts=202002L -fsanitize=address,undefined" >/dev/null ;;
  *) echo "build.sh: unknown flavour $flavour (release, asan, tsan or fuzz)" >&2; exit 2 ;;
esac
targets=()
for target in "${@:2}"; do targets+=(--target "$target"); done
cmake --build "build/$flavour" "${targets[@]}"
