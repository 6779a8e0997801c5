# The same check with ape: each export read with read.tree, RF distance 0
# (dist.topo, rooted) and equal edge lengths per clade.
#   Rscript check_newick_exports.R <folder with the exports> <folder with the inputs>
suppressMessages(library(ape))
args <- commandArgs(TRUE)
exports <- c(rooted12_lengths.nwk = "rooted12.nwk", rooted12_topology.nwk = "rooted12.nwk",
             rooted30_lengths.nwk = "rooted30.nwk", rooted30_all.nwk = "rooted30.nwk")
clade_lengths <- function(tr) {
  n <- length(tr$tip.label)
  keys <- sapply(tr$edge[, 2], function(child)
    paste(sort(if (child <= n) tr$tip.label[child] else extract.clade(tr, child)$tip.label), collapse = ","))
  setNames(tr$edge.length, keys)
}
failed <- FALSE
for (name in sort(names(exports))) {
  want <- read.tree(file.path(args[2], exports[[name]]))
  got <- read.tree(file.path(args[1], name))
  if (inherits(got, "phylo")) got <- list(got)
  for (k in seq_along(got)) {
    rf <- suppressWarnings(dist.topo(want, got[[k]], method = "PH85"))
    same <- "none"
    if (!is.null(got[[k]]$edge.length)) {
      w <- clade_lengths(want); g <- clade_lengths(got[[k]])
      same <- if (setequal(names(w), names(g)) && all(abs(w[names(g)] - g) <= 5.01e-9)) "equal" else "differ"
    }
    cat(name, k, rf, same, "\n")
    if (rf != 0 || same == "differ") failed <- TRUE
  }
}
quit(status = if (failed) 1 else 0)
