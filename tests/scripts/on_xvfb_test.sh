#!/usr/bin/env bash
# The Xvfb runner of the window tests: a program that hangs is stopped at its
# limit, with all it started, with a message and fails the run; one that ends
# keeps its exit code, whatever it is,
# and a D-Bus client there gives up on the session bus instead of starting one.
set -uo pipefail
runner="$1"
fail() { echo "FAILED: $*"; exit 1; }

start=$SECONDS
out="$("$runner" 2 64x64 sleep 60 2>&1)"
status=$?
[[ $status -eq 1 ]] || fail "a hanging program left exit code $status"
(( SECONDS - start < 30 )) || fail "a hanging program was not stopped at its limit"
[[ "$out" == *"sleep on Xvfb did not end within 2 seconds and was stopped."* ]] ||
  fail "no message for a hanging program: $out"

for code in 3 124 137; do
  out="$("$runner" 20 64x64 bash -c "exit $code" 2>&1)"
  status=$?
  [[ $status -eq $code ]] || fail "a program's own exit code $code came back as $status"
  [[ "$out" != *"did not end"* ]] || fail "a program that ended with $code was told as a hang: $out"
done

# A program that ignores SIGTERM is killed, with all of its group, and the
# message says so.
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
# (Into a file: a program left running would hold a pipe open.)
"$runner" 2 64x64 bash -c 'trap "" TERM; echo $$ >"$1"; while :; do sleep 0.2; done' \
  stubborn "$scratch/pid" >"$scratch/out" 2>&1
status=$?
out="$(cat "$scratch/out")"
stubborn="$(cat "$scratch/pid" 2>/dev/null)"
state="$(ps -o stat= -p "${stubborn:-0}" 2>/dev/null)"
if [[ -n "$state" && "$state" != Z* ]]; then
  kill -KILL "$stubborn"
  fail "a program that ignores SIGTERM still runs after the runner returned"
fi
[[ $status -eq 1 ]] || fail "a program that ignores SIGTERM left exit code $status"
[[ "$out" == *"bash on Xvfb did not end within 2 seconds and ignored the request to stop and was killed."* ]] ||
  fail "no message for a program that ignores SIGTERM: $out"

if command -v dbus-send >/dev/null; then
  out="$("$runner" 20 64x64 dbus-send --session --print-reply --dest=org.freedesktop.DBus / \
           org.freedesktop.DBus.ListNames 2>&1)"
  [[ "$out" != *autolaunch* && "$out" == *"Unknown address type"* ]] ||
    fail "a D-Bus client on Xvfb tried to reach or start a session bus: $out"
fi
echo "passed"
