#!/bin/sh
# Writes the explorer's Newick exports of the fixture trees into this folder
# (the test compares later exports with these files byte for byte), then has
# DendroPy and ape read them: each must have Robinson-Foulds distance 0 to
# the tree it came from and the same branch lengths (to the 8 decimals the
# export writes). Their verdicts go to
# newick.ref. The exports of unrooted12.nwk rerooted on screen are read by
# ape, DendroPy and Biopython for their root, beside phangorn's midpoint root
# of the same tree, into newick_roots.ref. Needs python3-dendropy,
# python3-biopython, r-cran-ape and r-cran-phangorn; run after building the tests.
set -eu
here="$(cd "$(dirname "$0")" && pwd)"
top="$(cd "$here/../../../.." && pwd)"
bin="$(find "${VEXA_BUILD_DIR:-$top/build}" -name vexa_treewindows_tests -type f | head -n 1)"
QT_QPA_PLATFORM=offscreen VEXA_KEEP_EXPORTS="$here" "$bin" --gtest_filter='TreeExports.NewickExports*'
{
  /usr/bin/python3 "$here/check_newick_exports.py" "$here" "$here" | sed 's/^/dendropy /'
  Rscript "$here/check_newick_exports.R" "$here" "$here" | sed 's/^/ape /'
} | sed 's/ *$//' | tr ' ' '\t' > "$here/newick.ref.body"
{
  echo "# peer, export file, tree, Robinson-Foulds distance, branch lengths (equal within the"
  echo "# 8 decimals written / differ / none); made by check_exports.sh"
  cat "$here/newick.ref.body"
} > "$here/newick.ref.new"
rm -f "$here/newick.ref.body"
mv "$here/newick.ref.new" "$here/newick.ref"
cat "$here/newick.ref"
{
  echo "# peer, export file, rooted as read, root branches, their taxa (;-separated clades), their"
  echo "# lengths; phangorn: its midpoint root of unrooted12.nwk; made by check_exports.sh"
  {
    Rscript "$here/check_newick_roots.R" "$here" "$here"
    /usr/bin/python3 "$here/check_newick_roots.py" "$here"
  } | sed 's/ *$//' | tr ' ' '\t'
} > "$here/newick_roots.ref.new"
mv "$here/newick_roots.ref.new" "$here/newick_roots.ref"
cat "$here/newick_roots.ref"
