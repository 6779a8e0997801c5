#!/bin/sh
# Reads the pictures and the PDF that the tree widget writes of the test
# fixture with tools nobody here wrote (poppler's pdfinfo, pdfimages and pdftotext,
# ImageMagick's identify, Python's XML parser for the SVG) and writes what they found to exports.ref, which the
# tests compare with the canvas they drew. Run from the top of the repository
# after building the tests; needs poppler-utils and imagemagick.
set -eu
top="$(cd "$(dirname "$0")/../../../.." && pwd)"
here="$top/tests/data/treecontrol/exports"
bin="$(find "${VEXA_BUILD_DIR:-$top/build}" -name vexa_treecontrol_tests -type f | head -n 1)"
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
QT_QPA_PLATFORM=offscreen VEXA_KEEP_EXPORTS="$out" "$bin" \
    --gtest_filter='TreeWidgetOutput.PicturesHaveTheCanvasSize*:TreeWidgetOutput.PdfPage*:TreeWidgetOutput.Svg*' >/dev/null || true
{
    echo "# file width height, as read by identify and pdfinfo (page, points); the pictures in the PDF"
    echo "# (pdfimages) and the fixture's seven taxon names that pdftotext reads from it, as counts;"
    echo "# the SVG's width and height (mm as pixels at 96 dpi), its view box and its text elements"
    echo "# that are those names"
    for f in tree.bmp tree.png tree.jpg tree.tif; do
        echo "$f $(identify -format '%w %h' "$out/$f")"
    done
    pdfinfo "$out/tree.pdf" | awk '/^Page size:/ { print "tree.pdf", $3, $5 }'
    echo "tree.pdf-images $(pdfimages -list "$out/tree.pdf" | tail -n +3 | wc -l) 0"
    words="$(pdftotext "$out/tree.pdf" - | tr -s ' \t' '\n\n')"
    found=0
    for name in Alpha Beta Gamma Delta Epsilon Zeta Eta; do
        if printf '%s\n' "$words" | grep -qx "$name"; then found=$((found + 1)); fi
    done
    echo "tree.pdf-taxa $found 0"
    # The SVG's size (mm, as pixels at 96 dpi), its view box and how many of the seven names are whole text elements.
    /usr/bin/python3 - "$out/tree.svg" <<'PY'
import sys
import xml.etree.ElementTree as ET
root = ET.parse(sys.argv[1]).getroot()
mm = [float(root.get(k).removesuffix("mm")) for k in ("width", "height")]
print("tree.svg", *(round(v * 96 / 25.4) for v in mm))
print("tree.svg-viewbox", *root.get("viewBox").split()[2:])
texts = {"".join(e.itertext()).strip() for e in root.iter("{http://www.w3.org/2000/svg}text")}
names = ("Alpha", "Beta", "Gamma", "Delta", "Epsilon", "Zeta", "Eta")
print("tree.svg-taxa", sum(n in texts for n in names), 0)
PY
} > "$here/exports.ref"
cat "$here/exports.ref"
