#!/usr/bin/env bash
# Runs phylip's dnadist and EMBOSS distmat on the committed alignments and
# writes their matrices as lower-triangle tables (row,column,value, 0-based,
# row > column): dnadist_<method>_<alignment>.csv, distmat_<method>_<alignment>.csv.
# Needs the phylip and emboss packages. Run from this folder after make_expected.R.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

to_phylip() { # fasta -> sequential phylip with names t1..tn padded to 10
    /usr/bin/python3 - "$1" "$2" <<'PY'
import sys
names, seqs = [], []
for line in open(sys.argv[1]):
    line = line.strip()
    if line.startswith('>'):
        names.append(line[1:]); seqs.append('')
    elif line:
        seqs[-1] += line
with open(sys.argv[2], 'w') as f:
    f.write(f"{len(seqs)} {len(seqs[0])}\n")
    for k, s in enumerate(seqs):
        f.write(f"{('s%d' % k):<10}{s}\n")
PY
}

square_to_lower() { # phylip square matrix -> row,col,value
    /usr/bin/python3 - "$1" "$2" <<'PY'
import sys
tok = open(sys.argv[1]).read().split()
n = int(tok[0]); pos = 1; rows = []
for i in range(n):
    pos += 1  # name
    rows.append([float(x) for x in tok[pos:pos + n]]); pos += n
with open(sys.argv[2], 'w') as f:
    f.write("i,j,d\n")
    for i in range(1, n):
        for j in range(i):
            f.write(f"{i},{j},{rows[i][j]!r}\n")
PY
}

distmat_to_lower() { # EMBOSS upper-triangle matrix in percent -> row,col,fraction
    /usr/bin/python3 - "$1" "$2" <<'PY'
import sys
lines = open(sys.argv[1]).read().splitlines()
start = next(k for k, l in enumerate(lines) if l.strip().startswith('1') and l.startswith('\t'))
rows = [l.split('\t') for l in lines[start + 1:] if l.strip()]
vals = {}
for r, cells in enumerate(rows):
    nums = [c.strip() for c in cells if c.strip()]
    nums = nums[:-1]  # trailing name and number
    for off, v in enumerate(nums):
        vals[(r + off, r)] = float(v) / 100.0  # row r, column r + off
with open(sys.argv[2], 'w') as f:
    f.write("i,j,d\n")
    for (col, row), v in sorted(vals.items()):
        if col > row:
            f.write(f"{col},{row},{v!r}\n")
PY
}

for aln in simulated_clean woodmouse; do
    to_phylip "$here/$aln.fasta" "$work/infile"
    # dnadist: "D" steps the model F84 -> Kimura -> Jukes-Cantor -> LogDet.
    for method in jc logdet; do
        case $method in jc) keys="D\nD\n" ;; logdet) keys="D\nD\nD\n" ;; esac
        (cd "$work" && rm -f outfile && printf "${keys}Y\n" | phylip dnadist >/dev/null)
        square_to_lower "$work/outfile" "$here/dnadist_${method}_${aln}.csv"
    done
    for method in 0 1 2 3 4; do
        distmat -sequence "$here/$aln.fasta" -nucmethod $method -outfile "$work/out.distmat" -auto
        distmat_to_lower "$work/out.distmat" "$here/distmat_${method}_${aln}.csv"
    done
done
echo "phylip dnadist and EMBOSS distmat matrices written"
