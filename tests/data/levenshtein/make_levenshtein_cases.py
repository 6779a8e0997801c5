#!/usr/bin/python3
# Writes levenshtein_cases.tsv: pairs of names and their edit distance as the
# python3-levenshtein module computes it (apt-get install python3-levenshtein).
# Run from this folder: /usr/bin/python3 make_levenshtein_cases.py
import random

import Levenshtein

random.seed(20261215)
alphabet = "ACGTacgt _-.0123456789éαβ"
pairs = [
    ("Homo sapiens", "Homo sapien"),
    ("Pan troglodytes", "Pan_troglodytes"),
    ("Mus musculus", "Rattus norvegicus"),
    ("Drosophila melanogaster", "drosophila melanogaster"),
]
for _ in range(60):
    a = "".join(random.choice(alphabet) for _ in range(random.randint(0, 24)))
    if random.random() < 0.5:
        # A near copy: a few edits of the first text.
        b = list(a)
        for _ in range(random.randint(1, 4)):
            op = random.choice("isd")
            pos = random.randint(0, len(b))
            if op == "i":
                b.insert(pos, random.choice(alphabet))
            elif b and pos < len(b):
                if op == "s":
                    b[pos] = random.choice(alphabet)
                else:
                    del b[pos]
        b = "".join(b)
    else:
        b = "".join(random.choice(alphabet) for _ in range(random.randint(0, 24)))
    pairs.append((a, b))

with open("levenshtein_cases.tsv", "w", encoding="utf-8") as out:
    out.write("# text1\ttext2\tdistance (python3-levenshtein)\n")
    for a, b in pairs:
        out.write(f"{a}\t{b}\t{Levenshtein.distance(a, b)}\n")
