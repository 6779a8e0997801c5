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
name="$(basename "$1")"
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
# The run gets a process group of its own (job control), so that at the limit
# the whole of it is stopped, whatever the program left running or however
# it treats SIGTERM; a program that ends by itself keeps its exit status,
# whatever it is.
grace=15
set -m
xvfb-run -a -s "-screen 0 ${screen}x24" "$@" &
run=$!
set +m
sleep "$limit" &
clock=$!
wait -n -p ended "$run" "$clock"
status=$?
if [[ "${ended:-}" == "$run" ]]; then
  kill "$clock" 2>/dev/null
  wait "$clock" 2>/dev/null
  exit "$status"
fi
# The processes of the run's group that have not ended (zombies have).
alive() {
  local p
  for p in $(pgrep -g "$run" 2>/dev/null); do
    [[ "$(ps -o stat= -p "$p" 2>/dev/null)" == Z* ]] || return 0
  done
  return 1
}
# Waits up to $1 tenths of a second for the whole group to end.
gone_within() {
  local _
  for _ in $(seq "$1"); do
    alive || return 0
    sleep 0.1
  done
  ! alive
}
kill -TERM -- "-$run" 2>/dev/null
if gone_within $((grace * 10)); then
  how="was stopped"
else
  kill -KILL -- "-$run" 2>/dev/null
  if gone_within 50; then
    how="ignored the request to stop and was killed"
  else
    how="could not be stopped: $(pgrep -g "$run" -l | tr '\n' ' ')still run"
  fi
fi
wait "$run" 2>/dev/null
echo "$name on Xvfb did not end within $limit seconds and $how." >&2
exit 1
