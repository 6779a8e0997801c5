"""Writes folder/: three simulated DNA alignments (fixed seed) whose taxa
differ: some are missing from a file, and each file lists its taxa in its
own order. Run with /usr/bin/python3 make_folder.py"""
import os
import random

random.seed(7)
os.makedirs("folder", exist_ok=True)
taxa = ["t%02d" % i for i in range(1, 11)]
plan = [("a_first.fas", 60, taxa[:8]), ("b_second.fasta", 45, taxa[2:]), ("c_third.fas", 30, taxa[::2] + [taxa[1]])]
for name, sites, present in plan:
    root = [random.choice("ACGT") for _ in range(sites)]
    order = list(present)
    random.shuffle(order)
    with open(os.path.join("folder", name), "w") as out:
        for taxon in order:
            seq = [random.choice("ACGT-") if random.random() < 0.1 else c for c in root]
            out.write(">%s\n%s\n" % (taxon, "".join(seq)))
