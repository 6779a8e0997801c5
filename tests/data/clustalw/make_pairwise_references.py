#!/usr/bin/python3
"""A 30-sequence protein set with indels and clustalw 2.1's pairwise scores of
it, for the built-in aligner's pairwise stage (tests/alignment/ClustalPeerTest.cpp).
Sets without indels hide faults of the gapped paths of the pairwise alignment.

Writes, beside this script:
  protein_indel30.fa         the unaligned input (simulated with a fixed seed)
  protein_indel30.pairs.tsv  clustalw's "Aligned. Score" lines: i, j (0-based), score
  protein_indel30.peer.fa    clustalw's final alignment, rows in input order

Needs clustalw and python3 only (the simulation is make_peer_references.py's).
Run: /usr/bin/python3 tests/data/clustalw/make_pairwise_references.py
"""
import os
import re
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from make_peer_references import read_fasta, simulate  # noqa: E402

NAME, N, ROOT_LENGTH, MEAN_BRANCH, SEED = "protein_indel30", 30, 180, 0.12, 30


def main():
    seqs = simulate("protein", N, ROOT_LENGTH, MEAN_BRANCH, SEED)
    names = ["s%02d" % i for i in range(N)]
    fa = os.path.join(HERE, NAME + ".fa")
    with open(fa, "w") as f:
        for nm, s in zip(names, seqs):
            f.write(">%s\n%s\n" % (nm, s))
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "out.fa")
        log = subprocess.run(["clustalw", "-INFILE=" + fa, "-TYPE=PROTEIN", "-ALIGN", "-OUTPUT=FASTA",
                              "-OUTFILE=" + out, "-NEWTREE=" + os.path.join(tmp, "out.dnd"), "-OUTORDER=INPUT"],
                             check=True, capture_output=True, text=True).stdout
        _, aligned = read_fasta(out)
    with open(os.path.join(HERE, NAME + ".peer.fa"), "w") as f:
        for nm, s in zip(names, aligned):
            f.write(">%s\n%s\n" % (nm, s))
    pairs = re.findall(r"Sequences \((\d+):(\d+)\) Aligned\. Score:\s+(\d+)", log)
    with open(os.path.join(HERE, NAME + ".pairs.tsv"), "w") as f:
        f.write("# clustalw 2.1 pairwise scores (percent identity): i\tj\tscore\n")
        for i, j, score in pairs:
            f.write("%d\t%d\t%s\n" % (int(i) - 1, int(j) - 1, score))
    gapped = sum(1 for s in aligned if "-" in s)
    print(NAME, "pairs", len(pairs), "rows with gaps", gapped, "columns", len(aligned[0]))


if __name__ == "__main__":
    main()
