#!/bin/sh
# Writes ms_dna_fixed_optima.tsv: the log likelihood iqtree2 reaches on
# ms_dna.fasta with the topology of ms_dna_true.nwk held fixed (-te; branch
# lengths and model parameters optimised, frequencies counted from the
# data, four gamma categories), for models whose parameters start far from
# their optimum. The test fits the same models on the same topology and
# must reach these values. Run from anywhere: sh make_fixed_tree_optima.sh
# (needs iqtree2 on the PATH).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
out="$here/ms_dna_fixed_optima.tsv"
printf '# model\tiqtree2 lnL\n' > "$out"
for model in GTR+F+G4 GTR+F+I+G4 GTR+F+I TN+F+G4 HKY+F+I+G4 K2P+G4 JC+I; do
    iqtree2 -s "$here/ms_dna.fasta" -te "$here/ms_dna_true.nwk" -m "$model" -nt 1 -seed 1 -pre "$work/iq" \
        -redo -quiet >/dev/null 2>&1
    lnl=$(sed -n 's/^Log-likelihood of the tree: *\(-[0-9.]*\).*/\1/p' "$work/iq.iqtree")
    printf '%s\t%s\n' "$model" "$lnl" >> "$out"
done
cat "$out"
