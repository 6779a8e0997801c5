#!/bin/sh
# Writes clock_lnl.tsv: the log likelihoods of the molecular clock test on
# ../likelihood/ml_alignment.fasta with the topology of ../likelihood/ml_tree.nwk
# rooted on the single outgroup taxon T16, under K2P without rate variation
# (kappa estimated): without clock by iqtree2 (-te) and baseml (clock = 0),
# with a strict clock by phangorn (pml, optRooted = TRUE) and baseml
# (clock = 1), and with the clock over the ingroup alone, the outgroup's
# branch free, as the clock test fits it (baseml clock = 2 with the outgroup
# in its own rate class); then the statistic and the p-value recomputed from
# baseml's values with scipy. Run from anywhere: sh make_clock_lnl.sh (needs iqtree2,
# baseml, EMBOSS seqret, R with ape and phangorn, python3 with scipy).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
aln="$here/../likelihood/ml_alignment.fasta"
tree="$here/../likelihood/ml_tree.nwk"
outgroup=T16
cd "$work"
Rscript --vanilla - "$aln" "$tree" "$outgroup" "$work" <<'R' >/dev/null
suppressMessages({library(ape); library(phangorn)})
a <- commandArgs(TRUE)
data <- read.phyDat(a[1], format = "fasta", type = "DNA")
t <- read.tree(a[2])
r <- root(t, outgroup = a[3], resolve.root = TRUE)
write.tree(r, file.path(a[4], "rooted.nwk"))
write.tree(unroot(r), file.path(a[4], "unrooted.nwk"))
# A strict-clock start: the same rooted topology made ultrametric.
u <- chronos(r, quiet = TRUE)
class(u) <- "phylo"
u$edge.length <- u$edge.length * 0.1
fit <- pml(u, data, model = "K80")
fit <- optim.pml(fit, model = "K80", optEdge = TRUE, optRooted = TRUE, control = pml.control(trace = 0, epsilon = 1e-10, maxit = 100))
cat(sprintf("%.6f\n", fit$logLik), file = file.path(a[4], "phangorn_clock.txt"))
R
# baseml reads PHYLIP.
seqret -auto -sequence "$aln" -outseq aln.phy -osformat2 phylipnon
. "$here/baseml_run.sh"
bm() { baseml_lnl "$1" "$2" 2 1e-7 "$1"; } # clock, tree file -> lnL
bm0=$(bm 0 unrooted.nwk)
bm1=$(bm 1 rooted.nwk)
# The clock over the ingroup alone: the outgroup's branch in a rate class of
# its own, so its length is free (local clocks, clock = 2).
sed "s/$outgroup:[0-9.e-]*/$outgroup #1/" rooted.nwk > local.nwk
bm2=$(bm 2 local.nwk)
iqtree2 -s "$aln" -te unrooted.nwk -m K2P -nt 1 -pre iq -quiet -redo >/dev/null 2>&1
iq=$(sed -n 's/^Log-likelihood of the tree: *\(-[0-9.]*\).*/\1/p' iq.iqtree)
ph=$(cat phangorn_clock.txt)
out="$here/clock_lnl.tsv"
/usr/bin/python3 - "$iq" "$bm0" "$ph" "$bm1" "$bm2" "$out" <<'PY'
import sys
from scipy.stats import chi2
iq, bm0, ph, bm1, bm2 = map(float, sys.argv[1:6])
# 15 ingroup taxa: 14 node heights replace 28 free ingroup branch lengths.
df = 14
x = bm0 - bm2
p = chi2.sf(2 * x, df)
with open(sys.argv[6], 'w') as out:
    out.write("# outgroup\tmodel\tiqtree2 lnL\tbaseml lnL\tphangorn clock lnL (all taxa)\t"
              "baseml clock lnL (all taxa)\tbaseml ingroup clock lnL\tdf\tstatistic\tp-value\n")
    out.write(f"T16\tK2P\t{iq:.4f}\t{bm0:.4f}\t{ph:.4f}\t{bm1:.4f}\t{bm2:.4f}\t{df}\t{x:.4f}\t{p:.6e}\n")
PY
cat "$out"
