#!/usr/bin/env Rscript
# Reference values for the analysis record's tests, made by R ape/phangorn:
#  - deletion_alignment.fasta: a simulated DNA alignment (fixed seed) with
#    gaps, missing data and ambiguity codes dropped in;
#  - deletion_expected.tsv: the sites that complete and partial deletion keep,
#    found by ape's del.colgapsonly after every cell that is not A, C, G or T
#    was turned into a gap;
#  - species_tree_expected.tsv: what ape reads from the built-in species tree.
# Run from this folder: Rscript make_reference.R
suppressMessages({ library(ape); library(phangorn) })
set.seed(20261215)
ntaxa <- 12; nsites <- 150
tree <- rtree(ntaxa, tip.label = sprintf("taxon%02d", 1:ntaxa))
aln <- as.character(simSeq(tree, l = nsites, type = "DNA", rate = 0.4))
aln <- toupper(aln)
# Columns get different amounts of damage so every threshold matters.
for (j in 1:nsites) {
  k <- sample(0:10, 1, prob = c(0.3, 0.15, 0.1, 0.1, 0.08, 0.07, 0.05, 0.05, 0.04, 0.03, 0.03))
  if (k > 0) {
    rows <- sample(1:ntaxa, k)
    aln[rows, j] <- sample(c("-", "N", "?", "R", "Y"), k, replace = TRUE)
  }
}
con <- file("deletion_alignment.fasta", "w")
for (i in 1:ntaxa) writeLines(c(paste0(">", rownames(aln)[i]), paste(aln[i, ], collapse = "")), con)
close(con)

asGaps <- aln
asGaps[!(asGaps %in% c("A", "C", "G", "T"))] <- "-"
dna <- as.DNAbin(tolower(asGaps))
colnames(dna) <- 1:nsites
kept <- function(threshold) {
  res <- del.colgapsonly(dna, threshold = threshold)
  as.integer(colnames(res))
}
out <- c("# case\tcoverage\tkept_count\tkept_sites (1-based)")
# A site survives while its missing cells stay below threshold x n, so the
# threshold of a deletion that allows m missing taxa is (m + 1) / n.
cases <- list(list("complete", 0, 0), list("partial", 30, NA), list("partial", 50, NA),
              list("partial", 70, NA), list("partial", 80, NA), list("partial", 95, NA), list("partial", 100, NA))
for (cs in cases) {
  cov <- cs[[2]]
  m <- if (cs[[1]] == "complete") 0 else ntaxa - max(1, ceiling(ntaxa * cov / 100))
  s <- kept((m + 1) / ntaxa)
  out <- c(out, paste(cs[[1]], cov, length(s), paste(s, collapse = ","), sep = "\t"))
}
out <- c(out, paste("pairwise", -1, nsites, paste(1:nsites, collapse = ","), sep = "\t"))
writeLines(out, "deletion_expected.tsv")

species <- read.tree(text = readLines("species_tree.nwk"))
depth <- max(node.depth.edgelength(species))
sp <- c("# quantity\tvalue",
        paste("tips", Ntip(species), sep = "\t"),
        paste("binary", is.binary(species), sep = "\t"),
        paste("ultrametric", is.ultrametric(species, tol = 1e-6), sep = "\t"),
        paste("root_height", format(depth, digits = 10), sep = "\t"),
        paste("labelled_nodes", paste(sort(species$node.label[species$node.label != ""]), collapse = ","), sep = "\t"))
writeLines(sp, "species_tree_expected.tsv")
