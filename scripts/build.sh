#!/usr/bin/env bash
# Configures and builds into build/ (or $VEXA_BUILD_DIR). Extra arguments are
# passed to `cmake --build`, e.g. `--target vexax`. VEXA_BUILD_TYPE=RelWithDebInfo
# builds with debug information; VEXA_UNITY=ON compiles the sources in batches,
# which takes a fraction of the time from scratch but more for small changes.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${VEXA_BUILD_DIR:-$top/build}"
"$top/scripts/install-deps.sh"
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${VEXA_BUILD_TYPE:-Release}" \
  -DCMAKE_UNITY_BUILD="${VEXA_UNITY:-OFF}" -DCMAKE_UNITY_BUILD_BATCH_SIZE=8 >/dev/null
cmake --build "$build" -j "${VEXA_JOBS:-$(nproc)}" "$@"
