#!/usr/bin/python3
"""Writes src/alignment/ClustalMatricesData.cpp, the stored score matrices of the
built-in aligner as lower triangles in the matrix residue order, and
tests/data/clustalw/gonnet_probes.tsv, the measurements the Gonnet tables come
from (read back by tests/alignment/ClustalPeerTest.cpp).

Sources: the published BLOSUM and PAM tables as shipped in Debian's emboss-data
(/usr/share/EMBOSS/data). The Gonnet matrices for 80, 120, 160, 250 and 350
PAM are shipped nowhere here, so they are measured from Debian's clustalw 2.1,
run as a black box: two sequences W^h x^h and W^h y^h are aligned on a given
two-leaf guide tree whose branch lengths fix the similarity (and so the matrix
of the series), and the printed profile score is 10 h (s'(W,W) + s'(x,y)) / 100
with s' the table value in tenths after the shift that makes it non-negative.
B, Z and X score 0 in these tables, so the shift is s'(B,B). The measured
Gonnet 250 equals the published GONNET1992 table.

Run: /usr/bin/python3 tests/data/clustalw/make_score_matrices.py
"""
import os
import re
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

EMBOSS = "/usr/share/EMBOSS/data"
ORDER = "ABCDEFGHIKLMNPQRSTVWXYZ"
NUC_ORDER = "ABCDGHKMNRSTUVWXY"
HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.abspath(os.path.join(HERE, "..", "..", ".."))
OUT = os.path.join(TOP, "src", "alignment", "ClustalMatricesData.cpp")
PROBES = os.path.join(HERE, "gonnet_probes.tsv")

# PAM distance: half of the guide tree's distance (similarity 100 - 200 x it)
# and the half length h of each probe sequence; the series takes Gonnet 250
# and 350 only for sequences shorter than 100.
GONNET_PROBES = {80: (0.10, 50), 120: (0.33, 50), 160: (0.40, 50), 250: (0.33, 30), 350: (0.40, 30)}


def read_emboss(name):
    rows = [l.split() for l in open(os.path.join(EMBOSS, name)) if l.strip() and not l.startswith("#")]
    header = rows[0]
    table = {r[0]: dict(zip(header, map(int, r[1:]))) for r in rows[1:]}
    return lambda a, b: table[a][b]


def probe_score(x, y, half, h):
    with tempfile.TemporaryDirectory() as tmp:
        fa, dnd = os.path.join(tmp, "p.fa"), os.path.join(tmp, "p.dnd")
        with open(fa, "w") as f:
            f.write(">s0\n%s\n>s1\n%s\n" % ("W" * h + x * h, "W" * h + y * h))
        with open(dnd, "w") as f:
            f.write("(s0:%.5f,s1:%.5f);\n" % (half, half))
        log = subprocess.run(["clustalw", "-INFILE=" + fa, "-USETREE=" + dnd, "-TYPE=PROTEIN", "-MATRIX=GONNET",
                              "-NOHGAP", "-NOPGAP", "-MAXDIV=0", "-OUTFILE=" + os.path.join(tmp, "p.aln")],
                             check=True, capture_output=True, text=True).stdout
        return int(re.search(r"Group 1: Sequences:\s+2\s+Score:(-?\d+)", log).group(1))


def measure_gonnet():
    """Runs the probes; returns {pam: value(a, b)} and writes PROBES."""
    pairs = [(a, b) for i, a in enumerate(ORDER) for b in ORDER[: i + 1]]
    lines = ["# clustalw 2.1 profile scores of W^h x^h against W^h y^h on a two-leaf guide tree",
             "# pam\thalf branch length\th\tx\ty\tscore"]
    result = {}
    with ThreadPoolExecutor(3) as pool:
        for pam, (half, h) in GONNET_PROBES.items():
            scores = dict(zip(pairs, pool.map(lambda p: probe_score(p[0], p[1], half, h), pairs)))
            lines += ["%d\t%.2f\t%d\t%s\t%s\t%d" % (pam, half, h, a, b, scores[(a, b)]) for a, b in pairs]
            # score = 10 h (s'(W,W) + s'(x,y)) / 100 exactly, as every s' is a whole number of tenths.
            unit = h // 10
            ww = scores[("W", "W")] // (2 * unit)
            shifted = {}
            for (a, b), s in scores.items():
                assert s % unit == 0, (pam, a, b, s)
                shifted[(a, b)] = shifted[(b, a)] = s // unit - ww
            shift = shifted[("B", "B")]
            for c in ORDER:
                for z in "BZX":
                    assert shifted[(c, z)] == shift, (pam, c, z)
            result[pam] = lambda a, b, t=shifted, k=shift: t[(a, b)] - k
    with open(PROBES, "w") as f:
        f.write("\n".join(lines) + "\n")
    return result


def iub(a, b):
    codes = {"A": "A", "C": "C", "G": "G", "T": "T", "U": "T", "R": "AG", "Y": "CT", "M": "AC",
             "K": "GT", "S": "CG", "W": "AT", "B": "CGT", "D": "AGT", "H": "ACT", "V": "ACG",
             "N": "ACGT", "X": "ACGT"}
    if a == b:
        return 10
    return 10 if set(codes[a]) & set(codes[b]) else -9


def clustal16(a, b):
    return 10 if a == b and a in "ACGTU" else 0


def triangle(order, value):
    out = []
    for i, a in enumerate(order):
        for b in order[: i + 1]:
            out.append(value(a, b))
    return out


def main():
    matrices = []
    for name, file, factor in (("Blosum30", "EBLOSUM30", 1), ("Blosum40", "EBLOSUM40", 1),
                               ("Blosum45", "EBLOSUM45", 1), ("Blosum62Doubled", "EBLOSUM62", 2),
                               ("Blosum80", "EBLOSUM80", 1), ("Pam20", "EPAM20", 1), ("Pam60", "EPAM60", 1),
                               ("Pam120", "EPAM120", 1), ("Pam350", "EPAM350", 1)):
        v = read_emboss(file)
        matrices.append((name, triangle(ORDER, lambda a, b, v=v, f=factor: f * v(a, b))))
    matrices.append(("Identity", triangle(ORDER, lambda a, b: 10 if a == b else 0)))
    for pam, v in measure_gonnet().items():
        matrices.append(("Gonnet%d" % pam, triangle(ORDER, v)))
    matrices.append(("Iub", triangle(NUC_ORDER, iub)))
    matrices.append(("Clustal16", triangle(NUC_ORDER, clustal16)))

    lines = ["// Generated by tests/data/clustalw/make_score_matrices.py; do not edit.",
             "// Lower triangles, row i listing columns 0..i of the matrix residue order.",
             '#include "alignment/ClustalMatrices.h"', "", "namespace ClustalMatrixData {"]
    for name, values in matrices:
        lines.append("const std::int32_t %s[%d] = {" % (name, len(values)))
        for k in range(0, len(values), 16):
            lines.append("    " + ", ".join(str(x) for x in values[k:k + 16]) + ",")
        lines.append("};")
    lines.append("} // namespace ClustalMatrixData")
    with open(OUT, "w") as f:
        f.write("\n".join(lines) + "\n")
    print("wrote", OUT, file=sys.stderr)


if __name__ == "__main__":
    main()
