#!/usr/bin/python3
"""Writes coding sequences and their translations under several NCBI genetic
codes, translated by Biopython (python3-biopython), for the data-set
translation tests. Each code gets one "code" line with its 64 letters in TCAG
codon order ("*" for stop) in translation_codes_expected.txt, and one line per
taxon in translations_expected.txt: code, name, DNA, protein.

Run from this folder: /usr/bin/python3 make_translations.py
"""
import itertools
import random

from Bio.Data import CodonTable
from Bio.Seq import Seq

TABLES = [1, 2, 4, 5, 11, 12]
TAXA = 5
CODONS = 40
BASES = "TCAG"

rng = random.Random(20261215)
codes = ["# NCBI code\t64 letters in TCAG order; written by make_translations.py from Biopython"]
lines = ["# NCBI code\ttaxon\tDNA\tprotein; written by make_translations.py from Biopython"]
for table_id in TABLES:
    table = CodonTable.unambiguous_dna_by_id[table_id]
    letters = "".join(
        "*" if codon in table.stop_codons else table.forward_table[codon]
        for codon in ("".join(c) for c in itertools.product(BASES, repeat=3)))
    codes.append(f"{table_id}\t{letters}")
    for t in range(TAXA):
        dna = "".join(rng.choice("ACGT") for _ in range(3 * CODONS))
        protein = str(Seq(dna).translate(table=table_id))
        lines.append(f"{table_id}\tt{t}\t{dna}\t{protein}")
with open("translation_codes_expected.txt", "w") as out:
    out.write("\n".join(codes) + "\n")
with open("translations_expected.txt", "w") as out:
    out.write("\n".join(lines) + "\n")
