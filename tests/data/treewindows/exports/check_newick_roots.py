#!/usr/bin/python3
"""How DendroPy and Biopython read the explorer's exports of unrooted12.nwk
rerooted on screen: the rooting each reports (Newick without a rooting
comment leaves both at their default) and the taxa and lengths of the root's
branches. Prints "peer file rooted children clades lengths" like
check_newick_roots.R.
Usage: check_newick_roots.py <folder with the exports>"""
import sys

import dendropy
from Bio import Phylo

FILES = ["rerooted12_branch.nwk", "rerooted12_midpoint.nwk", "rerooted12_none.nwk", "rerooted12_outgroup.nwk"]


def line(peer, name, rooted, children):
    children = sorted(children)
    print(peer, name, "rooted" if rooted else "unrooted", len(children), ";".join(c for c, _ in children),
          ";".join(f"{length:.8f}" for _, length in children))


def main(folder):
    for name in FILES:
        path = f"{folder}/{name}"
        tree = dendropy.Tree.get(path=path, schema="newick", preserve_underscores=True)
        line("dendropy", name, tree.is_rooted is True,
             [(",".join(sorted(leaf.taxon.label for leaf in child.leaf_nodes())), child.edge.length)
              for child in tree.seed_node.child_nodes()])
        tree = Phylo.read(path, "newick")
        line("biopython", name, tree.rooted,
             [(",".join(sorted(tip.name for tip in child.get_terminals())), child.branch_length)
              for child in tree.root.clades])
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
