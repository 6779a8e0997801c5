# Makes the tree explorer's test trees and the values two peers give for them:
#   Rscript tests/data/treewindows/make_reference.R   (r-cran-ape, r-cran-phangorn)
# nj40.nwk      a 40-taxon neighbor-joining tree of simulated distances
# sbl.ref       sum(edge.length) of each tree file (ape)
# pars_*.txt    an alignment and its tree, with the MPR state sets of every
#               node at every site (phangorn ancestral.pars, type "MPR")
suppressMessages({ library(ape); library(phangorn) })
here <- dirname(sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE)))
setwd(here)

set.seed(57)
truth <- rtree(40, tip.label = sprintf("Taxon_%02d", 1:40))
D <- cophenetic(truth)
noise <- matrix(runif(40 * 40, 0.98, 1.02), 40)
D <- D * (noise + t(noise)) / 2
diag(D) <- 0
nj40 <- nj(as.dist(D))
write.tree(nj40, "nj40.nwk", digits = 10)

set.seed(5757)
ptree <- rtree(8, tip.label = paste0("s", 1:8))
write.tree(ptree, "pars_tree.nwk", digits = 10)
aln <- simSeq(ptree, l = 30, rate = 0.6)
chars <- as.character(aln)
writeLines(paste(rownames(chars), apply(chars, 1, paste, collapse = ""), sep = "\t"), "pars_alignment.txt")

trees <- c("nj40.nwk", "pars_tree.nwk")
sbl <- sapply(trees, function(f) sum(read.tree(f)$edge.length))
writeLines(paste(trees, formatC(sbl, digits = 12, format = "f"), sep = "\t"), "sbl.ref")

ptree <- read.tree("pars_tree.nwk")
anc <- ancestral.pars(ptree, aln, type = "MPR")
levels <- attr(anc, "levels")
clade_of <- function(node) {
  tips <- if (node <= Ntip(ptree)) ptree$tip.label[node] else extract.clade(ptree, node)$tip.label
  paste(sort(tips), collapse = ",")
}
rows <- c()
index <- attr(anc, "index")
for (node in (Ntip(ptree) + 1):(Ntip(ptree) + ptree$Nnode)) {
  probs <- anc[[node]]
  for (site in seq_len(length(index))) {
    p <- probs[index[site], ]
    states <- toupper(paste(sort(levels[p > 0]), collapse = ""))
    rows <- c(rows, paste(clade_of(node), site, states, sep = "\t"))
  }
}
writeLines(rows, "pars_mpr.ref")
