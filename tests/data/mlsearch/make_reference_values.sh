#!/bin/sh
# Writes the peer values of the ML tree-search checks on the alignments of
# make_alignments.R:
#   ms_dna_peers.tsv   per peer (iqtree2, phyml with SPR moves, FastTree
#                      -gtr) the log likelihood of its final topology under
#                      GTR+G4 with empirical frequencies, every topology
#                      re-evaluated by one program (iqtree2 -te, branch
#                      lengths and parameters optimised), and its
#                      Robinson-Foulds distance to the true tree (dendropy,
#                      unrooted).
#   ms_dna_<peer>.nwk  each peer's final tree, which the test optimises with
#                      this program's own optimiser, so the searches are
#                      compared under one likelihood evaluation.
#   ms_boot_iqtree.tsv, ms_boot14_iqtree.tsv
#                      iqtree2 -b 100 under HKY+F on ms_boot.fasta and
#                      ms_boot14.fasta: every split of the 100 bootstrap
#                      trees whose branch is longer than 1e-5 (the taxa on
#                      the side without the first taxon, sorted,
#                      comma-separated) and its frequency.
#   ms_boot14_iqtree.nwk
#                      iqtree2's ML tree of ms_boot14.fasta under HKY+F (the
#                      search tests start one interchange away from it).
#   ms_root_iqtree.tsv iqtree2 under HKY+F on ms_root.fasta: the log
#                      likelihood of its own search and of the start tree
#                      ms_root_start.nwk (-te), and its tree's
#                      Robinson-Foulds distance to the true tree.
# Run from anywhere: sh make_reference_values.sh (needs iqtree2, phyml,
# FastTree and python3-dendropy; phyml is an MPI build, allowed to run as root).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
aln="$here/ms_dna.fasta"

iqtree2 -s "$aln" -m GTR+F+G4 -nt 1 -seed 1 -pre "$work/iq" -redo -quiet >/dev/null 2>&1
cp "$work/iq.treefile" "$work/iqtree.nwk"
/usr/bin/python3 "$here/../fasta_to_phylip.py" "$aln" "$work/aln.phy"
OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1 phyml -i "$work/aln.phy" -d nt -m GTR -f e -v 0 -a e -c 4 -s SPR -o tlr --quiet >/dev/null 2>&1
cp "$work/aln.phy_phyml_tree.txt" "$work/phyml.nwk"
FastTree -nt -gtr -quiet "$aln" > "$work/fasttree.nwk" 2>/dev/null

printf '# peer\tlnL (GTR+F+G4, iqtree2 -te)\tRF to the true tree\n' > "$here/ms_dna_peers.tsv"
for peer in iqtree phyml fasttree; do
    iqtree2 -s "$aln" -te "$work/$peer.nwk" -m GTR+F+G4 -nt 1 -seed 1 -pre "$work/ev_$peer" -redo -quiet \
        >/dev/null 2>&1
    lnl=$(sed -n 's/^Log-likelihood of the tree: *\(-[0-9.]*\).*/\1/p' "$work/ev_$peer.iqtree")
    rf=$(/usr/bin/python3 - "$here/ms_dna_true.nwk" "$work/$peer.nwk" <<'PY'
import sys, dendropy
from dendropy.calculate import treecompare
tns = dendropy.TaxonNamespace()
a = dendropy.Tree.get(path=sys.argv[1], schema='newick', taxon_namespace=tns, rooting='force-unrooted')
b = dendropy.Tree.get(path=sys.argv[2], schema='newick', taxon_namespace=tns, rooting='force-unrooted')
print(treecompare.symmetric_difference(a, b))
PY
)
    printf '%s\t%s\t%s\n' "$peer" "$lnl" "$rf" >> "$here/ms_dna_peers.tsv"
    cp "$work/$peer.nwk" "$here/ms_dna_$peer.nwk"
done

# split_table BOOTTREES OUT: every split of the bootstrap trees as the taxa
# on the side without the first taxon (sorted, comma-separated), with its
# frequency.
split_table() {
    /usr/bin/python3 - "$1" "$2" <<'PY'
import sys, dendropy
trees = dendropy.TreeList.get(path=sys.argv[1], schema='newick', rooting='force-unrooted')
names = sorted(t.label for t in trees.taxon_namespace)
first = names[0]
counts = {}
for tree in trees:
    for node in tree.postorder_node_iter():
        if node.parent_node is None or node.is_leaf():
            continue
        # A branch at iqtree2's floor is no split the data resolve: which
        # way such a polytomy is written out is the program's arbitrary
        # choice, not support.
        if node.edge.length is not None and node.edge.length <= 1e-5:
            continue
        side = sorted(l.taxon.label for l in node.leaf_iter())
        if first in side:
            side = sorted(set(names) - set(side))
        if 2 <= len(side) <= len(names) - 2:
            key = ','.join(side)
            counts[key] = counts.get(key, 0) + 1
with open(sys.argv[2], 'w') as f:
    f.write('# split (taxa without %s, branch above 1e-5)\tfrequency in %d iqtree2 bootstrap trees\n' % (first, len(trees)))
    for key in sorted(counts, key=lambda k: (-counts[k], k)):
        f.write('%s\t%.2f\n' % (key, counts[key] / len(trees)))
PY
}
for boot in ms_boot ms_boot14; do
    iqtree2 -s "$here/$boot.fasta" -m HKY+F -b 100 -nt 1 -seed 1 -pre "$work/$boot" -redo -quiet >/dev/null 2>&1
    split_table "$work/$boot.boottrees" "$here/${boot}_iqtree.tsv"
done
iqtree2 -s "$here/ms_boot14.fasta" -m HKY+F -nt 1 -seed 1 -pre "$work/boot14_ml" -redo -quiet >/dev/null 2>&1
cp "$work/boot14_ml.treefile" "$here/ms_boot14_iqtree.nwk"
root_aln="$here/ms_root.fasta"
iqtree2 -s "$root_aln" -m HKY+F -nt 1 -seed 1 -pre "$work/root" -redo -quiet >/dev/null 2>&1
iqtree2 -s "$root_aln" -m HKY+F -te "$here/ms_root_start.nwk" -nt 1 -seed 1 -pre "$work/root_start" -redo -quiet \
    >/dev/null 2>&1
root_rf=$(/usr/bin/python3 - "$here/ms_root_true.nwk" "$work/root.treefile" <<'PY'
import sys, dendropy
from dendropy.calculate import treecompare
tns = dendropy.TaxonNamespace()
a = dendropy.Tree.get(path=sys.argv[1], schema='newick', taxon_namespace=tns, rooting='force-unrooted')
b = dendropy.Tree.get(path=sys.argv[2], schema='newick', taxon_namespace=tns, rooting='force-unrooted')
print(treecompare.symmetric_difference(a, b))
PY
)
{
    printf '# tree\tlnL (HKY+F, iqtree2)\tRF to the true tree\n'
    printf 'search\t%s\t%s\n' "$(sed -n 's/^Log-likelihood of the tree: *\(-[0-9.]*\).*/\1/p' "$work/root.iqtree")" "$root_rf"
    printf 'start\t%s\t2\n' "$(sed -n 's/^Log-likelihood of the tree: *\(-[0-9.]*\).*/\1/p' "$work/root_start.iqtree")"
} > "$here/ms_root_iqtree.tsv"
cat "$here/ms_dna_peers.tsv" "$here/ms_boot_iqtree.tsv" "$here/ms_boot14_iqtree.tsv" "$here/ms_root_iqtree.tsv"
