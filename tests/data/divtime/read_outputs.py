#!/usr/bin/python3
"""Reads the NEXUS files that the RelTime peer test writes (out_*.nex) with
dendropy, comments as metadata, and writes every annotation it finds:
  dendropy_read.tsv  file, clade (its taxa, sorted, joined by ","), name, value
where name is an annotation's name (rate, branch_length, reltime, divtime,
data_coverage without its "%"), "ci_first"/"ci_second" for the two values of
the interval, or "edge_length" for the length dendropy gives the branch.
It adds what dendropy reads as node labels of out_labelled.nwk to
labels_read.tsv (reader, clade, label), after ape's rows.
Needs: python3-dendropy. Run by make_references.sh."""
import os

import dendropy

here = os.path.dirname(os.path.abspath(__file__))
rows = []
for name in ("out_relative.nex", "out_calibrated.nex"):
    tree = dendropy.Tree.get(path=os.path.join(here, name), schema="nexus",
                             extract_comment_metadata=True, preserve_underscores=True)
    for node in tree.preorder_node_iter():
        if node.parent_node is None:
            continue
        clade = ",".join(sorted(leaf.taxon.label for leaf in node.leaf_iter()))
        rows.append((name, clade, "edge_length", repr(node.edge.length)))
        for a in node.annotations:
            if a.name.endswith("_95%_CI"):
                first, second = a.value
                rows.append((name, clade, "ci_first", first))
                rows.append((name, clade, "ci_second", second))
            else:
                rows.append((name, clade, a.name, str(a.value).rstrip("%")))
with open(os.path.join(here, "dendropy_read.tsv"), "w") as f:
    f.write("# file\tclade\tname\tvalue\n")
    for r in rows:
        f.write("\t".join(r) + "\n")

tree = dendropy.Tree.get(path=os.path.join(here, "out_labelled.nwk"), schema="newick",
                         preserve_underscores=True)
with open(os.path.join(here, "labels_read.tsv"), "a") as f:
    for node in tree.preorder_internal_node_iter():
        if node.label:
            clade = ",".join(sorted(leaf.taxon.label for leaf in node.leaf_iter()))
            f.write("dendropy\t%s\t%s\n" % (clade, node.label))
