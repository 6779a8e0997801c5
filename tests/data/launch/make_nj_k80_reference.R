#!/usr/bin/env Rscript
# Writes the alignment of the distance-tree launch test and the tree R ape
# builds from it:
#   nj_k80.fasta       14 sequences x 900 sites simulated by phangorn's simSeq
#                      under the Kimura 2-parameter model (kappa 3) on a
#                      random tree;
#   nj_k80_splits.tsv  split, length: ape's nj(dist.dna(x, "K80")), each edge
#                      as a 0/1 string over T0..T13 with T0 on the 0 side.
# Needs: r-cran-ape, r-cran-phangorn. Run from anywhere:
#   Rscript tests/data/launch/make_nj_k80_reference.R
suppressMessages({
  library(ape)
  library(phangorn)
})

file_arg <- sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE))
here <- normalizePath(dirname(file_arg))
source(file.path(here, "..", "treesearch", "tree_splits.R"))
source(file.path(here, "..", "simseq_helpers.R"))
set.seed(20261216)

n <- 14
tree <- rtree(n, tip.label = taxon_names(n))
tree$edge.length <- 0.02 + tree$edge.length * 0.12
# rate order of simSeq: AC, AG, AT, CG, CT, GT
x <- simSeq(tree, l = 900, type = "DNA", Q = c(1, 3, 1, 1, 3, 1))
m <- as.character(x)[taxon_names(n), ]
write_fasta(m, file.path(here, "nj_k80.fasta"))

d <- dist.dna(as.DNAbin(x), model = "K80")
nj_tree <- nj(d)
rows <- split_rows("nj_k80", "ape_nj", nj_tree, n)
out <- file.path(here, "nj_k80_splits.tsv")
writeLines(c("# written by make_nj_k80_reference.R: ape nj(dist.dna(x, \"K80\"))", "# split\tlength"), out)
suppressWarnings(write.table(rows[, c("split", "length")], out, sep = "\t", quote = FALSE, row.names = FALSE,
                             col.names = FALSE, append = TRUE))
