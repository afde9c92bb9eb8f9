#!/bin/sh
# Runs one browser test file in a D-Bus session and a runtime folder of its
# own. The session starts the accessibility bus for the window, and that bus
# puts its socket in the runtime folder (in the home's cache when there is
# none), where tests running side by side would share it and delete it under
# each other.
runtime=$(mktemp -d "${TMPDIR:-/tmp}/corv-runtime-XXXXXX") || exit 1
trap 'rm -rf "$runtime"' EXIT
trap 'exit 143' TERM
trap 'exit 130' INT
XDG_RUNTIME_DIR=$runtime dbus-run-session -- "$@"
