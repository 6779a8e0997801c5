#!/usr/bin/env python3
"""fasta_to_phylip.py IN.fasta OUT.phy: an aligned FASTA file as relaxed
sequential PHYLIP (names padded to ten characters), the form phyml reads."""
import sys

names, seqs = [], []
for line in open(sys.argv[1]):
    line = line.strip()
    if line.startswith('>'):
        names.append(line[1:]); seqs.append('')
    elif line:
        seqs[-1] += line
with open(sys.argv[2], 'w') as f:
    f.write('%d %d\n' % (len(names), len(seqs[0])))
    for n, s in zip(names, seqs):
        f.write('%-10s %s\n' % (n, s))
