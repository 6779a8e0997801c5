#!/bin/sh
# Writes the +I fixtures on a real alignment with columns that hold no base:
#   phyml_nucleic.fasta        the nucleotide example of Debian's phyml
#                              package (/usr/share/doc/phyml/examples/nucleic,
#                              54 taxa x 886 sites, GPL-3 like phyml itself),
#                              as FASTA; sites 42 and 620 hold only gaps and
#                              "?";
#   phyml_nucleic.nwk          iqtree2's HKY+F+I tree of it (seed 1);
#   phyml_nucleic_extra.fasta  eight columns to append to it, one at a time:
#                              gaps only, "?" only, N only, R only, R and A,
#                              R and M (both allow A), R and Y (no state
#                              allowed by both), R with N and gaps;
#   phyml_nucleic_lnl.tsv      what iqtree2 gives on that tree:
#     fit   model  lnL   topology fixed (-te), branch lengths and model
#                        parameters optimised;
#     eval  column lnL   branch lengths and HKY{2}+F{A 0.3, C 0.2, G 0.2,
#                        T 0.3}+I{0.4} fixed (-blfix), on the alignment
#                        with that extra column appended ("none": alone).
# phyml counts the columns without a base as variable sites, so it is no
# peer for +I on this set. Run from anywhere: sh make_phyml_nucleic.sh
# (needs iqtree2, and Debian's phyml package for the example).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
/usr/bin/python3 - /usr/share/doc/phyml/examples/nucleic "$here" <<'EOF'
import sys
lines = [l for l in open(sys.argv[1]).read().split('\n') if l.strip()]
n, length = map(int, lines[0].split())
names = [l[:10].strip() for l in lines[1:n + 1]]
seqs = [''.join(l[10:].split()) for l in lines[1:n + 1]]
for k, l in enumerate(lines[n + 1:]):
    seqs[k % n] += ''.join(l.split())
assert all(len(s) == length for s in seqs)
with open(sys.argv[2] + '/phyml_nucleic.fasta', 'w') as f:
    for name, seq in zip(names, seqs):
        f.write('>%s\n%s\n' % (name, seq))
# Taxon t's character in each extra column.
columns = [lambda t: '-', lambda t: '?', lambda t: 'N', lambda t: 'R',
           lambda t: 'RA'[t % 2], lambda t: 'RM'[t % 2], lambda t: 'RY'[t % 2],
           lambda t: 'RN-'[t % 3]]
with open(sys.argv[2] + '/phyml_nucleic_extra.fasta', 'w') as f:
    for t, name in enumerate(names):
        f.write('>%s\n%s\n' % (name, ''.join(c(t) for c in columns)))
EOF
aln=$here/phyml_nucleic.fasta
tree=$here/phyml_nucleic.nwk
out=$here/phyml_nucleic_lnl.tsv
lnl() { sed -n 's/^Log-likelihood of the tree: *\(-[0-9.]*\).*/\1/p' "$work/run.iqtree"; }
iqtree2 -s "$aln" -m HKY+F+I -nt 1 -seed 1 -pre "$work/search" -redo -quiet >/dev/null 2>&1
cp "$work/search.treefile" "$tree"
printf '# kind\tmodel or column\tiqtree2 lnL\n' > "$out"
for model in HKY+F+I HKY+F+I+G4 GTR+F+I HKY+F+G4; do
    iqtree2 -s "$aln" -te "$tree" -m "$model" -nt 1 -seed 1 -pre "$work/run" -redo -quiet \
        >/dev/null 2>&1
    printf 'fit\t%s\t%s\n' "$model" "$(lnl)" >> "$out"
done
fixed='HKY{2}+F{0.3,0.2,0.2,0.3}+I{0.4}'
i=0
for column in none gaps missing N R RA RM RY RN-; do
    /usr/bin/python3 - "$aln" "$here/phyml_nucleic_extra.fasta" "$i" "$work/aln.fasta" <<'EOF'
import sys
def read(path):
    names, seqs = [], []
    for line in open(path):
        line = line.strip()
        if line.startswith('>'):
            names.append(line[1:]); seqs.append('')
        elif line:
            seqs[-1] += line
    return names, seqs
names, seqs = read(sys.argv[1])
_, extra = read(sys.argv[2])
k = int(sys.argv[3])
with open(sys.argv[4], 'w') as f:
    for name, seq, more in zip(names, seqs, extra):
        f.write('>%s\n%s%s\n' % (name, seq, more[k - 1] if k > 0 else ''))
EOF
    iqtree2 -s "$work/aln.fasta" -te "$tree" -blfix -m "$fixed" -nt 1 -seed 1 -pre "$work/run" \
        -redo -quiet >/dev/null 2>&1
    printf 'eval\t%s\t%s\n' "$column" "$(lnl)" >> "$out"
    i=$((i + 1))
done
cat "$out"
