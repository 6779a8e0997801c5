# The UPGMA test's input and the values a peer gives for it:
#   Rscript tests/data/treewindows/upgma/make_reference.R   (r-cran-ape)
# k2p40.dist   K2P distances of a 40-taxon alignment simulated here on a
#              random tree (600 sites, transitions twice as likely): the
#              names, then one row of 40 distances per taxon
# k2p40.fasta  the alignment itself, for the runs from sequence data
# upgma40.nwk  ape's UPGMA tree of them (average-linkage clustering made a
#              tree; branch lengths are half the joining distances)
# upgma40.ref  the lengths of the two root branches (the shorter first), the
#              root's height and the least and greatest root-to-tip depth
suppressMessages(library(ape))
here <- dirname(sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE)))
setwd(here)

set.seed(8640)
n <- 40
sites <- 600
tree <- rtree(n, tip.label = sprintf("tx%02d", 1:n), br = function(k) runif(k, 0.01, 0.12))
tree <- reorder(tree, "cladewise")
bases <- c("A", "G", "C", "T")
transition <- c(A = "G", G = "A", C = "T", T = "C")
seqs <- matrix("", Ntip(tree) + tree$Nnode, sites)
seqs[Ntip(tree) + 1, ] <- sample(bases, sites, replace = TRUE)
for (e in seq_len(nrow(tree$edge))) {
  from <- tree$edge[e, 1]
  to <- tree$edge[e, 2]
  s <- seqs[from, ]
  changes <- rpois(sites, tree$edge.length[e])
  for (i in which(changes > 0))
    for (k in seq_len(changes[i]))
      s[i] <- if (runif(1) < 2 / 3) transition[[s[i]]] else sample(setdiff(bases, c(s[i], transition[[s[i]]])), 1)
  seqs[to, ] <- s
}
aln <- as.DNAbin(seqs[1:n, ])
rownames(aln) <- tree$tip.label
write.dna(aln, "k2p40.fasta", format = "fasta", colsep = "")
D <- as.matrix(dist.dna(aln, model = "K80"))

out <- c(paste(rownames(D), collapse = " "),
         apply(D, 1, function(r) paste(formatC(r, digits = 10, format = "f"), collapse = " ")))
writeLines(out, "k2p40.dist")

u <- as.phylo(hclust(as.dist(D), method = "average"))
write.tree(u, "upgma40.nwk", digits = 10)
root <- Ntip(u) + 1
rootEdges <- sort(u$edge.length[u$edge[, 1] == root])
depths <- node.depth.edgelength(u)[1:Ntip(u)]
writeLines(c(sprintf("root_branch_short\t%.10f", rootEdges[1]),
             sprintf("root_branch_long\t%.10f", rootEdges[2]),
             sprintf("root_height\t%.10f", max(depths)),
             sprintf("min_tip_depth\t%.10f", min(depths)),
             sprintf("max_tip_depth\t%.10f", max(depths))), "upgma40.ref")
