#!/usr/bin/env bash
# Installs what the build, the program and the tests need on Debian 12.
# Quick when everything is already there: it only calls apt when a package is missing.
set -euo pipefail

packages=(
  build-essential g++ cmake ninja-build ccache pkg-config
  clang-16 libclang-rt-16-dev
  libgtest-dev libgmock-dev libbenchmark-dev nlohmann-json3-dev
  libutf8proc-dev libspdlog-dev libfmt-dev libasio-dev
  ffmpeg
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
