#!/bin/sh
# Reads the pictures and the PDF that the tree widget writes of the test
# fixture with tools nobody here wrote (poppler's pdfinfo and pdfimages,
# ImageMagick's identify) and writes what they found to exports.ref, which the
# tests compare with the canvas they drew. Run from the top of the repository
# after building the tests; needs poppler-utils and imagemagick.
set -eu
top="$(cd "$(dirname "$0")/../../../.." && pwd)"
here="$top/tests/data/treecontrol/exports"
bin="$(find "${VEXA_BUILD_DIR:-$top/build}" -name vexa_treecontrol_tests -type f | head -n 1)"
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
QT_QPA_PLATFORM=offscreen VEXA_KEEP_EXPORTS="$out" "$bin" \
    --gtest_filter='TreeWidgetOutput.PicturesHaveTheCanvasSize*:TreeWidgetOutput.PdfPage*' >/dev/null || true
{
    echo "# file width height, as read by identify, pdfinfo (page, points) and pdfimages (the one picture)"
    for f in tree.bmp tree.png tree.jpg tree.tif; do
        echo "$f $(identify -format '%w %h' "$out/$f")"
    done
    pdfinfo "$out/tree.pdf" | awk '/^Page size:/ { print "tree.pdf", $3, $5 }'
    pdfimages -list "$out/tree.pdf" | awk 'NR == 3 { print "tree.pdf-image", $4, $5 }'
    echo "tree.pdf-images $(pdfimages -list "$out/tree.pdf" | tail -n +3 | wc -l) 0"
} > "$here/exports.ref"
cat "$here/exports.ref"
