#!/usr/bin/Rscript
# Writes woodmouse_nj.nwk: the neighbor-joining topology (ape nj) of the
# p-distances of ape's woodmouse (../likelihood/real_woodmouse.fasta), with
# pairwise deletion of its missing data, on which the model test fits its
# models and the peer is given. Run from anywhere: Rscript
# make_woodmouse_nj.R (needs r-cran-ape).
suppressMessages(library(ape))
args <- commandArgs(trailingOnly = FALSE)
file_arg <- sub("^--file=", "", args[grep("^--file=", args)])
out_dir <- if (length(file_arg) == 1) dirname(normalizePath(file_arg)) else "."
source(file.path(out_dir, "..", "simseq_helpers.R"))
dna <- read.dna(file.path(out_dir, "..", "likelihood", "real_woodmouse.fasta"), format = "fasta")
write_topology(nj(dist.dna(dna, model = "raw", pairwise.deletion = TRUE)), file.path(out_dir, "woodmouse_nj.nwk"))
