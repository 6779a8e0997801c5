#!/usr/bin/python3
"""Sets whose sequences differ by known insertions and deletions, aligned by
Debian's clustalw 2.1 with its defaults, as references for the built-in
aligner's multiple stage (tests/alignment/ClustalPeerTest.cpp).

Each set is grown on a random tree (substitutions only, the simulation of
make_peer_references.py), then every sequence gets its own deletions and
insertions (lengths 1 to 8, at random places), so the profile stage has to
place gaps in every row. Writes, beside this script, for every set <name>:
  <name>.fa        the unaligned input (fixed seeds)
  <name>.peer.fa   clustalw's alignment, rows in input order
  <name>.distances.tsv  i, j and the pair's distance below the integer
                   scores: the sum of the two branch lengths of the guide
                   tree clustalw writes for the two sequences alone
  <name>.coinciding.peer.fa  clustalw's alignment under COINCIDING options,
                   where the built-in aligner's rules and clustalw's agree:
                   protein with the identity matrix in both stages (so no
                   matrix of a series is chosen by the groups' identity); DNA
                   with the (1,6) matrix in both stages and transitions
                   scored as mismatches (so the transition weight, which
                   clustalw leaves out of its pairwise stage, changes no
                   score, and the gap penalties truncate to the same integers in single
                   and double precision)

Run: /usr/bin/python3 tests/data/clustalw/make_indel_references.py
"""
import os
import random
import re
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from make_peer_references import draw, read_fasta, write_fasta  # noqa: E402

# name, kind, sequences, root length, mean branch length, deletions, insertions, seed
SETS = [
    ("protein_indels", "protein", 30, 600, 0.10, 3, 1, 41),
    ("protein_deletions", "protein", 30, 600, 0.10, 3, 0, 42),
    ("dna_indels", "dna", 20, 700, 0.06, 3, 1, 43),
]


# Options of both programs under which their rules agree (see above).
COINCIDING = {
    "protein": ["-MATRIX=ID", "-PWMATRIX=ID"],
    "dna": ["-DNAMATRIX=CLUSTALW", "-PWDNAMATRIX=CLUSTALW", "-TRANSWEIGHT=0"],
}


def align(kind, fa, out, tmp, options):
    subprocess.run(["clustalw", "-INFILE=" + fa, "-TYPE=" + ("DNA" if kind == "dna" else "PROTEIN"),
                    "-ALIGN", "-OUTPUT=FASTA", "-OUTFILE=" + out, "-NEWTREE=" + os.path.join(tmp, "out.dnd"),
                    "-OUTORDER=INPUT"] + options, check=True, capture_output=True, text=True)
    return read_fasta(out)[1]


def substitutions(rng, seq, length, kind):
    import math
    return [draw(rng, kind) if rng.random() < 1 - math.exp(-length) else c for c in seq]


def grow(rng, kind, n, root_length, mean_branch):
    leaves = [[draw(rng, kind) for _ in range(root_length)]]
    while len(leaves) < n:
        parent = leaves.pop(rng.randrange(len(leaves)))
        for _ in range(2):
            leaves.append(substitutions(rng, parent, rng.uniform(0.3, 1.7) * mean_branch, kind))
    return leaves


def indels(rng, seq, kind, deletions, insertions):
    out = list(seq)
    for _ in range(deletions):
        k = rng.randint(1, 8)
        pos = rng.randrange(len(out) - k)
        del out[pos:pos + k]
    for _ in range(insertions):
        k = rng.randint(1, 8)
        pos = rng.randrange(len(out) + 1)
        out[pos:pos] = [draw(rng, kind) for _ in range(k)]
    return "".join(out)


def pair_distances(kind, seqs, tmp):
    fa, dnd = os.path.join(tmp, "pair.fa"), os.path.join(tmp, "pair.dnd")
    rows = []
    for i in range(len(seqs)):
        for j in range(i + 1, len(seqs)):
            write_fasta(fa, ["a", "b"], [seqs[i], seqs[j]])
            subprocess.run(["clustalw", "-INFILE=" + fa, "-TYPE=" + ("DNA" if kind == "dna" else "PROTEIN"),
                            "-ALIGN", "-OUTFILE=" + os.path.join(tmp, "pair.aln"), "-NEWTREE=" + dnd],
                           check=True, capture_output=True, text=True)
            lengths = re.findall(r":(-?[0-9.]+)", open(dnd).read())
            rows.append("%d\t%d\t%.5f" % (i, j, sum(float(x) for x in lengths)))
    return rows


def main():
    for name, kind, n, length, branch, deletions, insertions, seed in SETS:
        rng = random.Random(seed)
        seqs = [indels(rng, s, kind, deletions, insertions) for s in grow(rng, kind, n, length, branch)]
        names = ["s%02d" % i for i in range(n)]
        fa = os.path.join(HERE, name + ".fa")
        write_fasta(fa, names, seqs)
        with tempfile.TemporaryDirectory() as tmp:
            out = os.path.join(tmp, "out.fa")
            aligned = align(kind, fa, out, tmp, [])
            coinciding = align(kind, fa, out, tmp, COINCIDING[kind])
            distances = pair_distances(kind, seqs, tmp)
        with open(os.path.join(HERE, name + ".distances.tsv"), "w") as f:
            f.write("# i\tj\tdistance (clustalw 2.1, two-sequence guide tree)\n")
            f.write("\n".join(distances) + "\n")
        write_fasta(os.path.join(HERE, name + ".peer.fa"), names, aligned)
        write_fasta(os.path.join(HERE, name + ".coinciding.peer.fa"), names, coinciding)
        print(name, "sequences", n, "clustalw columns", len(aligned[0]))


if __name__ == "__main__":
    main()
