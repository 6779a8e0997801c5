#!/usr/bin/env bash
# NEXUS files whose header is not written in capitals, as several writers
# write it ("#nexus", "#Nexus"): dna.fasta and tree.nwk written by phangorn
# (write.phyDat, which writes with write.nexus.data) and by DendroPy, then
# the header line of each copy set in lower and in mixed case. Keywords of
# NEXUS are case-insensitive, so each must read as its capitalised original.
# Needs r-cran-phangorn and python3-dendropy.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
Rscript -e 'suppressMessages(library(phangorn));
  x <- read.phyDat("dna.fasta", format = "fasta", type = "DNA");
  write.phyDat(x, file = "phangorn_dna.tmp", format = "nexus")'
/usr/bin/python3 - <<'PY'
import dendropy
taxa = dendropy.TaxonNamespace()
data = dendropy.DataSet()
data.attach_taxon_namespace(taxa)
data.add_char_matrix(dendropy.DnaCharacterMatrix.get(path="dna.fasta", schema="fasta", taxon_namespace=taxa))
trees = dendropy.TreeList(taxon_namespace=taxa)
trees.append(dendropy.Tree.get(path="tree.nwk", schema="newick", taxon_namespace=taxa,
                               rooting="force-rooted", preserve_underscores=True))
data.add_tree_list(trees)
data.write(path="dendropy_dna.tmp", schema="nexus", simple=True)
PY
for writer in phangorn dendropy; do
  sed '1s/^#NEXUS/#nexus/' ${writer}_dna.tmp > ${writer}_lower_header.nex
  sed '1s/^#NEXUS/#Nexus/' ${writer}_dna.tmp > ${writer}_mixed_header.nex
  rm ${writer}_dna.tmp
done
# The date line phangorn writes would change at every run.
sed -i '/^\[Data written by write.nexus.data.R/d' phangorn_*_header.nex
