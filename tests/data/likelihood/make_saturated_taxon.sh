#!/bin/sh
# Writes saturated_taxon.fasta: ../modeltest/mt_protein.fasta with P10 cut
# down to two coded sites, W and C, rare in their columns, so that the
# likelihood of P10's branch keeps rising towards an infinite length; then
# saturated_taxon.tsv: the log likelihood and P10's branch length iqtree2
# reaches with branch lengths optimised on the topology of
# saturated_taxon.nwk (its own tree search on the alignment), for LG+F and
# Poisson+F. Run from anywhere: sh make_saturated_taxon.sh (needs iqtree2).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
aln="$here/saturated_taxon.fasta"
tree="$here/saturated_taxon.nwk"
awk '/^>/ { name = $0; print; next }
     name == ">P10" { n = length($0); s = "WC"; while (length(s) < n) s = s "-"; print s; next }
     { print }' "$here/../modeltest/mt_protein.fasta" > "$aln"
out="$here/saturated_taxon.tsv"
printf '# model\tiqtree2 lnL\tiqtree2 P10 branch length\n' > "$out"
for model in LG+F Poisson+F; do
    iqtree2 -s "$aln" -te "$tree" -m "$model" -nt 1 -pre "$work/iq" -quiet -redo >/dev/null 2>&1
    lnl=$(sed -n 's/^Log-likelihood of the tree: *\(-[0-9.]*\).*/\1/p' "$work/iq.iqtree")
    blen=$(sed -n 's/.*P10:\([0-9.]*\).*/\1/p' "$work/iq.treefile")
    printf '%s\t%s\t%s\n' "$model" "$lnl" "$blen" >> "$out"
done
cat "$out"
