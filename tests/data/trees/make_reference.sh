#!/usr/bin/env bash
# Makes the tree fixtures and their reference values: random trees and an
# alignment simulated on a random tree (R ape/phangorn, fixed seed), the
# trees that iqtree2, FastTree, PhyML and RAxML infer from it, and what ape,
# phangorn and dendropy read from all of them. Needs r-cran-ape,
# r-cran-phangorn, python3-dendropy, iqtree, fasttree, phyml and raxml.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
Rscript simulate.R
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp sim.phy sim.fasta "$work/"
(
  cd "$work"
  iqtree2 -s sim.phy -m JC -b 30 -seed 7 -T 1 --quiet > /dev/null
  fasttree -nt -quiet sim.fasta > fasttree.nwk 2> /dev/null
  PHYMLMPI=no phyml -i sim.phy -d nt -m JC69 -b 20 -o tlr --r_seed 7 --no_memory_check --quiet > /dev/null
  raxmlHPC -s sim.phy -n best -m GTRCAT -p 7 > /dev/null
  raxmlHPC -s sim.phy -n boot -m GTRCAT -p 7 -b 7 -N 20 > /dev/null
  raxmlHPC -f b -t RAxML_bestTree.best -z RAxML_bootstrap.boot -m GTRCAT -n bip > /dev/null
)
cp "$work/sim.phy.treefile" iqtree.treefile
cp "$work/sim.phy.contree" iqtree.contree
cp "$work/sim.phy.boottrees" iqtree.boottrees
cp "$work/fasttree.nwk" fasttree.nwk
cp "$work/sim.phy_phyml_tree.txt" phyml.nwk
cp "$work/RAxML_bipartitions.bip" raxml_bipartitions.nwk
cp "$work/RAxML_bipartitionsBranchLabels.bip" raxml_branchlabels.nwk
for f in iqtree.treefile iqtree.contree fasttree.nwk phyml.nwk raxml_bipartitions.nwk raxml_branchlabels.nwk; do
  /usr/bin/python3 reference.py describe "$f" "$f.ref"
done
/usr/bin/python3 reference.py splits iqtree.boottrees iqtree.boottrees.ref
/usr/bin/python3 reference.py patristic iqtree.treefile iqtree.treefile.patristic
