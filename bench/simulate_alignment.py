"""Writes a simulated DNA alignment, in FASTA or (for a name ending in .vexa)
in the program's own format, which opens as sequence data: TAXA of SITES sites evolved
down a random binary tree from a fixed seed, with a few gaps, for trying long
tasks on user-sized data (500 x 20,000 by default).
Run: /usr/bin/python3 bench/simulate_alignment.py OUT.fas [TAXA SITES SEED]"""
import random
import sys

out_name = sys.argv[1]
taxa = int(sys.argv[2]) if len(sys.argv) > 2 else 500
sites = int(sys.argv[3]) if len(sys.argv) > 3 else 20000
rng = random.Random(int(sys.argv[4]) if len(sys.argv) > 4 else 2026)
bases = "ACGT"


def mutate(seq, rate):
    seq = bytearray(seq)
    for k in rng.sample(range(sites), int(sites * rate)):
        seq[k] = ord(rng.choice(bases))
    return bytes(seq)


# Each step splits a random leaf in two, each child a little changed.
leaves = ["".join(rng.choice(bases) for _ in range(sites)).encode()]
while len(leaves) < taxa:
    parent = leaves.pop(rng.randrange(len(leaves)))
    leaves += [mutate(parent, rng.uniform(0.002, 0.02)) for _ in range(2)]
native = out_name.endswith(".vexa")
with open(out_name, "w") as out:
    if native:
        out.write("#vexa\n!Title Simulated %d x %d;\n!Format DataType=DNA indel=-;\n" % (taxa, sites))
    for t, seq in enumerate(leaves):
        row = bytearray(mutate(seq, 0.01))
        for k in rng.sample(range(sites), sites // 200):
            row[k] = ord("-")
        out.write(("#" if native else ">") + "taxon_%03d\n" % (t + 1))
        for i in range(0, sites, 80):
            out.write(row[i:i + 80].decode() + "\n")
