#!/usr/bin/env Rscript
# Random trees for the tree-adapter round trips, made by R ape's rtree, and
# ape's patristic distances of each tree (cophenetic), which the tests
# compare with the distances of the tree after it passed the adapters:
#   rtree_N.nwk        one rooted binary tree of N taxa (t1 .. tN)
#   rtree_N_dist.tsv   taxon A, taxon B, path length between them (A < B)
# Needs: r-cran-ape. Run from anywhere:
#   Rscript tests/data/divtime/make_adapter_trees.R
suppressMessages(library(ape))
args <- commandArgs(trailingOnly = FALSE)
here <- dirname(normalizePath(sub("^--file=", "", args[grep("^--file=", args)])))
set.seed(20261215)
for (n in c(5, 17, 60)) {
  tree <- rtree(n)
  tree$edge.length <- round(tree$edge.length, 6)
  write.tree(tree, file.path(here, sprintf("rtree_%d.nwk", n)), digits = 6)
  d <- cophenetic(tree)
  labs <- sort(rownames(d))
  rows <- c()
  for (i in seq_along(labs)) for (j in seq_along(labs)) if (labs[i] < labs[j])
    rows <- c(rows, sprintf("%s\t%s\t%.8f", labs[i], labs[j], d[labs[i], labs[j]]))
  writeLines(rows, file.path(here, sprintf("rtree_%d_dist.tsv", n)))
}
