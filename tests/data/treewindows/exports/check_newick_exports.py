#!/usr/bin/python3
"""Reads each Newick export the explorer wrote with DendroPy and compares it
with the tree it was made from: Robinson-Foulds distance 0 and, where the
export has lengths, the same length on every edge. Prints one line per tree
("file tree rf lengths") and exits non-zero when one differs.
Usage: check_newick_exports.py <folder with the exports> <folder with the inputs>"""
import sys

import dendropy
from dendropy.calculate import treecompare

# export file -> (input file, whether it carries lengths)
EXPORTS = {
    "rooted12_lengths.nwk": ("rooted12.nwk", True),
    "rooted12_topology.nwk": ("rooted12.nwk", False),
    "rooted30_lengths.nwk": ("rooted30.nwk", True),
    "rooted30_all.nwk": ("rooted30.nwk", True),
}


def main(exports, inputs):
    failed = False
    for name, (source, lengths) in sorted(EXPORTS.items()):
        taxa = dendropy.TaxonNamespace()
        want = dendropy.Tree.get(path=f"{inputs}/{source}", schema="newick", taxon_namespace=taxa,
                                 rooting="force-rooted", preserve_underscores=True)
        got_list = dendropy.TreeList.get(path=f"{exports}/{name}", schema="newick", taxon_namespace=taxa,
                                         rooting="force-rooted", preserve_underscores=True)
        for k, got in enumerate(got_list):
            rf = treecompare.symmetric_difference(want, got)
            same = "none"
            if lengths:
                want.encode_bipartitions()
                got.encode_bipartitions()
                w = {b.split_bitmask: e.length for b, e in want.bipartition_edge_map.items() if e.length is not None}
                g = {b.split_bitmask: e.length for b, e in got.bipartition_edge_map.items() if e.length is not None}
                same = "equal" if w.keys() == g.keys() and all(abs(w[s] - g[s]) <= 5.01e-9 for s in w) else "differ"
            print(name, k + 1, rf, same)
            failed |= rf != 0 or same == "differ"
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
