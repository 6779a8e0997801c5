# Makes the rooted trees the explorer's export tests read and what ape says
# of them: every edge as the sorted taxa below it and its length.
#   Rscript tests/data/treewindows/exports/make_reference.R   (r-cran-ape)
# rooted12.nwk, rooted30.nwk   random rooted trees with branch lengths
# unrooted12.nwk               rooted12.nwk unrooted (a three-way base), for rerooting
# edges.ref                    tree, taxa below the edge (comma-joined), length
suppressMessages(library(ape))
here <- dirname(sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE)))
setwd(here)

set.seed(5959)
trees <- list(rooted12 = rtree(12, tip.label = sprintf("T%02d", 1:12)),
              rooted30 = rtree(30, tip.label = sprintf("Sp_%02d", 1:30)))
lines <- character(0)
for (name in names(trees)) {
  write.tree(trees[[name]], paste0(name, ".nwk"), digits = 10)
  tr <- read.tree(paste0(name, ".nwk"))
  n <- length(tr$tip.label)
  for (e in seq_len(nrow(tr$edge))) {
    child <- tr$edge[e, 2]
    tips <- if (child <= n) tr$tip.label[child] else extract.clade(tr, child)$tip.label
    lines <- c(lines, paste(name, paste(sort(tips), collapse = ","),
                            formatC(tr$edge.length[e], digits = 10, format = "f"), sep = "\t"))
  }
}
writeLines(lines, "edges.ref")
write.tree(unroot(trees$rooted12), "unrooted12.nwk", digits = 10)
