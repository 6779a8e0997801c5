# A simulated alignment and its true tree for the likelihood benchmarks:
# GTR with four rate classes (phangorn simSeq) on an ape rtree of TAXA taxa,
# SITES sites; writes OUT/aln.fasta and OUT/tree.nwk. The seed is the number
# of taxa, so every script that asks for the same size gets the same data.
#   Rscript bench/ml_sim_alignment.R OUT TAXA SITES
suppressMessages(library(phangorn))
args <- commandArgs(trailingOnly = TRUE)
out <- args[1]
taxa <- as.integer(args[2])
sites <- as.integer(args[3])
set.seed(taxa)
tree <- rtree(taxa, br = function(n) runif(n, 0.005, 0.08))
tree$tip.label <- paste0("T", formatC(1:taxa, width = nchar(taxa), flag = "0"))
q <- c(1.2, 4, 0.7, 0.9, 3.2, 1)
bf <- c(0.3, 0.2, 0.25, 0.25)
parts <- lapply(c(0.2, 0.6, 1.2, 2.0), function(r) simSeq(tree, l = sites / 4, Q = q, bf = bf, rate = r))
data <- do.call(cbind, parts)
write.phyDat(data, file.path(out, "aln.fasta"), format = "fasta")
write.tree(tree, file.path(out, "tree.nwk"), digits = 10)
