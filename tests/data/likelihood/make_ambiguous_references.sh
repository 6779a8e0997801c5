#!/bin/sh
# Writes ml_ambiguous_lnl.tsv: the base frequencies iqtree2 counts from
# ml_ambiguous.fasta (written by make_ambiguous_alignment.py; ambiguity
# codes R, Y, ... and N among the bases) and the log likelihood it reaches
# with them on the topology of ml_tree.nwk (-te: branch lengths and model
# parameters optimised), for HKY, TN93 and GTR with +F, each alone and with
# +G4+I. iqtree2 prints the frequencies to four decimals in the order
# A C G T. Run from anywhere: sh make_ambiguous_references.sh (needs iqtree2
# on the PATH).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
aln="$here/ml_ambiguous.fasta"
tree="$here/ml_tree.nwk"
out="$here/ml_ambiguous_lnl.tsv"
printf '# model\tgamma+invar\tfreqs ACGT\tiqtree2 lnL\n' > "$out"
for model in HKY TN GTR; do
    for gi in 0 1; do
        spec="$model+F"
        [ "$gi" = 0 ] || spec="$spec+G4+I"
        iqtree2 -s "$aln" -te "$tree" -m "$spec" -nt 1 -pre "$work/iq" -quiet -redo >/dev/null 2>&1
        freqs=$(sed -n 's/^ *pi(\([ACGT]\)) = *\([0-9.]*\).*/\2/p' "$work/iq.iqtree" | tr '\n' ' ' | sed 's/ $//')
        lnl=$(sed -n 's/^Log-likelihood of the tree: *\(-[0-9.]*\).*/\1/p' "$work/iq.iqtree")
        printf '%s\t%s\t%s\t%s\n' "$model" "$gi" "$freqs" "$lnl" >> "$out"
    done
done
cat "$out"
