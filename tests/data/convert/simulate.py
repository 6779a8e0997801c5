"""Writes source.fasta: a simulated DNA alignment (12 taxa, 150 sites, some
gaps) from a fixed seed. Run with /usr/bin/python3 simulate.py"""
import random

random.seed(20261215)
SITES = 150
root = [random.choice("ACGT") for _ in range(SITES)]
with open("source.fasta", "w") as out:
    for t in range(12):
        seq = list(root)
        for k in range(SITES):
            r = random.random()
            if r < 0.12:
                seq[k] = random.choice("ACGT")
            elif r < 0.16:
                seq[k] = "-"
        out.write(">taxon_%02d\n" % (t + 1))
        text = "".join(seq)
        for i in range(0, SITES, 60):
            out.write(text[i:i + 60] + "\n")
