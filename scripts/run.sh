#!/usr/bin/env bash
# Installs what is missing, builds the studio, and starts it. Only the program
# is built (with the window module and the page it loads); the tests and
# benchmarks are left to scripts/test.sh.
set -euo pipefail
cd "$(dirname "$0")/.."

# display_reachable: whether DISPLAY or WAYLAND_DISPLAY names a display that
# answers here. It needs no package, so it runs before set-up and the build,
# which would otherwise take minutes only for the window to find no display.
display_reachable() {
  if [ -n "${WAYLAND_DISPLAY:-}" ]; then
    local socket=$WAYLAND_DISPLAY
    [[ $socket == /* ]] || socket="${XDG_RUNTIME_DIR:-/run/user/$(id -u)}/$socket"
    [ -S "$socket" ] && return 0
  fi
  [ -n "${DISPLAY:-}" ] || return 1
  # [host]:number[.screen]: a local server listens on a socket named by the
  # number (on the file system, or only in the abstract namespace), a remote
  # or forwarded one on TCP port 6000 + number.
  local host=${DISPLAY%:*} number=${DISPLAY##*:}
  number=${number%%.*}
  [[ $number =~ ^[0-9]+$ ]] || return 1
  if [[ -z $host || $host == unix ]]; then
    [ -S "/tmp/.X11-unix/X$number" ] || grep -q " @/tmp/.X11-unix/X$number\$" /proc/net/unix 2>/dev/null
  else
    timeout 5 bash -c 'exec 3<>"/dev/tcp/$1/$2"' _ "$host" "$((6000 + number))" 2>/dev/null
  fi
}

# The commands run without a window, so they need no display.
case "${1:-}" in
  invoke | repl | --help | help | --version | version) ;;
  *)
    if ! display_reachable; then
      if command -v xvfb-run >/dev/null; then how="xvfb-run -a bash scripts/run.sh"
      else how="bash scripts/setup.sh && xvfb-run -a bash scripts/run.sh"; fi
      if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then why="neither DISPLAY nor WAYLAND_DISPLAY is set"
      else why="DISPLAY=\"${DISPLAY:-}\" WAYLAND_DISPLAY=\"${WAYLAND_DISPLAY:-}\" name none that answers here"; fi
      echo "run.sh: there is no display to open the studio's window on: $why." >&2
      echo "run.sh: on a machine without a screen, open it on a virtual display: $how" >&2
      echo "run.sh: the commands need none: bash scripts/run.sh invoke NAME 'JSON-ARGS'" \
        "(bash scripts/run.sh --help lists them)" >&2
      exit 1
    fi
    ;;
esac

bash scripts/setup.sh
bash scripts/build.sh release corvanta
exec ./build/release/platform/corvanta "$@"
