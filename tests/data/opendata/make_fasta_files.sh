#!/usr/bin/env bash
# Re-makes the FASTA files of this folder: the simulated DNA and protein
# alignments of ../nexus (dna.fasta, protein.fasta) written out again by
# independent programs. Needs emboss, r-cran-ape, python3-dendropy and
# python3-biopython. The tests read expected.tsv and compare every name and
# sequence of each file, opened as data, with the source alignment.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
src=../nexus
for kind in dna protein; do
  seqret -sequence $src/$kind.fasta -osformat fasta -outseq emboss_$kind.fas -auto
done
/usr/bin/python3 - <<'PY'
import dendropy
from Bio import SeqIO
for kind in ("dna", "protein"):
    SeqIO.write(SeqIO.parse(f"../nexus/{kind}.fasta", "fasta"), f"biopython_{kind}.fasta", "fasta")
dendropy.DnaCharacterMatrix.get(path="../nexus/dna.fasta", schema="fasta").write(
    path="dendropy_dna.fasta", schema="fasta")
dendropy.ProteinCharacterMatrix.get(path="../nexus/protein.fasta", schema="fasta").write(
    path="dendropy_protein.fasta", schema="fasta")
PY
Rscript -e 'library(ape);
  write.dna(read.dna("../nexus/dna.fasta", format = "fasta"), "ape_dna.fas", format = "fasta", nbcol = -1, colsep = "");
  write.FASTA(read.FASTA("../nexus/protein.fasta", type = "AA"), "ape_protein.fas")'
cat > expected.tsv <<'TSV'
# data file, the alignment it must equal, data type (dna or protein)
emboss_dna.fas	../nexus/dna.fasta	dna
emboss_protein.fas	../nexus/protein.fasta	protein
biopython_dna.fasta	../nexus/dna.fasta	dna
biopython_protein.fasta	../nexus/protein.fasta	protein
dendropy_dna.fasta	../nexus/dna.fasta	dna
dendropy_protein.fasta	../nexus/protein.fasta	protein
ape_dna.fas	../nexus/dna.fasta	dna
ape_protein.fas	../nexus/protein.fasta	protein
../nexus/clustalw_dna.nex	../nexus/dna.fasta	dna
../nexus/clustalw_protein.nex	../nexus/protein.fasta	protein
../nexus/emboss_dna.nex	../nexus/dna.fasta	dna
../nexus/emboss_protein.nex	../nexus/protein.fasta	protein
../nexus/ape_dna_sequential.nex	../nexus/dna.fasta	dna
../nexus/ape_dna_interleaved.nex	../nexus/dna.fasta	dna
../nexus/ape_protein_interleaved.nex	../nexus/protein.fasta	protein
../nexus/dendropy_taxa_characters_trees.nex	../nexus/dna.fasta	dna
../nexus/dendropy_simple.nex	../nexus/dna.fasta	dna
../nexus/dendropy_protein.nex	../nexus/protein.fasta	protein
../nexus/biopython_dna_sequential.nex	../nexus/dna.fasta	dna
../nexus/biopython_dna_interleaved.nex	../nexus/dna.fasta	dna
../nexus/biopython_protein_sequential.nex	../nexus/protein.fasta	protein
../nexus/biopython_protein_interleaved.nex	../nexus/protein.fasta	protein
TSV
