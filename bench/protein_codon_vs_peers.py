#!/usr/bin/python3
"""Amino-acid and codon distances here against PHYLIP protdist and PAML yn00,
on the same simulated alignments of 300 sequences: proteins of 1,000 sites
(JTT, the alignment of tests/data/distance/make_protdist_expected.py --bench)
and coding sequences of 1,000 codons, 3,000 sites (the alignment of
tests/data/distance/make_codon_references.py --bench). Times protdist (JTT) and
yn00 (whose run also does its other methods for every pair), runs bench_protein_codon_dist
on the same files, and prints the times and the ratios:
    cmake --build build --target bench_protein_codon_dist
    /usr/bin/python3 bench/protein_codon_vs_peers.py [--bench build/bench/bench_protein_codon_dist]
"""
import argparse
import json
import os
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, '..', 'tests', 'data', 'distance')
TAXA, SITES, CODONS = 300, 1000, 1000


def read_fasta(path):
    seqs, cur = [], []
    for line in open(path):
        line = line.strip()
        if line.startswith('>'):
            if cur:
                seqs.append(''.join(cur))
            cur = []
        elif line:
            cur.append(line)
    if cur:
        seqs.append(''.join(cur))
    return seqs


def timed(run):
    start = time.perf_counter()
    run()
    return time.perf_counter() - start


def protdist_seconds(seqs, work):
    with open(os.path.join(work, 'infile'), 'w') as f:
        f.write('%d %d\n' % (len(seqs), len(seqs[0])))
        for i, s in enumerate(seqs):
            f.write('%-10s%s\n' % ('s%d' % (i + 1), s))
    return timed(lambda: subprocess.run(['/usr/lib/phylip/bin/protdist'], input='Y\n', cwd=work, text=True,
                                        check=True, capture_output=True))


def yn00_seconds(seqs, work):
    with open(os.path.join(work, 'seq.phy'), 'w') as f:
        f.write('%d %d\n' % (len(seqs), len(seqs[0])))
        for i, s in enumerate(seqs):
            f.write('s%-9d %s\n' % (i + 1, s))
    with open(os.path.join(work, 'yn00.ctl'), 'w') as f:
        f.write('seqfile = seq.phy\noutfile = out.txt\nverbose = 0\nicode = 0\nweighting = 0\n'
                'commonf3x4 = 0\nndata = 1\n')
    return timed(lambda: subprocess.run(['yn00', 'yn00.ctl'], cwd=work, check=True, stdout=subprocess.DEVNULL))


def ours_seconds(bench, env):
    out = subprocess.run([bench, '--benchmark_format=json', '--benchmark_repetitions=1'], env=env, check=True,
                         capture_output=True, text=True).stdout
    times = {}
    for run in json.loads(out)['benchmarks']:
        scale = {'ns': 1e-9, 'us': 1e-6, 'ms': 1e-3, 's': 1.0}[run['time_unit']]
        times[run['name']] = run['real_time'] * scale
    return times


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--bench', default=os.path.join(HERE, '..', 'build', 'bench', 'bench_protein_codon_dist'))
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as work:
        amino = os.path.join(work, 'amino.fasta')
        codon = os.path.join(work, 'codon.fasta')
        subprocess.run([sys.executable, os.path.join(DATA, 'make_protdist_expected.py'), '--bench', str(TAXA),
                        str(SITES), amino], check=True)
        subprocess.run([sys.executable, os.path.join(DATA, 'make_codon_references.py'), '--bench', str(TAXA),
                        str(CODONS), codon], check=True)
        os.mkdir(os.path.join(work, 'p'))
        os.mkdir(os.path.join(work, 'y'))
        peer_amino = protdist_seconds(read_fasta(amino), os.path.join(work, 'p'))
        peer_codon = yn00_seconds(read_fasta(codon), os.path.join(work, 'y'))
        env = dict(os.environ, VEXA_AMINO_FASTA=amino, VEXA_CODON_FASTA=codon)
        ours = ours_seconds(args.bench, env)
    print('%d proteins x %d sites, JTT:' % (TAXA, SITES))
    print('  protdist  %8.2f s' % peer_amino)
    for name, t in sorted(ours.items()):
        if name.startswith('BM_Jtt'):
            print('  %-40s %8.3f s   protdist/ours = %.1f' % (name, t, peer_amino / t))
    print('%d coding sequences x %d codons, Nei-Gojobori dS and dN:' % (TAXA, CODONS))
    print('  yn00      %8.2f s (also YN00 and LWL85/LPB93 for every pair)' % peer_codon)
    for name, t in sorted(ours.items()):
        if name.startswith('BM_NeiGojobori'):
            print('  %-40s %8.3f s   yn00/ours = %.1f' % (name, t, peer_codon / t))


if __name__ == '__main__':
    main()
