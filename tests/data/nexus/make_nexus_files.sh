#!/usr/bin/env bash
# Re-makes the NEXUS files of this folder: a simulated DNA and protein
# alignment and their tree (fixed seed), written by independent programs.
# Needs r-base-core, r-cran-ape, r-cran-phangorn, clustalw, emboss,
# python3-dendropy and python3-biopython. The tests read expected.tsv.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
Rscript simulate_and_write_ape.R
for kind in dna protein; do
  type=DNA; [ "$kind" = protein ] && type=PROTEIN
  clustalw -INFILE=$kind.fasta -CONVERT -OUTPUT=NEXUS -OUTFILE=clustalw_$kind.nex -TYPE=$type >/dev/null
  seqret -sequence $kind.fasta -osformat nexus -outseq emboss_$kind.nex -auto
done
/usr/bin/python3 write_python_peers.py
./write_header_case_files.sh
cat > expected.tsv <<'TSV'
# NEXUS file, FASTA its matrix must equal ("-": none), Newick its tree must equal ("-": none), rooting comment (R, U or -)
clustalw_dna.nex	dna.fasta	-	-
clustalw_protein.nex	protein.fasta	-	-
emboss_dna.nex	dna.fasta	-	-
emboss_protein.nex	protein.fasta	-	-
ape_dna_sequential.nex	dna.fasta	-	-
ape_dna_interleaved.nex	dna.fasta	-	-
ape_protein_interleaved.nex	protein.fasta	-	-
ape_tree_translate.nex	-	tree.nwk	R
ape_tree_plain.nex	-	tree.nwk	R
dendropy_taxa_characters_trees.nex	dna.fasta	tree.nwk	R
dendropy_simple.nex	dna.fasta	tree.nwk	R
dendropy_protein.nex	protein.fasta	-	-
biopython_dna_sequential.nex	dna.fasta	-	-
biopython_dna_interleaved.nex	dna.fasta	-	-
biopython_protein_sequential.nex	protein.fasta	-	-
biopython_protein_interleaved.nex	protein.fasta	-	-
biopython_tree.nex	-	tree.nwk	-
phangorn_lower_header.nex	dna.fasta	-	-
phangorn_mixed_header.nex	dna.fasta	-	-
dendropy_lower_header.nex	dna.fasta	tree.nwk	R
dendropy_mixed_header.nex	dna.fasta	tree.nwk	R
TSV
