#!/usr/bin/python3
"""Writes the inputs of make_expected.sh from a fixed seed: nucleotide texts
to translate, IUPAC texts to reverse-complement and FASTA files of the
shapes pasted from other programs."""
import itertools
import random

rng = random.Random(4242)
codons = "".join("".join(c) for c in itertools.product("TCAG", repeat=3))

with open("translation_input.fasta", "w") as out:
    out.write(">all_codons\n" + codons + "\n")
    out.write(">all_codons_rna_lower\n" + codons.lower().replace("t", "u") + "\n")
    for k in range(4):
        text = "".join(rng.choice("ACGT") for _ in range(3 * rng.randint(20, 120)))
        out.write(f">random{k}\n{text}\n")

with open("revcomp_input.fasta", "w") as out:
    out.write(">iupac\nACGTRYKMBVDHSWN\n")
    out.write(">iupac_lower\nacgtrykmbvdhswn\n")
    out.write(">rna\nACGUUGCA\n")
    for k in range(4):
        text = "".join(rng.choice("ACGTN") for _ in range(rng.randint(50, 400)))
        out.write(f">random{k}\n{text}\n")

with open("fasta_wrapped.fasta", "w") as out:
    for k in range(6):
        text = "".join(rng.choice("ACGT-") for _ in range(rng.randint(30, 300)))
        out.write(f">seq{k} sample {k} from site {rng.randint(1, 99)}\n")
        for i in range(0, len(text), 60):
            out.write(text[i:i + 60] + "\n")

with open("fasta_messy.fasta", "w") as out:
    out.write("; a comment line before the first record\n\n")
    out.write(">  padded name  \n  acgt acgt\n\nACGT\t\n")
    out.write(">empty record\n\n")
    out.write(">lower\nacgtnnacgt\nrykm\n")
    out.write(">gapped\n--ACGT--\n-A-C-\n")
