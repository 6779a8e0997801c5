#!/usr/bin/python3
# Writes rna_set.fa: nine RNA sequences evolved from one random root along a
# small tree with substitutions and short insertions and deletions, so that
# an aligner has gaps to place. Seeded: every run writes the same file.
import random

rng = random.Random(112)


def mutate(seq, substitutions, indels):
    s = list(seq)
    for _ in range(substitutions):
        s[rng.randrange(len(s))] = rng.choice("ACGU")
    for _ in range(indels):
        i = rng.randrange(len(s))
        if rng.random() < 0.5:
            del s[i:i + rng.randint(1, 4)]
        else:
            s[i:i] = [rng.choice("ACGU") for _ in range(rng.randint(1, 4))]
    return "".join(s)


root = "".join(rng.choice("ACGU") for _ in range(120))
a, b = mutate(root, 15, 3), mutate(root, 15, 3)
seqs = {}
for name, parent in (("a", a), ("b", b)):
    for j in range(1, 4):
        seqs[f"{name}{j}"] = mutate(parent, 12, 2)
seqs["c1"] = mutate(root, 25, 4)
seqs["c2"] = mutate(root, 25, 4)
seqs["c3"] = mutate(seqs["c1"], 10, 2)
with open("rna_set.fa", "w") as out:
    for name, seq in seqs.items():
        out.write(f">{name}\n{seq}\n")
