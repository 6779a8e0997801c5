#!/usr/bin/env bash
# The Xvfb runner of the window tests: a program that hangs is stopped at its
# limit with a message and fails the run, one that ends keeps its exit code,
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

"$runner" 20 64x64 bash -c 'exit 3'
status=$?
[[ $status -eq 3 ]] || fail "a program's own exit code 3 came back as $status"

if command -v dbus-send >/dev/null; then
  out="$("$runner" 20 64x64 dbus-send --session --print-reply --dest=org.freedesktop.DBus / \
           org.freedesktop.DBus.ListNames 2>&1)"
  [[ "$out" != *autolaunch* && "$out" == *"Unknown address type"* ]] ||
    fail "a D-Bus client on Xvfb tried to reach or start a session bus: $out"
fi
echo "passed"
