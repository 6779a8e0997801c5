#!/bin/sh
# Writes model_selection_best.tsv: the model with the lowest BIC that
# iqtree2 -m TESTONLY finds on ../../modeltest/mt_dna.fasta among the
# nucleotide models of our model test that it knows (JC, K2P, HKY, TN, GTR,
# each plain, +I, +G4 and +I+G4), on the neighbor-joining topology the test
# fits every model on; the model-selection page must put the same model first.
# Run from anywhere: sh make_model_selection_reference.sh (needs iqtree2).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
data="$here/../../modeltest"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
iqtree2 -s "$data/mt_dna.fasta" -te "$data/mt_dna_nj.nwk" -st DNA -m TESTONLY -mset JC,K2P,HKY,TN,GTR \
    -mrate E,I,G,I+G -nt 1 -seed 1 -pre "$work/mf" -redo -quiet >/dev/null 2>&1
best=$(sed -n 's/^Best-fit model according to BIC: *\([^ ]*\).*/\1/p' "$work/mf.iqtree" | head -n 1)
[ -n "$best" ] || { echo "no best model in the iqtree2 log" >&2; exit 1; }
printf '# best model by BIC (iqtree2 -m TESTONLY)\tsites\n%s\t%s\n' "$best" \
    "$(awk 'NR == 2 {print length($0)}' "$data/mt_dna.fasta")" > "$here/model_selection_best.tsv"
cat "$here/model_selection_best.tsv"
