#!/bin/sh
# Remakes every reference of the divergence-time tests:
#  1. make_trees.R simulates the trees and their true ages (R ape);
#  2. the test binary writes our Newick and NEXUS texts of those trees
#     (out_*.nwk, out_*.nex; the test checks them byte for byte afterwards);
#  3. read_outputs.R (R ape) and read_outputs.py (dendropy) read those files
#     and write what they find (ape_read.tsv, dendropy_read.tsv, and the node
#     labels of out_labelled.nwk in labels_read.tsv).
# Needs: r-cran-ape, python3-dendropy and a built test binary, by default
# build/src/vexa_divtime_tests (or give its path). Run from anywhere:
#   sh tests/data/divtime/make_references.sh [path/to/vexa_divtime_tests]
set -eu
here="$(cd "$(dirname "$0")" && pwd)"
top="$(cd "$here/../../.." && pwd)"
tests="${1:-$top/build/src/vexa_divtime_tests}"
Rscript "$here/make_trees.R"
VEXA_WRITE_DIVTIME_OUTPUTS=1 "$tests" --gtest_filter='ReltimePeer.OurTextsAreTheFilesThePeersRead' >/dev/null
Rscript "$here/read_outputs.R"
/usr/bin/python3 "$here/read_outputs.py"
