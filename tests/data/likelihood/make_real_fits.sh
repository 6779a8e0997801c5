#!/bin/sh
# Writes real_fits.tsv: what iqtree2 reaches on the real alignments
# of make_real_alignments.R with the topology fixed (-te; branch lengths and
# model parameters optimised), on the tree its own search finds (written
# beside them as real_*.nwk: HKY+F+I for the nucleotides, JTT for the
# amino acids, seed 1).
# Columns: alignment, model, iqtree2 lnL, proportion of invariable sites
# (NA without +I), the six GTR exchangeabilities A-C A-G A-T C-G C-T G-T
# relative to G-T (NA for other models), and a second peer's lnL on the same
# tree: phyml (-o lr) for the nucleotide models, phangorn (optim.pml,
# branch lengths) for JTT with its own frequencies, NA for the other amino-
# acid rows. Where an
# exchangeability goes to iqtree2's lower bound of 0.0001, iqtree2 stops
# short of phyml's optimum.
# Amino-acid rows: JTT and JTTDCMut with the peer's own frequencies, and JTT
# (alone and +G4) with the frequencies the engine holds for JTT (the column
# of protein_lnl.tsv), named JTT+F{engine}; so also on the set of
# make_uniform_protein.R (alignment "uniform"). Run from anywhere:
# sh make_real_fits.sh  (needs iqtree2 and phyml on the PATH, and
# r-cran-phangorn).
set -eu
# Debian's phyml is an MPI build, which refuses to start as root without these.
export OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
engine=$(awk -F '\t' '$1 == "JTT" && $2 == 0 && $3 == 0 {gsub(/ /, ",", $4); print $4}' "$here/protein_lnl.tsv")
out="$here/real_fits.tsv"
printf '# alignment\tmodel\tiqtree2 lnL\tinvariable\tGTR rates AC AG AT CG CT GT\tphyml lnL\n' > "$out"
fit() { # alignment name, data kind, model, name in the table
    base=real_$1
    [ "$1" = uniform ] && base=uniform_protein
    iqtree2 -s "$here/$base.fasta" -st "$2" -te "$here/$base.nwk" -m "$3" -nt 1 -seed 1 \
        -pre "$work/fit" -redo -quiet >/dev/null 2>&1
    lnl=$(sed -n 's/^Log-likelihood of the tree: *\(-[0-9.]*\).*/\1/p' "$work/fit.iqtree")
    pinv=$(sed -n 's/^Proportion of invariable sites: *\([0-9.]*\).*/\1/p' "$work/fit.iqtree")
    rates=$(sed -n 's/^  *[ACGT]-[ACGT]: *\([0-9.]*\)$/\1/p' "$work/fit.iqtree" | tr '\n' ' ' | sed 's/ $//')
    ph=NA
    if [ "$2" = DNA ]; then
        case "$3" in HKY*) set -- "$@" -m HKY85 -t e ;; TN*) set -- "$@" -m TN93 -t e ;; *) set -- "$@" -m GTR ;; esac
        case "$3" in *+I*) set -- "$@" -v e ;; *) set -- "$@" -v 0 ;; esac
        case "$3" in *+G4*) set -- "$@" -c 4 -a e ;; *) set -- "$@" -c 1 ;; esac
        name=$1 table=$4
        shift 4
        # phyml now and then ends without a result on four taxa: it is run again.
        ph=
        for try in 1 2 3 4 5; do
            cp "$work/$name.phy" "$work/ph.phy"
            phyml -i "$work/ph.phy" -d nt -u "$here/real_$name.nwk" -f e -o lr -b 0 "$@" >/dev/null 2>&1 || :
            ph=$(sed -n 's/^\. Log-likelihood:[[:space:]]*\(-[0-9.]*\).*/\1/p' "$work/ph.phy_phyml_stats.txt")
            [ -n "$ph" ] && break
        done
        set -- "$name" DNA model "$table"
    fi
    printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$1" "$4" "$lnl" "${pinv:-NA}" "${rates:-NA}" "$ph" >> "$out"
}
for aln in woodmouse perisso; do
    iqtree2 -s "$here/real_$aln.fasta" -m HKY+F+I -nt 1 -seed 1 -pre "$work/search" -redo -quiet >/dev/null 2>&1
    cp "$work/search.treefile" "$here/real_$aln.nwk"
    # phyml reads PHYLIP.
    /usr/bin/python3 "$here/../fasta_to_phylip.py" "$here/real_$aln.fasta" "$work/$aln.phy"
    for model in HKY+F+I HKY+F+G4 HKY+F+I+G4 TN+F+I TN+F+I+G4 GTR+F GTR+F+I GTR+F+G4 GTR+F+I+G4; do
        fit "$aln" DNA "$model" "$model"
    done
done
iqtree2 -s "$here/real_chloroplast.fasta" -st AA -m JTT -nt 1 -seed 1 -pre "$work/search" -redo -quiet \
    >/dev/null 2>&1
cp "$work/search.treefile" "$here/real_chloroplast.nwk"
fit chloroplast AA JTT JTT
# phangorn's JTT, its own frequencies, on the same tree.
phangorn=$(Rscript -e 'suppressMessages(library(phangorn)); a <- commandArgs(TRUE)
    fit <- optim.pml(pml(read.tree(a[2]), read.phyDat(a[1], format = "fasta", type = "AA"), model = "JTT"),
                     optEdge = TRUE, optRooted = FALSE, control = pml.control(trace = 0, epsilon = 1e-10))
    cat(sprintf("%.4f", fit$logLik))' "$here/real_chloroplast.fasta" "$here/real_chloroplast.nwk")
awk -F '\t' -v OFS='\t' -v p="$phangorn" '$1 == "chloroplast" && $2 == "JTT" {$6 = p} {print}' "$out" > "$work/out"
cp "$work/out" "$out"
fit chloroplast AA JTTDCMut JTTDCMut
fit chloroplast AA "JTT+F{$engine}" "JTT+F{engine}"
fit chloroplast AA "JTT+F{$engine}+G4" "JTT+F{engine}+G4"
# The protein set without rate variation of make_uniform_protein.R, on the
# tree it was simulated on.
fit uniform AA "JTT+F{$engine}" "JTT+F{engine}"
fit uniform AA "JTT+F{$engine}+G4" "JTT+F{engine}+G4"
cat "$out"
