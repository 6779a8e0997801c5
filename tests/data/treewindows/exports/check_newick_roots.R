# How ape reads the explorer's exports of unrooted12.nwk rerooted on screen:
# whether the tree is rooted and the taxa and lengths of the root's branches;
# and where phangorn puts the midpoint root of unrooted12.nwk.
#   Rscript check_newick_roots.R <folder with the exports> <folder with the inputs>
# Prints "peer file rooted children clades lengths": the clades are the root
# branches' taxa (sorted, comma-joined, the clades sorted and joined by ";"),
# the lengths in the same order with 8 decimals.
suppressMessages({ library(ape); library(phangorn) })
args <- commandArgs(TRUE)
root_line <- function(peer, name, tr) {
  n <- length(tr$tip.label)
  r <- n + 1
  kids <- tr$edge[tr$edge[, 1] == r, 2]
  clades <- sapply(kids, function(k)
    paste(sort(if (k <= n) tr$tip.label[k] else extract.clade(tr, k)$tip.label), collapse = ","))
  lengths <- tr$edge.length[match(kids, tr$edge[, 2])]
  o <- order(clades)
  cat(peer, name, if (is.rooted(tr)) "rooted" else "unrooted", length(kids),
      paste(clades[o], collapse = ";"), paste(sprintf("%.8f", lengths[o]), collapse = ";"), "\n")
}
for (name in c("rerooted12_branch.nwk", "rerooted12_midpoint.nwk", "rerooted12_none.nwk", "rerooted12_outgroup.nwk"))
  root_line("ape", name, read.tree(file.path(args[1], name)))
root_line("phangorn", "unrooted12.nwk", midpoint(read.tree(file.path(args[2], "unrooted12.nwk"))))
