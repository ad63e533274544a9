#!/usr/bin/env bash
# Runs a window test on a display of its own with a real window manager, so
# that what only a window manager decides (which window lies above which,
# which one has the keyboard) can be seen: a fresh Xvfb server and openbox on
# it, both ended when the test ends.
#
#   under_window_manager.sh PROGRAM [ARGUMENTS...]
#
# Exits 77 (the test is skipped, ctest's SKIP_RETURN_CODE) only when no X
# server can be started here; a missing window manager fails, since the test
# then proves nothing.
set -uo pipefail

if ! command -v Xvfb >/dev/null; then
  echo "SKIP: Xvfb is not installed (scripts/install-deps.sh installs it); no display to stack windows on"
  exit 77
fi
for tool in openbox xprop xdotool; do
  if ! command -v "$tool" >/dev/null; then
    echo "FAIL: $tool is not installed (scripts/install-deps.sh installs it)"
    exit 1
  fi
done

work="$(mktemp -d)"
xvfb_pid=""
wm_pid=""
finish() {
  [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null && wait "$wm_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap finish EXIT

# The server picks a free display number and writes it to the pipe.
mkfifo "$work/display"
Xvfb -displayfd 3 -screen 0 1280x900x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
display=""
if ! read -r -t 15 display <"$work/display" || [ -z "$display" ]; then
  echo "SKIP: Xvfb could not start here:"
  cat "$work/xvfb.log"
  exit 77
fi
export DISPLAY=":$display"

# openbox with its default settings, apart from the user's.
export XDG_CONFIG_HOME="$work/config"
openbox --sm-disable >"$work/openbox.log" 2>&1 &
wm_pid=$!
# The window manager is ready once it has named itself on the root window.
for _ in $(seq 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.1
done
if ! xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; then
  echo "FAIL: openbox did not start on $DISPLAY:"
  cat "$work/openbox.log"
  exit 1
fi

export QT_QPA_PLATFORM=xcb
# libxkbcommon-x11, which Qt's X11 platform loads the keyboard map with, hands
# strndup a counted string without an end mark; AddressSanitizer's strict
# string checks take that for an overflow. Only this check is relaxed here.
if [ -n "${ASAN_OPTIONS:-}" ]; then
  export ASAN_OPTIONS="$ASAN_OPTIONS:strict_string_checks=0"
fi
"$@"
status=$?
exit "$status"
