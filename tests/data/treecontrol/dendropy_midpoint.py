# Midpoint roots of trees.nwk by dendropy, in the layout of midpoint_phangorn.ref.
import dendropy

trees = dendropy.TreeList.get(path="trees.nwk", schema="newick", rooting="force-rooted",
                              preserve_underscores=True)
rows = []
for i, tree in enumerate(trees):
    tree.reroot_at_midpoint(update_bipartitions=True, suppress_unifurcations=True)
    first = sorted(leaf.taxon.label for leaf in tree.leaf_node_iter())[0]
    sides = []
    for child in tree.seed_node.child_node_iter():
        names = sorted(leaf.taxon.label for leaf in child.leaf_iter())
        sides.append((first not in names, ",".join(names), child.edge.length))
    sides.sort()
    rows.append("\t".join([str(i), "dendropy", sides[0][1], "%.10f" % sides[0][2],
                           sides[1][1], "%.10f" % sides[1][2]]))
with open("midpoint_dendropy.ref", "w") as out:
    out.write("\n".join(rows) + "\n")
