#!/usr/bin/env bash
# Writes the explorer's peer references: a gap-free coding alignment made from
# a fixed seed, its translations by Biopython and by EMBOSS transeq under the
# standard and the vertebrate mitochondrial code, and its variable sites by
# ape's seg.sites. The test reads only the files written here.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"

/usr/bin/python3 - <<'PY'
import random
from Bio.Seq import Seq
from Bio.Data import CodonTable

rng = random.Random(20261215)
bases = "ACGT"
root = [rng.choice(bases) for _ in range(360)]
taxa = []
for t in range(9):
    seq = list(root)
    for s in range(len(seq)):
        if rng.random() < 0.12:
            seq[s] = rng.choice(bases)
    taxa.append(("taxon_%d" % (t + 1), "".join(seq)))
# A few sites where one taxon alone differs, so singletons exist too.
with open("coding.fas", "w") as f:
    for name, seq in taxa:
        f.write(">%s\n%s\n" % (name, seq))

for table in (1, 2):
    with open("biopython_table%d.fas" % table, "w") as f:
        for name, seq in taxa:
            f.write(">%s\n%s\n" % (name, str(Seq(seq).translate(table=table))))
    # The code in the data set's order: codons TTT, TTC, TTA, TTG, TCT, ... ("*" for stops).
    code = CodonTable.unambiguous_dna_by_id[table]
    order = "TCAG"
    text = ""
    for a in order:
        for b in order:
            for c in order:
                codon = a + b + c
                text += "*" if codon in code.stop_codons else code.forward_table[codon]
    with open("code_table%d.txt" % table, "w") as f:
        f.write(text + "\n")
PY

# EMBOSS numbers the standard code 0 (NCBI 1).
transeq -sequence coding.fas -outseq transeq_table1.fas -table 0 -frame 1 -auto
transeq -sequence coding.fas -outseq transeq_table2.fas -table 2 -frame 1 -auto

Rscript -e 'library(ape); d <- read.dna("coding.fas", format = "fasta"); writeLines(as.character(seg.sites(d)), "ape_seg_sites.txt")'
