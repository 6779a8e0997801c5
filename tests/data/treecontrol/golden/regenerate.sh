#!/bin/sh
# Writes the golden images of the tree drawing again after an intended change
# of the drawing. Run from the top of the repository after building the tests;
# the images are drawn offscreen with DejaVu Sans (fonts-dejavu-core).
set -eu
top="$(cd "$(dirname "$0")/../../../.." && pwd)"
bin="${VEXA_BUILD_DIR:-$top/build}/tests/treecontrol/vexa_treecontrol_tests"
[ -x "$bin" ] || bin="$(find "${VEXA_BUILD_DIR:-$top/build}" -name vexa_treecontrol_tests -type f | head -n 1)"
QT_QPA_PLATFORM=offscreen VEXA_WRITE_GOLDEN=1 "$bin" --gtest_filter='TreeWidgetDrawing.EveryStyleMatchesItsGoldenImage:TreeWidgetDrawing.DecoratedTreesMatchTheirGoldenImages'
echo "golden images written to tests/data/treecontrol/golden/"
