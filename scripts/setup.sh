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
  libturbojpeg0-dev x11-utils xdotool
  nginx libnginx-mod-rtmp
  gstreamer1.0-plugins-good gstreamer1.0-plugins-bad gstreamer1.0-libav gstreamer1.0-alsa
  # What the studio's preview check looks for: gst-launch-1.0 and gst-inspect-1.0,
  # and the pipewiresrc, videoconvert, jpegenc and fdsink elements.
  gstreamer1.0-tools gstreamer1.0-pipewire gstreamer1.0-plugins-base
  libsimdjson-dev
)
# The page's build and the tests' node programs run on Debian's Node.js 18;
# a newer node already on the machine is kept.
if ! command -v node >/dev/null; then
  packages+=(nodejs npm)
elif ! command -v npm >/dev/null; then
  packages+=(npm)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)

# apt_get ARGS...: apt-get, waiting up to half an hour while another package
# manager holds apt's locks (a fresh desktop's automatic updates do at first
# boot). The first attempt gives up at once, so that set-up can say why it
# waits; later ones let apt-get wait for dpkg's lock itself. `apt-get update`
# does not wait for the package lists' lock, so it is tried again every 5 s.
apt_get() {
  local errors status lock_timeout=0 deadline=$((SECONDS + 1800))
  errors=$(mktemp)
  while :; do
    status=0
    "${sudo_cmd[@]}" env LC_ALL=C apt-get -o DPkg::Lock::Timeout="$lock_timeout" "$@" 2>"$errors" || status=$?
    if [ "$status" -eq 0 ] || ! grep -q "Could not get lock" "$errors" || [ "$SECONDS" -ge "$deadline" ]; then
      cat "$errors" >&2
      rm -f "$errors"
      return "$status"
    fi
    if [ "$lock_timeout" -eq 0 ]; then
      echo "setup: waiting for another package manager to finish ($(grep -m1 -o 'held by process [^.]*' "$errors" || echo 'it holds a lock'))"
    else
      sleep 5
    fi
    lock_timeout=$((deadline - SECONDS))
  done
}

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt_get update -qq
  # The tests start their own nginx on a free port; the package's service
  # must not start on port 80 while installing.
  no_start=""
  if [ ! -e /usr/sbin/policy-rc.d ]; then
    printf '#!/bin/sh\nexit 101\n' | "${sudo_cmd[@]}" tee /usr/sbin/policy-rc.d >/dev/null
    "${sudo_cmd[@]}" chmod 755 /usr/sbin/policy-rc.d
    no_start=1
  fi
  apt_get install -y -qq --no-install-recommends "${missing[@]}"
  if [ -n "$no_start" ]; then "${sudo_cmd[@]}" rm -f /usr/sbin/policy-rc.d; fi
fi

# The npm packages of the page, the browser tests and the tests' local peers,
# pinned by their lock files; `npm ci` runs only when a lock file changed since
# the last install.
if ! node -e 'process.exit(Number(process.versions.node.split(".")[0]) >= 18 ? 0 : 1)' 2>/dev/null; then
  echo "setup: Node.js 18 or newer is needed to build the page (found $(node --version 2>/dev/null || echo none))" >&2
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
