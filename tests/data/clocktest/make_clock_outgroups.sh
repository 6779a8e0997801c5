#!/bin/sh
# Writes the inputs and expected values of the clock test with outgroups of
# one and of several taxa:
#   clock40.fasta, clock40.nwk  40 taxa x 1,500 sites simulated with phangorn
#                               simSeq under K2P (kappa 4) on a tree whose
#                               ingroup tx11..tx40 breaks the clock (each
#                               branch of an ape rcoal tree scaled by a
#                               log-normal factor) and whose outgroup
#                               tx01..tx10 is a clade with tx01 on a long
#                               branch (seed fixed); the tree is written
#                               unrooted with its branch lengths;
#   clock_outgroups.tsv         per case the log likelihood without a clock
#                               (baseml clock = 0, iqtree2 -te and phangorn
#                               optim.pml) and with a
#                               strict clock over the ingroup, every branch of
#                               the outgroup side free (baseml clock = 2 with
#                               each such branch in a rate class of its own),
#                               the degrees of freedom (ingroup taxa - 1) and,
#                               where the outgroup is one taxon on a long
#                               branch, so that the free branch makes no
#                               difference, the clock over every taxon (baseml
#                               clock = 1 and phangorn optim.pml with
#                               optRooted = TRUE from an ultrametric start).
# All fits under K2P without rate variation, kappa estimated. Cases:
# ml_alignment.fasta/ml_tree.nwk of ../likelihood with the outgroup T14..T16,
# and clock40 with the outgroups tx01 and tx01..tx10.
# Run from anywhere: sh make_clock_outgroups.sh (needs R with phangorn,
# baseml, iqtree2 and EMBOSS seqret).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

Rscript --vanilla - "$here" <<'R' >/dev/null
suppressMessages(library(phangorn))
out_dir <- commandArgs(TRUE)[1]
source(file.path(out_dir, "..", "simseq_helpers.R"))
set.seed(20261217)
inner <- rcoal(30, tip.label = sprintf("tx%02d", 11:40))
inner$edge.length <- inner$edge.length / max(node.depth.edgelength(inner)) * 0.3
inner$edge.length <- inner$edge.length * exp(rnorm(length(inner$edge.length), sd = 0.4))
outer <- rcoal(9, tip.label = sprintf("tx%02d", 2:10))
outer$edge.length <- outer$edge.length / max(node.depth.edgelength(outer)) * 0.2
outer$edge.length <- outer$edge.length * exp(rnorm(length(outer$edge.length), sd = 0.3))
strip <- function(t) sub(";$", "", write.tree(t))
text <- sprintf("(%s:0.12,(tx01:0.45,%s:0.05):0.1);", strip(inner), strip(outer))
tree <- read.tree(text = text)
dna <- simulate(tree, 1500, 1, type = "DNA", Q = c(1, 4, 1, 1, 4, 1), bf = rep(0.25, 4))
write_fasta(dna, file.path(out_dir, "clock40.fasta"))
write.tree(unroot(tree), file.path(out_dir, "clock40.nwk"))
R

# Per case: the alignment, the tree and the outgroup taxa.
cat > cases.txt <<EOF
$here/../likelihood/ml_alignment.fasta $here/../likelihood/ml_tree.nwk T14,T15,T16
$here/clock40.fasta $here/clock40.nwk tx01
$here/clock40.fasta $here/clock40.nwk tx01,tx02,tx03,tx04,tx05,tx06,tx07,tx08,tx09,tx10
EOF

. "$here/baseml_run.sh"
bm() { # clock, tree file -> lnL, the best of three starting kappas
    best=""
    for k in 1 2 5; do
        l=$(baseml_lnl "$1" "$2" "$k" 1e-8 "")
        best=$(python3 -c "import sys; a=[float(x) for x in sys.argv[1:] if x]; print(max(a))" "$l" $best)
    done
    echo "$best"
}

out="$here/clock_outgroups.tsv"
printf '# alignment\toutgroup\tbaseml lnL\tiqtree2 lnL\tbaseml ingroup clock lnL\tdf\tbaseml clock lnL (all taxa)\tphangorn clock lnL (all taxa)\tphangorn lnL\n' > "$out"
while read -r aln tree outgroup; do
    Rscript --vanilla - "$aln" "$tree" "$outgroup" "$work" <<'R' >/dev/null
suppressMessages(library(phangorn))
a <- commandArgs(TRUE)
data <- read.phyDat(a[1], format = "fasta", type = "DNA")
t <- read.tree(a[2])
t$edge.length <- NULL
og <- strsplit(a[3], ",")[[1]]
r <- root(t, outgroup = og, resolve.root = TRUE)
write.tree(unroot(r), file.path(a[4], "unrooted.nwk"))
write.tree(r, file.path(a[4], "rooted.nwk"))
# The clock over the ingroup: every branch of the outgroup side in a rate
# class of its own (the ingroup in class 0), so those branches are free.
side <- if (all(r$tip.label[Descendants(r, Children(r, getRoot(r))[1], "tips")[[1]]] %in% og)) 1 else 2
top <- Children(r, getRoot(r))[side]
cls <- 0
label <- function(node) {
    kids <- Children(r, node)
    s <- if (length(kids) == 0) r$tip.label[node] else
        paste0("(", paste(vapply(kids, label, ""), collapse = ","), ")")
    cls <<- cls + 1
    paste0(s, " #", cls)
}
other <- Children(r, getRoot(r))[3 - side]
plain <- function(node) {
    kids <- Children(r, node)
    if (length(kids) == 0) r$tip.label[node] else
        paste0("(", paste(vapply(kids, plain, ""), collapse = ","), ")")
}
writeLines(paste0("(", plain(other), ",", label(top), ");"), file.path(a[4], "local.nwk"))
cat(length(r$tip.label) - length(og) - 1, "\n", file = file.path(a[4], "df.txt"))
# The fit without clock, optimised to the end (baseml and iqtree2 stop a
# little short of it on the larger tree).
free <- optim.pml(pml(compute.brlen(unroot(r), 0.05), data, model = "K80"), model = "K80", optEdge = TRUE,
                  control = pml.control(trace = 0, epsilon = 1e-12, maxit = 500))
cat(sprintf("%.6f\n", free$logLik), file = file.path(a[4], "phangorn_free.txt"))
ph <- NA
if (length(og) == 1) {
    # A strict-clock start: the rooted topology made ultrametric.
    u <- chronos(compute.brlen(r), quiet = TRUE)
    class(u) <- "phylo"
    u$edge.length <- u$edge.length * 0.1
    fit <- pml(u, data, model = "K80")
    fit <- optim.pml(fit, model = "K80", optEdge = TRUE, optRooted = TRUE,
                     control = pml.control(trace = 0, epsilon = 1e-10, maxit = 200))
    ph <- fit$logLik
}
cat(sprintf("%.4f\n", ph), file = file.path(a[4], "phangorn.txt"))
R
    seqret -auto -sequence "$aln" -outseq aln.phy -osformat2 phylipnon
    bm0=$(bm 0 unrooted.nwk)
    bm2=$(bm 2 local.nwk)
    bm1=NA
    case "$outgroup" in *,*) ;; *) bm1=$(bm 1 rooted.nwk) ;; esac
    iqtree2 -s "$aln" -te unrooted.nwk -m K2P -nt 1 -pre iq -quiet -redo >/dev/null 2>&1
    iq=$(sed -n 's/^Log-likelihood of the tree: *\(-[0-9.]*\).*/\1/p' iq.iqtree)
    printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$(basename "$aln")" "$outgroup" "$bm0" "$iq" "$bm2" \
        "$(tr -d ' \n' < df.txt)" "$bm1" "$(cat phangorn.txt)" "$(cat phangorn_free.txt)" >> "$out"
done < cases.txt
cat "$out"
