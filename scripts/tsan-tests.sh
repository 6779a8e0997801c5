#!/usr/bin/env bash
# Builds the distance, tree-search, likelihood and foundation tests with ThreadSanitizer
# into build-tsan/ (or $VEXA_TSAN_BUILD_DIR) and runs the threaded ones.
# The foundation window tests are left out: Qt's own pooled threads, which
# the sanitizer cannot see into, make it report races inside Qt.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${VEXA_TSAN_BUILD_DIR:-$top/build-tsan}"
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVEXA_SANITIZE=thread \
    -DVEXA_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j "${VEXA_JOBS:-$(nproc)}" \
    --target vexa_foundation_tests vexa_distance_tests vexa_treesearch_tests vexa_likelihood_tests
export TSAN_OPTIONS="halt_on_error=1 suppressions=$top/tests/tsan.supp ${TSAN_OPTIONS:-}"
export QT_QPA_PLATFORM=offscreen
"$build/src/vexa_distance_tests"
"$build/src/vexa_treesearch_tests"
"$build/src/vexa_likelihood_tests"
"$build/src/vexa_foundation_tests" \
    --gtest_filter='VexaThread*:ThreadProgressRelay*:RuntimeProgress*:ProgressPanel*:-RuntimeProgressWindow*'
