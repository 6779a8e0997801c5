#!/usr/bin/env bash
# Configures and builds into build/ (or $VEXA_BUILD_DIR). Extra arguments are
# passed to `cmake --build`, e.g. `--target vexax`.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${VEXA_BUILD_DIR:-$top/build}"
"$top/scripts/install-deps.sh"
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "${VEXA_JOBS:-$(nproc)}" "$@"
