#!/bin/sh
# Writes the golden images of the explorer's display actions again after an
# intended change of the drawing. Run after building the tests; the images
# are drawn offscreen with DejaVu Sans (fonts-dejavu-core).
set -eu
top="$(cd "$(dirname "$0")/../../../.." && pwd)"
bin="$(find "${VEXA_BUILD_DIR:-$top/build}" -name vexa_treewindows_tests -type f | head -n 1)"
QT_QPA_PLATFORM=offscreen VEXA_WRITE_GOLDEN=1 "$bin" --gtest_filter='TreeDisplayGolden.*'
echo "golden images written to tests/data/treewindows/golden/"
