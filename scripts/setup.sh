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
  libgtk-3-dev libwebkit2gtk-4.1-dev libkeybinder-3.0-dev zlib1g-dev fonts-dejavu-core
  xvfb xauth webkit2gtk-driver dbus-daemon libglib2.0-bin
  libcurl4-openssl-dev libssl-dev openssl xclip curl libsodium-dev
  libturbojpeg0-dev x11-utils
  nginx libnginx-mod-rtmp
  gstreamer1.0-plugins-good gstreamer1.0-plugins-bad gstreamer1.0-libav gstreamer1.0-alsa
  libsimdjson-dev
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
  # The tests start their own nginx on a free port; the package's service
  # must not start on port 80 while installing.
  no_start=""
  if [ ! -e /usr/sbin/policy-rc.d ]; then
    printf '#!/bin/sh\nexit 101\n' | "${sudo_cmd[@]}" tee /usr/sbin/policy-rc.d >/dev/null
    "${sudo_cmd[@]}" chmod 755 /usr/sbin/policy-rc.d
    no_start=1
  fi
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
  if [ -n "$no_start" ]; then "${sudo_cmd[@]}" rm -f /usr/sbin/policy-rc.d; fi
fi

# The npm packages of the page, the browser tests and the tests' local peers,
# pinned by their lock files; `npm ci` runs only when a lock file changed since
# the last install.
if ! node -e 'process.exit(Number(process.versions.node.split(".")[0]) >= 20 ? 0 : 1)' 2>/dev/null; then
  echo "setup: Node.js 20 or newer is needed to build the page" >&2
  exit 1
fi
cd "$(dirname "$0")/.."
for dir in apps/desktop/ui tests/browser tests/peers; do
  stamp="$dir/node_modules/.corv-lock-hash"
  hash=$(sha256sum "$dir/package-lock.json" | cut -d' ' -f1)
  if [ "$(cat "$stamp" 2>/dev/null)" != "$hash" ]; then
    echo "setup: npm ci in $dir"
    (cd "$dir" && npm ci --no-audit --no-fund --loglevel=error)
    echo "$hash" > "$stamp"
  fi
done
