# A simulated alignment and its true tree for the likelihood benchmarks:
# GTR (phangorn simSeq) on an ape rtree of TAXA taxa, SITES sites; writes
# OUT/aln.fasta and OUT/tree.nwk. Without ALPHA the sites fall into four
# rate classes of 0.2, 0.6, 1.2 and 2.0; with ALPHA into the four
# categories of a discrete gamma of that shape; with ALPHA "none" every
# site has rate 1. The seed is the number of taxa, so every script that
# asks for the same case gets the same data. BRANCHES "exp" draws the tree
# unrooted with exponential branch lengths of mean 0.05, many short and a
# few long as in trees of real data; otherwise (or "uniform") the tree is
# rooted with lengths drawn evenly from 0.005-0.08.
#   Rscript bench/ml_sim_alignment.R OUT TAXA SITES [ALPHA|none|"" [BRANCHES]]
suppressMessages(library(phangorn))
args <- commandArgs(trailingOnly = TRUE)
out <- args[1]
taxa <- as.integer(args[2])
sites <- as.integer(args[3])
alpha <- if (length(args) >= 4) args[4] else ""
branches <- if (length(args) >= 5) args[5] else "uniform"
set.seed(taxa)
tree <- if (branches == "exp") {
  rtree(taxa, rooted = FALSE, br = function(n) rexp(n, rate = 1 / 0.05))
} else {
  rtree(taxa, br = function(n) runif(n, 0.005, 0.08))
}
tree$tip.label <- paste0("T", formatC(1:taxa, width = nchar(taxa), flag = "0"))
q <- c(1.2, 4, 0.7, 0.9, 3.2, 1)
bf <- c(0.3, 0.2, 0.25, 0.25)
rates <- if (alpha == "") c(0.2, 0.6, 1.2, 2.0) else if (alpha == "none") 1 else discrete.gamma(as.numeric(alpha), 4)
parts <- lapply(rates, function(r) simSeq(tree, l = sites / length(rates), Q = q, bf = bf, rate = r))
data <- do.call(cbind, parts)
write.phyDat(data, file.path(out, "aln.fasta"), format = "fasta")
write.tree(tree, file.path(out, "tree.nwk"), digits = 10)
