#!/bin/sh
# Writes the peer values of the model-selection check on the alignments of
# make_alignments.R, each on the neighbor-joining topology the model test
# fits on (mt_*_nj.nwk; branch lengths and model parameters optimised by the
# peer, topology fixed):
#   mt_dna_iqtree.tsv      iqtree2 -m TESTONLY -te (JC, K2P, HKY, TN, GTR,
#                          each plain, +I, +G4, +I+G4): the model, its number
#                          of free parameters and log likelihood from the
#                          model-finder table, and the log likelihood of a
#                          separate full run of that model alone (-m MODEL
#                          -te), which optimises to a tighter tolerance.
#   woodmouse_iqtree.tsv   the same for ape's woodmouse on
#                          woodmouse_nj.nwk (make_woodmouse_nj.R);
#   mt_protein_iqtree.tsv  the same for Dayhoff, JTT, WAG, LG, mtREV, cpREV
#                          and rtREV, each without and with +F. The full
#                          run of a model without +F is handed the model's
#                          frequencies as the engine holds them (published,
#                          scaled to sum 1; the column of
#                          ../likelihood/protein_lnl.tsv): for Dayhoff, JTT
#                          and mtREV the peer's built-in frequencies differ
#                          from the published ones, which is another model.
# Four gamma categories, as the test fits them. Run from anywhere:
# sh make_reference_values.sh  (needs iqtree2 on the PATH).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The model text of a full run: amino-acid models without +F get the
# engine's own frequencies of that model.
own_freqs() { # data kind, model
    case "$1:$2" in
    AA:*+F*|DNA:*) printf '%s' "$2"; return ;;
    esac
    base=${2%%+*}
    [ "$base" = mtREV ] && name=mtREV24 || name=$base
    freqs=$(awk -F '\t' -v m="$name" '$1 == m && $2 == 0 && $3 == 0 {gsub(/ /, ",", $4); print $4}' \
        "$here/../likelihood/protein_lnl.tsv")
    printf '%s+F{%s}' "$2" "$freqs"
}

run() { # data kind, alignment, tree, model set, frequency types, output
    iqtree2 -s "$2" -te "$3" -st "$1" -m TESTONLY -mset "$4" -mrate E,I,G,I+G $5 -nt 1 -seed 1 \
        -pre "$work/mf" -redo -quiet >/dev/null 2>&1
    printf '# model\tparameters\tmodel-finder lnL\tfull-run lnL\n' > "$6"
    # The model-finder table: No. Model -LnL df AIC AICc BIC
    awk '/^ No\. Model/ {on = 1; next} on && NF == 7 && $1 ~ /^[0-9]+$/ {print $2, $4, "-" $3} on && NF < 7 {on = 0}' \
        "$work/mf.log" | while read -r model df lnl; do
        iqtree2 -s "$2" -te "$3" -st "$1" -m "$(own_freqs "$1" "$model")" -nt 1 -seed 1 -pre "$work/one" -redo \
            -quiet >/dev/null 2>&1
        full=$(sed -n 's/^Log-likelihood of the tree: *\(-[0-9.]*\).*/\1/p' "$work/one.iqtree")
        printf '%s\t%s\t%s\t%s\n' "$model" "$df" "$lnl" "$full" >> "$6"
    done
}
run DNA "$here/mt_dna.fasta" "$here/mt_dna_nj.nwk" JC,K2P,HKY,TN,GTR "" "$here/mt_dna_iqtree.tsv"
# A real alignment with 94 % constant sites, where HKY+F+I is best.
run DNA "$here/../likelihood/real_woodmouse.fasta" "$here/woodmouse_nj.nwk" JC,K2P,HKY,TN,GTR "" \
    "$here/woodmouse_iqtree.tsv"
run AA "$here/mt_protein.fasta" "$here/mt_protein_nj.nwk" Dayhoff,JTT,WAG,LG,mtREV,cpREV,rtREV "-mfreq ,F" \
    "$here/mt_protein_iqtree.tsv"
cat "$here/mt_dna_iqtree.tsv" "$here/woodmouse_iqtree.tsv" "$here/mt_protein_iqtree.tsv"
