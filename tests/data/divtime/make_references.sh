#!/bin/sh
# Remakes every reference of the divergence-time tests:
#  1. make_trees.R simulates the trees and their true ages (R ape);
#  2. the test binary writes our Newick and NEXUS texts of those trees
#     (out_*.nwk, out_*.nex; the test checks them byte for byte afterwards);
#  3. read_outputs.R (R ape) and read_outputs.py (dendropy) read those files
#     and write what they find (ape_read.tsv, dendropy_read.tsv, and the node
#     labels of out_labelled.nwk in labels_read.tsv);
#  4. iqtree2 takes the Newick texts as fixed trees (-te) over an alignment of
#     their taxa and says whether it read them (iqtree_read.tsv).
# Needs: r-cran-ape, python3-dendropy, iqtree2 and a built test binary, by default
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
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
/usr/bin/python3 - "$here/out_relative.nwk" "$work/aln.fa" <<'PY'
import random, sys
import dendropy
names = [t.label for t in dendropy.Tree.get(path=sys.argv[1], schema="newick",
                                              preserve_underscores=True).taxon_namespace]
random.seed(1)
with open(sys.argv[2], "w") as f:
    for n in names:
        f.write(">%s\n%s\n" % (n, "".join(random.choice("ACGT") for _ in range(200))))
PY
{
  printf '# file\tread or refused by iqtree2 -te, and its first error\n'
  for file in out_relative.nwk out_labelled.nwk; do
    if iqtree2 -s "$work/aln.fa" -te "$here/$file" -m JC --prefix "$work/iq" -redo -quiet \
        >"$work/log" 2>&1; then
      printf '%s\tread\t-\n' "$file"
    else
      printf '%s\trefused\t%s\n' "$file" "$(grep -m1 ERROR "$work/log")"
    fi
  done
} > "$here/iqtree_read.tsv"
