#!/usr/bin/env bash
# Runs a test program on a virtual X server of its own within a time limit:
#   scripts/on-xvfb.sh [--window-manager] <seconds> <width>x<height> <program> [arguments...]
# A program that has not ended by then is stopped, with all it started, and
# the run fails with a message instead of waiting for ever. With
# --window-manager, openbox manages the server's windows first: a window is
# then put on screen only after a round trip through it, as on a desktop.
set -uo pipefail
wm=no
if [[ "${1:-}" == --window-manager ]]; then
  wm=yes
  shift
fi
limit="$1"
screen="$2"
shift 2
# Without a session bus, libdbus would start one itself: it forks from the
# thread that asked and runs code in the child before exec, which can wait for
# ever on a lock another thread of the parent held (the sanitizers' allocator,
# say). An address it cannot parse makes it give up at once; nothing the
# tests check needs the bus.
export DBUS_SESSION_BUS_ADDRESS="disabled:"
if [[ $wm == yes ]]; then
  # openbox takes over the screen before the program starts; it is ended
  # with the program.
  set -- bash -c 'openbox & wm=$!
    for _ in $(seq 50); do
      xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
      sleep 0.1
    done
    "$@"; status=$?; kill "$wm" 2>/dev/null; exit "$status"' on-xvfb "$@"
fi
timeout --kill-after=15 "$limit" xvfb-run -a -s "-screen 0 ${screen}x24" "$@"
status=$?
if [[ $status -eq 124 || $status -eq 137 ]]; then
  echo "$(basename "$1") on Xvfb did not end within $limit seconds and was stopped." >&2
  exit 1
fi
exit "$status"
