#!/usr/bin/env bash
# Runs a test program on a virtual X server of its own within a time limit:
#   scripts/on-xvfb.sh <seconds> <width>x<height> <program> [arguments...]
# A program that has not ended by then is stopped, with all it started, and
# the run fails with a message instead of waiting for ever.
set -uo pipefail
limit="$1"
screen="$2"
shift 2
# Without a session bus, libdbus would start one itself: it forks from the
# thread that asked and runs code in the child before exec, which can wait for
# ever on a lock another thread of the parent held (the sanitizers' allocator,
# say). An address it cannot parse makes it give up at once; nothing the
# tests check needs the bus.
export DBUS_SESSION_BUS_ADDRESS="disabled:"
timeout --kill-after=15 "$limit" xvfb-run -a -s "-screen 0 ${screen}x24" "$@"
status=$?
if [[ $status -eq 124 || $status -eq 137 ]]; then
  echo "$(basename "$1") on Xvfb did not end within $limit seconds and was stopped." >&2
  exit 1
fi
exit "$status"
