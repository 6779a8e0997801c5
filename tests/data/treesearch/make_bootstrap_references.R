#!/usr/bin/env Rscript
# Writes the alignment of the distance-bootstrap and interior-branch tests
# and what independent code computes from it:
#   boot16.fasta             16 sequences x 500 sites simulated by phangorn's
#                            simSeq (Jukes-Cantor) on a random tree;
#   boot_supports.tsv        split, support: the bootstrap support of each
#                            interior branch of the neighbor-joining tree of
#                            Jukes-Cantor distances by R ape's boot.phylo,
#                            1000 replicates, as a proportion;
#   interior_counts.tsv      rep, the site counts of 200 resampled replicates;
#   interior_branches.tsv    split, length, se, confidence: the interior-branch
#                            test of the same tree on those replicates, written
#                            out below: least-squares lengths of the fixed
#                            topology (qr.solve on the path design matrix) for
#                            the real and each replicate's Jukes-Cantor
#                            distances (ape dist.dna on the resampled columns),
#                            SE = sqrt(V m / (m - 1)) with V the variance of a
#                            branch's lengths over the m replicates, and
#                            confidence 100 - 200 P(Z > length / SE).
# Splits are 0/1 strings over T0..T15 with T0 on the 0 side.
# Needs: r-cran-ape, r-cran-phangorn. Run from anywhere:
#   Rscript tests/data/treesearch/make_bootstrap_references.R
suppressMessages({
  library(ape)
  library(phangorn)
})

file_arg <- sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE))
here <- normalizePath(dirname(file_arg))
source(file.path(here, "tree_splits.R"))
set.seed(20261216)

n <- 16
sites <- 500
true_tree <- rtree(n, tip.label = taxon_names(n), br = function(k) runif(k, 0.002, 0.03))
letters_of <- as.character(simSeq(true_tree, l = sites))
letters_of <- toupper(letters_of[taxon_names(n), ])
writeLines(unlist(lapply(taxon_names(n), function(t) c(paste0(">", t), paste(letters_of[t, ], collapse = "")))),
           file.path(here, "boot16.fasta"))
aln <- as.DNAbin(letters_of)

jc_nj <- function(x) nj(dist.dna(x, model = "JC69"))
tree <- jc_nj(aln)

split_of <- function(tree, node) {
  side <- rep(0L, n)
  side[tips_below(tree, node) + 1] <- 1L
  if (side[1] == 1L) side <- 1L - side
  paste(side, collapse = "")
}

reps <- 1000
support <- boot.phylo(tree, aln, jc_nj, B = reps, quiet = TRUE, rooted = FALSE)
interior <- (n + 1):(n + tree$Nnode)
rows <- data.frame(split = vapply(interior, function(v) split_of(tree, v), ""),
                   support = sprintf("%.6f", support / reps))
rows <- rows[!(rows$split %in% c(strrep("0", n))), ]
writeLines(c("# written by make_bootstrap_references.R: R ape boot.phylo, 1000 replicates", "# split\tsupport"),
           file.path(here, "boot_supports.tsv"))
write.table(rows, file.path(here, "boot_supports.tsv"), sep = "\t", quote = FALSE, row.names = FALSE,
            col.names = FALSE, append = TRUE)

# Interior-branch test on the unrooted neighbor-joining tree.
unrooted <- unroot(tree)
pairs <- which(lower.tri(diag(n)), arr.ind = TRUE)
X <- matrix(0, nrow(pairs), nrow(unrooted$edge))
for (e in seq_len(nrow(unrooted$edge))) {
  below <- tips_below(unrooted, unrooted$edge[e, 2])
  X[, e] <- as.numeric(xor((pairs[, 1] - 1) %in% below, (pairs[, 2] - 1) %in% below))
}
ols <- function(x) {
  D <- as.matrix(dist.dna(x, model = "JC69"))[taxon_names(n), taxon_names(n)]
  qr.solve(X, D[pairs])
}
original <- ols(aln)
m <- 200
counts <- t(vapply(seq_len(m), function(r) tabulate(sample(sites, sites, replace = TRUE), sites), integer(sites)))
lengths <- t(apply(counts, 1, function(k) ols(aln[, rep(seq_len(sites), k)])))
mean_len <- colMeans(lengths)
V <- colMeans(sweep(lengths, 2, mean_len)^2)
mean_sq <- colMeans(lengths^2)
se <- ifelse(V > 0, sqrt(V * m / (m - 1)), 0)
confidence <- ifelse(V > 0,
                     ifelse(original > 0, ifelse(se > 1e-13, 100 - 200 * pnorm(original / se, lower.tail = FALSE),
                                                 99.99), 0),
                     ifelse(mean_sq > 0, 99.99, 0))
edge_splits <- vapply(unrooted$edge[, 2], function(v) split_of(unrooted, v), "")
writeLines(c("# written by make_bootstrap_references.R: replicate site counts", "# rep\tcounts"),
           file.path(here, "interior_counts.tsv"))
write.table(data.frame(rep = seq_len(m), counts = apply(counts, 1, paste, collapse = " ")),
            file.path(here, "interior_counts.tsv"), sep = "\t", quote = FALSE, row.names = FALSE,
            col.names = FALSE, append = TRUE)
writeLines(c("# written by make_bootstrap_references.R: interior-branch test in R", "# split\tlength\tse\tconfidence"),
           file.path(here, "interior_branches.tsv"))
write.table(data.frame(split = edge_splits, length = sprintf("%.15g", original), se = sprintf("%.15g", se),
                       confidence = sprintf("%.15g", confidence)),
            file.path(here, "interior_branches.tsv"), sep = "\t", quote = FALSE, row.names = FALSE,
            col.names = FALSE, append = TRUE)
