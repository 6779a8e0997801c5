#!/usr/bin/python3
"""Reads with dendropy what the tree-box tests need from peers:
  consense_splits.tsv  set, split, percent: the groups of PHYLIP consense's
                       output trees (consense<set>.tre) held by more than half
                       of the trees, as the taxa on the side without the first
                       taxon in name order, with the share of trees in percent;
  dendropy_read.tsv    file, clade (its taxa, sorted, joined by ","), edge
                       length, support label: every edge of our exported
                       Newick files (out_*.nwk).
Needs: python3-dendropy. Run by make_references.sh."""
import os

import dendropy

here = os.path.dirname(os.path.abspath(__file__))


def split_key(tips, everyone):
    first = sorted(everyone)[0]
    side = set(everyone) - set(tips) if first in tips else set(tips)
    return ",".join(sorted(side))


rows = []
for s, count in ((1, 100), (2, 60)):
    tree = dendropy.Tree.get(path=os.path.join(here, "consense%d.tre" % s), schema="newick",
                             preserve_underscores=True)
    everyone = [leaf.taxon.label for leaf in tree.leaf_node_iter()]
    for node in tree.postorder_internal_node_iter():
        if node.parent_node is None:
            continue
        tips = [leaf.taxon.label for leaf in node.leaf_iter()]
        if 1 < len(tips) < len(everyone) - 1 and node.edge.length * 2 > count:
            rows.append((s, split_key(tips, everyone), "%.6f" % (100.0 * node.edge.length / count)))
with open(os.path.join(here, "consense_splits.tsv"), "w") as f:
    f.write("# set\tsplit\tpercent\n")
    for r in rows:
        f.write("%s\t%s\t%s\n" % r)

rows = []
for name in sorted(os.listdir(here)):
    if not (name.startswith("out_") and name.endswith(".nwk")):
        continue
    tree = dendropy.Tree.get(path=os.path.join(here, name), schema="newick", preserve_underscores=True,
                             rooting="force-rooted")
    for node in tree.preorder_node_iter():
        if node.parent_node is None:
            continue
        clade = ",".join(sorted(leaf.taxon.label for leaf in node.leaf_iter()))
        length = "" if node.edge.length is None else repr(node.edge.length)
        label = "" if node.is_leaf() or node.label is None else node.label
        rows.append((name, clade, length, label))
with open(os.path.join(here, "dendropy_read.tsv"), "w") as f:
    f.write("# file\tclade\tlength\tsupport\n")
    for r in rows:
        f.write("%s\t%s\t%s\t%s\n" % r)
