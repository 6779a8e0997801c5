#!/usr/bin/python3
"""Simulates protein alignments under the JTT model along random trees and
writes PHYLIP protdist's JTT, PAM (Dayhoff) and Kimura distance matrices
beside them. Run: /usr/bin/python3 tests/data/distance/make_protdist_expected.py
 - amino_simulated.fasta (10 taxa, 400 sites) and protdist_{jtt,pam,kimura}.csv
 - with --bench N SITES OUT: writes only the alignment OUT (for bench/)."""
import os
import subprocess
import sys
import tempfile
import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_amino_model_tables import model_table  # noqa: E402

ORDER = 'ARNDCQEGHILKMFPSTWYV'


def jtt_transition(t):
    w, V = model_table('Jtt')
    pi = V[0]
    # P(t)_ab = sum_k V[k][a] V[k][b] e^(l_k t) / pi_a
    P = (V.T * np.exp(w * t)) @ V / pi[:, None]
    P = np.clip(P, 0, None)
    return pi, P / P.sum(axis=1, keepdims=True)


def simulate(n, sites, seed):
    rng = np.random.default_rng(seed)
    pi, _ = jtt_transition(1.0)
    root = rng.choice(20, size=sites, p=pi)
    seqs = [root]
    cache = {}
    while len(seqs) < n:
        parent = seqs[rng.integers(len(seqs))]
        t = round(float(rng.uniform(5, 40)), 0)  # PAM units
        if t not in cache:
            cache[t] = jtt_transition(t)[1]
        P = cache[t]
        u = rng.random(sites)
        child = (np.cumsum(P[parent], axis=1) < u[:, None]).sum(axis=1)
        seqs.append(np.minimum(child, 19))
    return [''.join(ORDER[x] for x in s) for s in seqs]


def write_fasta(path, seqs):
    with open(path, 'w') as f:
        for i, s in enumerate(seqs):
            f.write('>s%d\n%s\n' % (i + 1, s))


def protdist(seqs, keys):
    with tempfile.TemporaryDirectory() as d:
        with open(os.path.join(d, 'infile'), 'w') as f:
            f.write('%d %d\n' % (len(seqs), len(seqs[0])))
            for i, s in enumerate(seqs):
                f.write('%-10s%s\n' % ('s%d' % (i + 1), s))
        subprocess.run(['/usr/lib/phylip/bin/protdist'], input=''.join(k + '\n' for k in keys) + 'Y\n', cwd=d, text=True,
                       check=True, capture_output=True)
        toks = open(os.path.join(d, 'outfile')).read().split()
    n = int(toks[0])
    rows, k = [], 1
    for _ in range(n):
        k += 1  # name
        rows.append([float(x) for x in toks[k:k + n]])
        k += n
    return rows


def main():
    if len(sys.argv) > 1 and sys.argv[1] == '--bench':
        write_fasta(sys.argv[4], simulate(int(sys.argv[2]), int(sys.argv[3]), 7))
        return
    here = os.path.dirname(os.path.abspath(__file__))
    seqs = simulate(10, 400, 20)
    write_fasta(os.path.join(here, 'amino_simulated.fasta'), seqs)
    # protdist's model menu cycles JTT -> PMB -> PAM -> Kimura.
    for name, keys in (('jtt', []), ('pam', ['P', 'P']), ('kimura', ['P', 'P', 'P'])):
        rows = protdist(seqs, keys)
        with open(os.path.join(here, 'protdist_%s.csv' % name), 'w') as f:
            f.write('protdist %s distances, one matrix row a line\n' % name)
            for r in rows:
                f.write(','.join('%.6f' % x for x in r) + '\n')


if __name__ == '__main__':
    main()
