#!/bin/sh
# Writes ml_optimised_lnl.tsv: the log likelihood that iqtree2 (-te, branch
# lengths and model parameters optimised on the fixed topology) and phyml
# (-o lr) reach on ml_alignment.fasta with the topology of ml_tree.nwk, for
# JC, K2P, HKY, TN93 and GTR, each alone and with +G4+I. A model phyml does
# not offer in that form is written as NA. Frequencies are counted from the
# data. Run from anywhere: sh make_optimised_likelihoods.sh (needs iqtree2
# and phyml on the PATH).
set -eu
# Debian's phyml is an MPI build, which refuses to start as root without these.
export OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
aln="$here/ml_alignment.fasta"
tree="$here/ml_tree.nwk"
# phyml reads PHYLIP.
/usr/bin/python3 "$here/../fasta_to_phylip.py" "$aln" "$work/aln.phy"
iq() { # model spec -> lnL
    iqtree2 -s "$aln" -te "$tree" -m "$1" -nt 1 -pre "$work/iq" -quiet -redo >/dev/null 2>&1
    sed -n 's/^Log-likelihood of the tree: *\(-[0-9.]*\).*/\1/p' "$work/iq.iqtree"
}
ph() { # phyml model options -> lnL
    cp "$work/aln.phy" "$work/ph.phy"
    phyml -i "$work/ph.phy" -d nt -u "$tree" -o lr -b 0 --quiet "$@" >/dev/null 2>&1
    sed -n 's/^\. Log-likelihood:[[:space:]]*\(-[0-9.]*\).*/\1/p' "$work/ph.phy_phyml_stats.txt"
}
out="$here/ml_optimised_lnl.tsv"
printf '# model\tgamma+invar\tiqtree2 lnL\tphyml lnL\n' > "$out"
for row in "JC JC JC69" "K2P K80 K80" "HKY HKY HKY85" "TN93 TN NA" "GTR GTR GTR"; do
    set -- $row
    for gi in 0 1; do
        if [ "$gi" = 1 ]; then iqm="$2+G4+I"; else iqm="$2"; fi
        [ "$2" = JC ] || [ "$2" = K80 ] || iqm=$(echo "$iqm" | sed 's/^\([A-Z]*\)/\1+F/')
        iqv=$(iq "$iqm")
        if [ "$3" = NA ]; then phv=NA; else
            if [ "$gi" = 1 ]; then set -- "$1" "$2" "$3" -c 4 -a e -v e; else set -- "$1" "$2" "$3" -c 1 -v 0; fi
            model=$3; shift 3
            freq="-f e"; [ "$model" = JC69 ] || [ "$model" = K80 ] && freq="-f 0.25,0.25,0.25,0.25"
            kappa=""; [ "$model" = K80 ] || [ "$model" = HKY85 ] && kappa="-t e"
            phv=$(ph -m "$model" $freq $kappa "$@")
            set -- $row
        fi
        printf '%s\t%s\t%s\t%s\n' "$1" "$gi" "$iqv" "$phv" >> "$out"
    done
done
cat "$out"
