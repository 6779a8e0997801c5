#!/usr/bin/env python3
"""Writes ml_ambiguous.fasta: ml_alignment.fasta with about 8 % of its bases
replaced by two-base ambiguity codes that include the base (mostly R and Y,
a few M, K, W, S), one in a hundred by a three-base code (B, D, H, V) and
one in a hundred by N. Fixed seed, so the file is the same at every run."""
import os
import random

COMPATIBLE = {
    'a': ('R', 'M', 'W'), 'g': ('R', 'K', 'S'),
    'c': ('Y', 'M', 'S'), 't': ('Y', 'K', 'W'),
}
THREE = {'a': 'DHV', 'g': 'BDV', 'c': 'BHV', 't': 'BDH'}

here = os.path.dirname(os.path.abspath(__file__))
names, seqs = [], []
for line in open(os.path.join(here, 'ml_alignment.fasta')):
    line = line.strip()
    if line.startswith('>'):
        names.append(line[1:])
        seqs.append('')
    elif line:
        seqs[-1] += line

rng = random.Random(20261217)
out = []
for seq in seqs:
    chars = []
    for c in seq:
        u = rng.random()
        base = c.lower()
        if base in COMPATIBLE and u < 0.07:
            chars.append(COMPATIBLE[base][0])
        elif base in COMPATIBLE and u < 0.08:
            chars.append(rng.choice(COMPATIBLE[base][1:]))
        elif base in THREE and u < 0.09:
            chars.append(rng.choice(THREE[base]))
        elif u < 0.10:
            chars.append('N')
        else:
            chars.append(c)
    out.append(''.join(chars))

with open(os.path.join(here, 'ml_ambiguous.fasta'), 'w') as f:
    for n, s in zip(names, out):
        f.write('>%s\n' % n)
        for k in range(0, len(s), 60):
            f.write(s[k:k + 60] + '\n')
