#!/usr/bin/python3
# Writes a rooted tree with labelled internal nodes (labelled_tree.nwk) and,
# as dendropy finds them, the most recent common ancestor's label of taxon
# pairs (mrca_pairs.tsv) and the leaves below every labelled node
# (clades.tsv). Run with Debian's python3-dendropy:
#   /usr/bin/python3 tests/data/calibrations/make_reference.py
import os
import random

import dendropy
from dendropy.simulate import treesim

here = os.path.dirname(os.path.abspath(__file__))
rng = random.Random(20261215)
taxa = dendropy.TaxonNamespace(["t%02d" % i for i in range(1, 13)])
tree = treesim.birth_death_tree(birth_rate=1.0, death_rate=0.0, taxon_namespace=taxa,
                                num_extant_tips=len(taxa), rng=rng)
for k, node in enumerate(n for n in tree.preorder_node_iter() if not n.is_leaf()):
    node.label = "clade_%d" % (k + 1)
tree.write(path=os.path.join(here, "labelled_tree.nwk"), schema="newick",
           suppress_rooting=True, suppress_edge_lengths=False, real_value_format_specifier=".6f")

names = [t.label for t in taxa]
with open(os.path.join(here, "mrca_pairs.tsv"), "w") as out:
    out.write("# taxon A\ttaxon B\tlabel of their most recent common ancestor (dendropy)\n")
    for _ in range(25):
        a, b = rng.sample(names, 2)
        node = tree.mrca(taxon_labels=[a, b])
        out.write("%s\t%s\t%s\n" % (a, b, node.label))
with open(os.path.join(here, "clades.tsv"), "w") as out:
    out.write("# internal node label\tleaves below it, sorted (dendropy)\n")
    for node in tree.preorder_node_iter():
        if not node.is_leaf():
            leaves = sorted(leaf.taxon.label for leaf in node.leaf_iter())
            out.write("%s\t%s\n" % (node.label, ",".join(leaves)))
