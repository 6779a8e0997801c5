#!/usr/bin/env Rscript
# Writes the alignments of the main window's end-to-end analysis tests and
# what R ape makes of them:
#   nj40.fasta        40 sequences x 600 sites simulated by phangorn's simSeq
#                     under the Kimura 2-parameter model (kappa 4) on a
#                     random tree;
#   nj40_splits.tsv   split, length: ape's nj(dist.dna(x, "K80")), each edge
#                     as a 0/1 string over T0..T39 with T0 on the 0 side;
#   nj40_k80.tsv      i, j, d: ape's dist.dna(x, "K80") for every pair i > j;
#   ml10.fasta        10 sequences x 500 sites simulated the same way, for
#                     the likelihood tree (make_iqtree_reference.sh adds
#                     iqtree2's log likelihood).
# Needs: r-cran-ape, r-cran-phangorn. Run from anywhere:
#   Rscript tests/data/mainwindow/make_references.R
suppressMessages({
  library(ape)
  library(phangorn)
})

file_arg <- sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE))
here <- normalizePath(dirname(file_arg))
source(file.path(here, "..", "treesearch", "tree_splits.R"))
source(file.path(here, "..", "simseq_helpers.R"))
set.seed(20261216)

# rate order of simSeq: AC, AG, AT, CG, CT, GT
k80 <- c(1, 4, 1, 1, 4, 1)

n <- 40
tree <- rtree(n, tip.label = taxon_names(n))
tree$edge.length <- 0.01 + tree$edge.length * 0.08
x <- simSeq(tree, l = 600, type = "DNA", Q = k80)
m <- as.character(x)[taxon_names(n), ]
write_fasta(m, file.path(here, "nj40.fasta"))

d <- dist.dna(as.DNAbin(m), model = "K80")
nj_tree <- nj(d)
rows <- split_rows("nj40", "ape_nj", nj_tree, n)
out <- file.path(here, "nj40_splits.tsv")
writeLines(c("# written by make_references.R: ape nj(dist.dna(x, \"K80\"))", "# split\tlength"), out)
suppressWarnings(write.table(rows[, c("split", "length")], out, sep = "\t", quote = FALSE, row.names = FALSE,
                             col.names = FALSE, append = TRUE))

D <- as.matrix(d)
pairs <- which(lower.tri(D), arr.ind = TRUE)
out <- file.path(here, "nj40_k80.tsv")
writeLines(c("# written by make_references.R: ape dist.dna(x, \"K80\"), taxa from 0", "# i\tj\td"), out)
write.table(data.frame(i = pairs[, 1] - 1, j = pairs[, 2] - 1, d = sprintf("%.15g", D[pairs])), out, sep = "\t",
            quote = FALSE, row.names = FALSE, col.names = FALSE, append = TRUE)

n <- 10
tree <- rtree(n, tip.label = taxon_names(n))
tree$edge.length <- 0.03 + tree$edge.length * 0.15
x <- simSeq(tree, l = 500, type = "DNA", Q = k80)
m <- as.character(x)[taxon_names(n), ]
write_fasta(m, file.path(here, "ml10.fasta"))
