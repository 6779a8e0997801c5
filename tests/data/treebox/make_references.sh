#!/bin/sh
# Remakes every reference of the tree-box tests:
#  1. make_trees.R (R ape, phangorn) simulates the bootstrap sets and the
#     subtree fixture and writes ape's consensus and extract.clade;
#  2. consense.sh runs PHYLIP consense on the bootstrap sets;
#  3. the test binary writes our Newick exports (out_*.nwk; the test checks
#     them byte for byte afterwards);
#  4. read_outputs.py (dendropy) and read_outputs.R (ape) read consense's
#     trees and our exports.
# Needs: r-cran-ape, r-cran-phangorn, phylip, python3-dendropy and a built
# test binary, by default build/src/vexa_treecontrol_tests (or give its path).
#   sh tests/data/treebox/make_references.sh [path/to/vexa_treecontrol_tests]
set -eu
here="$(cd "$(dirname "$0")" && pwd)"
top="$(cd "$here/../../.." && pwd)"
tests="${1:-$top/build/src/vexa_treecontrol_tests}"
Rscript "$here/make_trees.R"
sh "$here/consense.sh"
VEXA_WRITE_TREEBOX_OUTPUTS=1 "$tests" --gtest_filter='TreeBoxPeer.OurNewickTextsAreTheFilesThePeersRead' >/dev/null
/usr/bin/python3 "$here/read_outputs.py"
Rscript "$here/read_outputs.R"
