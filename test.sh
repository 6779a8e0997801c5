#!/usr/bin/env bash
# Installs what is missing, builds everything (benchmarks included, so they
# cannot rot) and runs every test. Exits non-zero on any failure. It builds
# into the same build/ as ./run.sh, in the same way (scripts/build.sh).
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="${VEXA_BUILD_DIR:-$top/build}"
"$top/scripts/build.sh"
"$top/scripts/check-layers.sh"
"$top/scripts/check-file-names.py"
"$top/scripts/check-format.sh"
cmake --build "$build" --target bench -j "${VEXA_JOBS:-$(nproc)}"
ctest --test-dir "$build" --output-on-failure --no-tests=error -j "$(nproc)" --timeout 600
