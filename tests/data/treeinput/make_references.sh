#!/bin/sh
# Reference trees for the tree editor, made by peers from base.nwk:
#   spr.ref   DendroPy prunes each clade of spr_cases.txt and regrafts it on
#             the branch above the target clade (one subtree move);
#   drop.ref  ape's drop.tip removes each of the taxa C, H and A;
#   random.ref ape reads random.nwk (written by the editor's random-tree
#             generator, see TreeInputModel.RandomTreesMatchCommittedText) and
#             says whether each tree is binary and how many tips it has.
# Needs python3-dendropy and r-cran-ape.
set -eu
here="$(cd "$(dirname "$0")" && pwd)"
/usr/bin/python3 - "$here" <<'PY' > "$here/spr.ref"
import sys, dendropy
here = sys.argv[1]
base = open(here + "/base.nwk").read().strip()
print("# case, tree after the move (DendroPy prune and regraft); made by make_references.sh")
for line in open(here + "/spr_cases.txt"):
    if line.startswith("#") or not line.strip():
        continue
    case, moved, target = line.rstrip("\n").split("\t")
    tns = dendropy.TaxonNamespace()
    tree = dendropy.Tree.get(data=base, schema="newick", taxon_namespace=tns, rooting="force-rooted")
    def clade(names):
        names = names.split(",")
        if len(names) == 1:
            return tree.find_node_with_taxon_label(names[0])
        return tree.mrca(taxon_labels=names)
    n = clade(moved)
    t = clade(target)
    p = n.parent_node
    p.remove_child(n)
    s = p.child_nodes()[0]
    if p is tree.seed_node:
        p.remove_child(s)
        tree.seed_node = s
    else:
        g = p.parent_node
        g.remove_child(p)
        g.add_child(s)
    tp = t.parent_node
    tp.remove_child(t)
    x = dendropy.Node()
    tp.add_child(x)
    x.add_child(t)
    x.add_child(n)
    print(case + "\t" + tree.as_string(schema="newick", suppress_rooting=True).strip())
PY
Rscript - "$here" <<'R' > "$here/drop.ref"
library(ape)
here <- commandArgs(TRUE)[1]
tree <- read.tree(file.path(here, "base.nwk"))
cat("# dropped taxon, tree after ape::drop.tip; made by make_references.sh\n")
for (tip in c("C", "H", "A"))
  cat(tip, "\t", write.tree(drop.tip(tree, tip)), "\n", sep = "")
R
Rscript - "$here" <<'R' > "$here/random.ref"
library(ape)
here <- commandArgs(TRUE)[1]
trees <- readLines(file.path(here, "random.nwk"))
cat("# tree line, ape is.binary, ape Ntip; made by make_references.sh\n")
for (i in seq_along(trees)) {
  t <- read.tree(text = trees[i])
  cat(i, "\t", is.binary(t), "\t", Ntip(t), "\n", sep = "")
}
R
cat "$here/spr.ref" "$here/drop.ref" "$here/random.ref"
