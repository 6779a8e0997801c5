#!/usr/bin/env Rscript
# Writes BIONJ trees (Gascuel 1997) of the committed distance matrices of the
# distance-tree tests (*.phy beside this script), as splits with their edge
# lengths in the layout of references.tsv:
#   bionj_references.tsv: case, tree, split, length
# Two trees per matrix:
#   ape_bionj  R ape's bionj, which computes in single precision: its
#              lengths agree to about 1e-7 only, and at four clusters, where
#              the two complementary pairs always tie, rounding picks the pair
#              it joins, so lengths near the centre may differ more;
#   r_bionj    the same method in double precision written out below on
#              dense R matrices: the pair of least Q, the last one in the
#              order rows then columns among ties (at four clusters pairs
#              within a relative 1e-12 of the least count as tied).
# Needs: r-cran-ape, r-cran-phangorn. Run from anywhere:
#   Rscript tests/data/treesearch/make_bionj_references.R
suppressMessages({
  library(ape)
  library(phangorn)
})

file_arg <- sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE))
here <- normalizePath(dirname(file_arg))

source(file.path(here, "tree_splits.R"))

r_bionj <- function(D) {
  n <- nrow(D)
  V <- D
  act <- seq_len(n)
  lab <- colnames(D)
  while (length(act) > 2) {
    r <- length(act)
    S <- rowSums(D[act, act])
    Q <- matrix(Inf, r, r)
    for (s in 2:r) for (t in 1:(s - 1)) Q[s, t] <- (r - 2) * D[act[s], act[t]] - S[s] - S[t]
    tol <- if (r == 4) 1e-12 * max(abs(Q[is.finite(Q)])) else 0
    least <- min(Q)
    for (s in 2:r) for (t in 1:(s - 1)) if (Q[s, t] <= least + tol) { ia <- t; ib <- s }
    i <- act[ia]
    j <- act[ib]
    dij <- D[i, j]
    bi <- dij / 2 + (S[ia] - S[ib]) / (2 * (r - 2))
    bj <- dij / 2 + (S[ib] - S[ia]) / (2 * (r - 2))
    others <- act[-c(ia, ib)]
    vij <- V[i, j]
    L <- if (vij == 0) 0.5 else 0.5 + sum(V[j, others] - V[i, others]) / (2 * (r - 2) * vij)
    L <- min(1, max(0, L))
    dn <- L * (D[i, others] - bi) + (1 - L) * (D[j, others] - bj)
    vn <- L * V[i, others] + (1 - L) * V[j, others] - L * (1 - L) * vij
    D[i, others] <- dn
    D[others, i] <- dn
    V[i, others] <- vn
    V[others, i] <- vn
    lab[i] <- sprintf("(%s:%.17g,%s:%.17g)", lab[i], bi, lab[j], bj)
    act <- act[-ib]
  }
  d <- D[act[1], act[2]]
  read.tree(text = sprintf("(%s:%.17g,%s:%.17g);", lab[act[1]], d / 2, lab[act[2]], d / 2))
}

rows <- list()
for (case in c("sim10", "sim30", "sim80", "rand8", "rand20", "rand50")) {
  D <- read_phylip(file.path(here, paste0(case, ".phy")))
  rows[[case]] <- rbind(split_rows(case, "ape_bionj", bionj(D), nrow(D)),
                        split_rows(case, "r_bionj", r_bionj(D), nrow(D)))
}
out <- file.path(here, "bionj_references.tsv")
writeLines(c("# written by make_bionj_references.R: R ape bionj and a double-precision BIONJ in R", "# case\ttree\tsplit\tlength"), out)
write.table(do.call(rbind, rows), out, sep = "\t", quote = FALSE, row.names = FALSE, col.names = FALSE, append = TRUE)
