#!/usr/bin/Rscript
# Writes mt_protein_bionj.nwk: the BIONJ topology (ape bionj) of the
# proportions of differing sites of mt_protein.fasta, the initial tree the
# analyzer builds for amino-acid data of fewer than 1,000 sites. Unrooted,
# without branch lengths. Run from anywhere: Rscript make_protein_bionj.R
# (needs r-cran-phangorn).
suppressMessages(library(phangorn))
args <- commandArgs(trailingOnly = FALSE)
file_arg <- sub("^--file=", "", args[grep("^--file=", args)])
out_dir <- if (length(file_arg) == 1) dirname(normalizePath(file_arg)) else "."
prot <- read.phyDat(file.path(out_dir, "mt_protein.fasta"), format = "fasta", type = "AA")
tree <- unroot(bionj(dist.hamming(prot)))
tree$edge.length <- NULL
write.tree(tree, file.path(out_dir, "mt_protein_bionj.nwk"))
