#!/usr/bin/Rscript
# Writes uniform_protein.fasta and uniform_protein.nwk: 30 taxa x 600
# amino-acid sites simulated with phangorn simSeq under JTT with one rate
# for every site, on an ape rtree (seed fixed). Without rate variation the
# best gamma shape is infinite, where +G4 holds the model without it as its
# limit. Run from anywhere: Rscript make_uniform_protein.R (needs
# r-cran-phangorn).
suppressMessages(library(phangorn))
args <- commandArgs(trailingOnly = FALSE)
file_arg <- sub("^--file=", "", args[grep("^--file=", args)])
out_dir <- if (length(file_arg) == 1) dirname(normalizePath(file_arg)) else "."
set.seed(20261214)
tree <- rtree(30, br = function(n) runif(n, 0.02, 0.25))
tree$tip.label <- sprintf("U%02d", 1:30)
data <- simSeq(tree, l = 600, type = "AA", model = "JTT")
write.phyDat(data, file.path(out_dir, "uniform_protein.fasta"), format = "fasta")
write.tree(unroot(tree), file.path(out_dir, "uniform_protein.nwk"), digits = 17)
