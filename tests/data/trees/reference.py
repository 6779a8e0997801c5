#!/usr/bin/python3
"""Splits, lengths, support values, split frequencies, consensus splits and
patristic distances of the tree files the tree programs wrote, as read by
dendropy. Run by make_reference.sh."""
import sys
import dendropy


def split_key(names, all_names):
    first = sorted(all_names)[0]
    side = set(all_names) - set(names) if first in names else set(names)
    return ",".join(sorted(side))


def describe(path, out_path):
    tree = dendropy.Tree.get(path=path, schema="newick", preserve_underscores=True,
                             rooting="force-unrooted")
    tree.encode_bipartitions()
    all_names = [t.label for t in tree.taxon_namespace]
    lines = ["taxa\t%d\t\t" % len(all_names)]
    for node in tree.postorder_node_iter():
        if node.is_leaf():
            lines.append("tip\t%s\t%.12g\t" % (node.taxon.label, node.edge.length or 0.0))
            continue
        if node.parent_node is None:
            continue
        names = [leaf.taxon.label for leaf in node.leaf_iter()]
        if len(names) < 2 or len(names) > len(all_names) - 2:
            continue
        support = node.label if node.label is not None else (node.comments[0] if node.comments else "")
        lines.append("split\t%s\t%.12g\t%s" % (split_key(names, all_names), node.edge.length or 0.0, support))
    with open(out_path, "w") as f:
        f.write("\n".join(lines) + "\n")


def split_frequencies(path, out_path):
    trees = dendropy.TreeList.get(path=path, schema="newick", preserve_underscores=True,
                                  rooting="force-unrooted")
    all_names = [t.label for t in trees.taxon_namespace]
    counts = {}
    for tree in trees:
        tree.encode_bipartitions()
        for node in tree.postorder_node_iter():
            if node.is_leaf() or node.parent_node is None:
                continue
            names = [leaf.taxon.label for leaf in node.leaf_iter()]
            if len(names) < 2 or len(names) > len(all_names) - 2:
                continue
            key = split_key(names, all_names)
            counts[key] = counts.get(key, 0) + 1
    lines = ["trees\t%d\t" % len(trees)]
    lines += ["split\t%s\t%d" % (k, v) for k, v in sorted(counts.items())]
    con = trees.consensus(min_freq=0.5)
    for node in con.postorder_node_iter():
        if node.is_leaf() or node.parent_node is None:
            continue
        names = [leaf.taxon.label for leaf in node.leaf_iter()]
        if 2 <= len(names) <= len(all_names) - 2:
            lines.append("majority\t%s\t" % split_key(names, all_names))
    with open(out_path, "w") as f:
        f.write("\n".join(lines) + "\n")


def patristic(path, out_path):
    tree = dendropy.Tree.get(path=path, schema="newick", preserve_underscores=True)
    pdm = tree.phylogenetic_distance_matrix()
    taxa = sorted(tree.taxon_namespace, key=lambda t: t.label)
    lines = []
    for i, a in enumerate(taxa):
        for b in taxa[i + 1:]:
            lines.append("dist\t0\t%s\t%s\t%.10f" % (a.label, b.label, pdm(a, b)))
    with open(out_path, "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    kind, path, out_path = sys.argv[1:4]
    {"describe": describe, "splits": split_frequencies, "patristic": patristic}[kind](path, out_path)
