#!/usr/bin/python3
"""Simulated protein and DNA sets with indels, aligned by Debian's clustalw 2.1,
as references for the built-in aligner's tests (tests/alignment/ClustalPeerTest.cpp).

For every set <name> this writes, beside this script:
  <name>.fa            the unaligned input (made here with a fixed seed)
  <name>.peer.fa       clustalw's alignment, rows in input order
  <name>.pairs.tsv     clustalw's pairwise scores: i, j (0-based), percent score
  <name>.splits.tsv    the splits of clustalw's guide tree as read by dendropy
                       (one line a split: the 0/1 membership string in input order)
  <name>.sp.tsv        the sum-of-pairs score of clustalw's alignment (see sp_score)
The options are clustalw's defaults, which are also the built-in aligner's.

Run: /usr/bin/python3 tests/data/clustalw/make_peer_references.py
"""
import math
import os
import random
import re
import subprocess
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
PROTEIN = "ACDEFGHIKLMNPQRSTVWY"
PROTEIN_FREQ = [7.4, 1.9, 5.4, 6.0, 4.1, 7.5, 2.4, 5.0, 6.0, 9.9, 2.2, 4.4, 4.5, 3.9, 5.2, 4.7, 7.2, 7.3, 1.3, 3.2]
DNA = "ACGT"

# name, alphabet, sequences, root length, mean branch length, seed
SETS = [
    ("protein_small", "protein", 6, 90, 0.10, 11),
    ("protein_medium", "protein", 24, 260, 0.08, 12),
    ("dna_small", "dna", 6, 160, 0.06, 13),
    ("dna_medium", "dna", 24, 420, 0.05, 14),
]


def draw(rng, kind):
    if kind == "dna":
        return rng.choice(DNA)
    return rng.choices(PROTEIN, weights=PROTEIN_FREQ)[0]


def evolve(rng, seq, length, kind):
    """Substitutions (a site changes with probability 1 - exp(-length)) and
    indels (about 0.08 per site and unit of length, lengths 1..6)."""
    out = [draw(rng, kind) if rng.random() < 1 - math.exp(-length) else c for c in seq]
    events = sum(1 for _ in range(len(out)) if rng.random() < 0.08 * length)
    for _ in range(events):
        k = min(6, 1 + int(rng.expovariate(0.6)))
        pos = rng.randrange(len(out) + 1)
        if rng.random() < 0.5:
            out[pos:pos] = [draw(rng, kind) for _ in range(k)]
        elif len(out) > k + 10:
            del out[pos:pos + k]
    return out


def simulate(kind, n, root_length, mean_branch, seed):
    rng = random.Random(seed)
    root = [draw(rng, kind) for _ in range(root_length)]
    # A random binary tree grown by splitting random leaves.
    leaves = [root]
    while len(leaves) < n:
        parent = leaves.pop(rng.randrange(len(leaves)))
        for _ in range(2):
            leaves.append(evolve(rng, parent, rng.uniform(0.3, 1.7) * mean_branch, kind))
    return ["".join(s) for s in leaves]


def sp_score(rows, kind):
    """Sum over all pairs of rows and columns: the substitution score of two
    residues (BLOSUM62 for protein; +5/-4 for DNA), -4 for a residue against a
    gap, 0 for two gaps."""
    from Bio.Align import substitution_matrices

    blosum = substitution_matrices.load("BLOSUM62")
    total = 0
    for i in range(len(rows)):
        for j in range(i + 1, len(rows)):
            for a, b in zip(rows[i], rows[j]):
                if a == "-" and b == "-":
                    continue
                if a == "-" or b == "-":
                    total -= 4
                elif kind == "dna":
                    total += 5 if a == b else -4
                else:
                    total += int(blosum[a][b])
    return total


def write_fasta(path, names, seqs):
    with open(path, "w") as f:
        for nm, s in zip(names, seqs):
            f.write(">%s\n%s\n" % (nm, s))


def read_fasta(path):
    names, rows = [], []
    for line in open(path):
        line = line.strip()
        if line.startswith(">"):
            names.append(line[1:])
            rows.append("")
        elif line:
            rows[-1] += line
    return names, rows


def main():
    import dendropy

    for name, kind, n, length, branch, seed in SETS:
        seqs = simulate(kind, n, length, branch, seed)
        names = ["s%02d" % i for i in range(n)]
        fa = os.path.join(HERE, name + ".fa")
        write_fasta(fa, names, seqs)
        with tempfile.TemporaryDirectory() as tmp:
            out = os.path.join(tmp, "out.fa")
            dnd = os.path.join(tmp, "out.dnd")
            log = subprocess.run(["clustalw", "-INFILE=" + fa, "-TYPE=" + ("DNA" if kind == "dna" else "PROTEIN"),
                                  "-ALIGN", "-OUTPUT=FASTA", "-OUTFILE=" + out, "-NEWTREE=" + dnd,
                                  "-OUTORDER=INPUT"], check=True, capture_output=True, text=True).stdout
            _, aligned = read_fasta(out)
            write_fasta(os.path.join(HERE, name + ".peer.fa"), names, aligned)
            with open(os.path.join(HERE, name + ".pairs.tsv"), "w") as f:
                f.write("# clustalw 2.1 pairwise scores (percent identity): i\tj\tscore\n")
                for m in re.finditer(r"Sequences \((\d+):(\d+)\) Aligned\. Score:\s+(\d+)", log):
                    f.write("%d\t%d\t%s\n" % (int(m.group(1)) - 1, int(m.group(2)) - 1, m.group(3)))
            taxa = dendropy.TaxonNamespace(names)
            tree = dendropy.Tree.get(path=dnd, schema="newick", taxon_namespace=taxa)
            tree.encode_bipartitions()
            splits = set()
            for b in tree.bipartition_encoding:
                members = [(b.split_bitmask >> k) & 1 for k in range(n)]
                if members[0]:
                    members = [1 - x for x in members]
                if 1 < sum(members) < n - 1:
                    splits.add("".join(map(str, members)))
            with open(os.path.join(HERE, name + ".splits.tsv"), "w") as f:
                f.write("# the non-trivial splits of clustalw's guide tree (dendropy), side without s00\n")
                for s in sorted(splits):
                    f.write(s + "\n")
        with open(os.path.join(HERE, name + ".sp.tsv"), "w") as f:
            f.write("# sum-of-pairs score of clustalw's alignment (BLOSUM62 or +5/-4, gap -4)\n")
            f.write("%d\n" % sp_score(aligned, kind))
        print(name, "sequences", n, "clustalw columns", len(aligned[0]), "SP", sp_score(aligned, kind))


if __name__ == "__main__":
    main()
