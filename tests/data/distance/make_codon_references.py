#!/usr/bin/python3
"""Simulates protein-coding alignments under a codon model (standard code,
transition/transversion ratio kappa, nonsynonymous/synonymous ratio omega)
along random trees, and writes the synonymous and nonsynonymous
distances of every pair by PAML's yn00 (its NG86, LWL85 and LPB93 results) and
by Biopython's cal_dn_ds (NG86 and LWL85; its version here has no LPB93).
Run: /usr/bin/python3 tests/data/distance/make_codon_references.py
 - codon_simulated.fasta (8 taxa, 300 codons)
 - codon_references.csv: peer, method, i, j, dN, dS (i > j, 0-based)
 - with --bench N CODONS OUT: writes only the alignment OUT (for bench/)."""
import os
import re
import subprocess
import sys
import tempfile
import warnings

import numpy as np
from scipy.linalg import expm

HERE = os.path.dirname(os.path.abspath(__file__))
BASES = 'TCAG'
CODE = 'FFLLSSSSYY**CC*WLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG'
STOPS = [c for c in range(64) if CODE[c] == '*']


def neighbours(c):
    return [(c & ~(3 << s)) | (b << s) for s in (4, 2, 0) for b in range(4) if (c >> s) & 3 != b]


def special(c):
    """Whether a position of c is threefold or twofold by a transversion."""
    for s in (4, 2, 0):
        alts = [(c & ~(3 << s)) | (b << s) for b in range(4) if (c >> s) & 3 != b]
        syn = [a for a in alts if CODE[a] == CODE[c]]
        if len(syn) == 2:
            return True
        if len(syn) == 1 and ((syn[0] >> s) & 3) >> 1 != ((c >> s) & 3) >> 1:
            return True
    return False


# The programs differ in how a change to a stop codon enters the site counts,
# whether pathways through stop codons count, and how threefold positions and
# twofold positions whose synonymous change is a transversion are classed;
# among codons none of whose one-step neighbours is a stop codon and without
# such positions every rule gives the same numbers, so the alignments use only
# those (the engine's own rules for the rest are tested by hand).
SENSE = [c for c in range(64)
         if CODE[c] != '*' and not any(n in STOPS for n in neighbours(c)) and not special(c)]


def codon_text(c):
    return BASES[c >> 4] + BASES[(c >> 2) & 3] + BASES[c & 3]


def rate_matrix(kappa, omega):
    n = len(SENSE)
    Q = np.zeros((n, n))
    for a, x in enumerate(SENSE):
        for b, y in enumerate(SENSE):
            diff = [p for p in range(3) if (x >> (4 - 2 * p)) & 3 != (y >> (4 - 2 * p)) & 3]
            if len(diff) != 1:
                continue
            p = diff[0]
            bx, by = (x >> (4 - 2 * p)) & 3, (y >> (4 - 2 * p)) & 3
            r = kappa if (bx >> 1) == (by >> 1) else 1.0
            if CODE[x] != CODE[y]:
                r *= omega
            Q[a, b] = r / n
        Q[a, a] = -Q[a].sum()
    return Q / (-np.diag(Q).mean())


def simulate(n, codons, seed, kappa=3.0, omega=0.3):
    rng = np.random.default_rng(seed)
    Q = rate_matrix(kappa, omega)
    k = len(SENSE)
    seqs = {0: rng.integers(0, k, codons)}
    for v in range(1, 2 * n - 1):
        parent = int(rng.integers(0, v))
        P = expm(Q * rng.uniform(0.03, 0.25))
        P = np.clip(P, 0, None)
        P /= P.sum(axis=1, keepdims=True)
        cum = P.cumsum(axis=1)
        u = rng.random(codons)
        seqs[v] = np.minimum((cum[seqs[parent]] < u[:, None]).sum(axis=1), k - 1)
    leaves = list(range(n - 1, 2 * n - 1))
    return [''.join(codon_text(SENSE[c]) for c in seqs[v]) for v in leaves]


def write_fasta(path, seqs):
    with open(path, 'w') as f:
        for k, s in enumerate(seqs):
            f.write('>s%d\n%s\n' % (k + 1, s))


def run_yn00(seqs):
    """Pairs (i, j) -> {method: (dN, dS)} from yn00's output."""
    out = {}
    with tempfile.TemporaryDirectory() as tmp:
        with open(os.path.join(tmp, 'seq.phy'), 'w') as f:
            f.write('%d %d\n' % (len(seqs), len(seqs[0])))
            for k, s in enumerate(seqs):
                f.write('s%-9d %s\n' % (k + 1, s))
        with open(os.path.join(tmp, 'yn00.ctl'), 'w') as f:
            f.write('seqfile = seq.phy\noutfile = out.txt\nverbose = 0\nicode = 0\nweighting = 0\n'
                    'commonf3x4 = 0\nndata = 1\n')
        subprocess.run(['yn00', 'yn00.ctl'], cwd=tmp, check=True, stdout=subprocess.DEVNULL)
        text = open(os.path.join(tmp, 'out.txt')).read()
    # NG86: a lower triangle of "w (dN dS)" after the section heading.
    ng = text[text.index('Nei & Gojobori 1986'):text.index('(B) Yang & Nielsen')]
    rows = [l for l in ng.splitlines() if re.match(r'^s\d+\s', l)]
    for i, line in enumerate(rows):
        cells = re.findall(r'(-?\d+\.\d+)\s*\((-?\d+\.\d+)\s+(-?\d+\.\d+)\)', line)
        for j, (w, dn, ds) in enumerate(cells):
            out.setdefault((i, j), {})['NG86'] = (float(dn), float(ds))
    lwl = text[text.index('(C) LWL85'):]
    for block in re.split(r'\n(?=\d+ \(s\d+\) vs\. \d+ \(s\d+\))', lwl)[1:]:
        m = re.match(r'(\d+) \(s\d+\) vs\. (\d+)', block)
        i, j = int(m.group(1)) - 1, int(m.group(2)) - 1
        for method in ('LWL85', 'LPB93'):
            mm = re.search(method + r':\s+dS =\s*(-?[\d.naNinf]+)\s+dN =\s*(-?[\d.naNinf]+)', block)
            if mm:
                out.setdefault((i, j), {})[method] = (float(mm.group(2)), float(mm.group(1)))
    return out


def run_biopython(seqs):
    warnings.simplefilter('ignore')
    from Bio.codonalign.codonseq import CodonSeq, cal_dn_ds
    out = {}
    cs = [CodonSeq(s) for s in seqs]
    for i in range(1, len(seqs)):
        for j in range(i):
            for method in ('NG86', 'LWL85'):
                dn, ds = cal_dn_ds(cs[i], cs[j], method=method)
                out.setdefault((i, j), {})[method] = (dn, ds)
    return out


def main():
    print('%d codons' % len(SENSE))
    if len(sys.argv) == 5 and sys.argv[1] == '--bench':
        write_fasta(sys.argv[4], simulate(int(sys.argv[2]), int(sys.argv[3]), seed=7))
        return
    seqs = simulate(8, 300, seed=105)
    write_fasta(os.path.join(HERE, 'codon_simulated.fasta'), seqs)
    with open(os.path.join(HERE, 'codon_references.csv'), 'w') as f:
        f.write('peer,method,i,j,dN,dS\n')
        for peer, values in (('yn00', run_yn00(seqs)), ('biopython', run_biopython(seqs))):
            for (i, j), methods in sorted(values.items()):
                for method, (dn, ds) in sorted(methods.items()):
                    f.write('%s,%s,%d,%d,%.10g,%.10g\n' % (peer, method, i, j, dn, ds))


if __name__ == '__main__':
    main()
