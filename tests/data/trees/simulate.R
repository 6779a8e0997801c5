# Random trees, an alignment simulated on one of them, and the reference
# values of ape and phangorn for them. Run by make_reference.sh.
suppressMessages({ library(ape); library(phangorn) })
set.seed(20261215)

labels <- function(n) sprintf("T%02d", seq_len(n))
# The side of a split that does not hold the first name in sorted order.
split_key <- function(members, all) {
  first <- sort(all)[1]
  side <- if (first %in% members) setdiff(all, members) else members
  paste(sort(side), collapse = ",")
}

# Random unrooted trees of several sizes, lengths to six decimals.
sizes <- c(4, 7, 12, 25, 60)
random <- lapply(sizes, function(n) {
  t <- rtree(n, rooted = FALSE, tip.label = labels(n))
  t$edge.length <- round(t$edge.length, 6)
  t
})
class(random) <- "multiPhylo"
write.tree(random, "random.nwk")

# Patristic distances of every random tree.
out <- c()
for (i in seq_along(random)) {
  d <- cophenetic(random[[i]])
  for (a in rownames(d)) for (b in colnames(d))
    if (a < b) out <- c(out, sprintf("dist\t%d\t%s\t%s\t%.10f", i - 1, a, b, d[a, b]))
}
writeLines(out, "random_patristic.txt")

# Twelve-taxon trees a few rearrangements apart, for consensus and RF.
base <- rtree(12, rooted = FALSE, tip.label = labels(12))
base$edge.length <- round(base$edge.length, 6)
set <- c(rNNI(base, moves = 1, n = 20), rNNI(base, moves = 3, n = 20))
for (i in seq_along(set)) set[[i]]$edge.length <- round(set[[i]]$edge.length, 6)
write.tree(set, "nni_set.nwk")

rf <- as.matrix(RF.dist(set))
out <- c()
for (i in 1:nrow(rf)) for (j in 1:ncol(rf))
  if (i < j) out <- c(out, sprintf("rf\t%d\t%d\t%d", i - 1, j - 1, rf[i, j]))
writeLines(out, "nni_set_rf.txt")

all <- labels(12)
sp <- as.splits(set)
w <- attr(sp, "weights")
lab <- attr(sp, "labels")
out <- c()
for (k in seq_along(sp)) {
  members <- lab[sp[[k]]]
  if (length(members) < 2 || length(members) > length(all) - 2) next
  out <- c(out, sprintf("split\t%s\t%d", split_key(members, all), as.integer(w[k])))
}
for (p in c(0.5, 1)) {
  con <- consensus(set, p = p)
  csp <- as.splits(con)
  clab <- attr(csp, "labels")
  kind <- if (p == 1) "strict" else "majority"
  for (k in seq_along(csp)) {
    members <- clab[csp[[k]]]
    if (length(members) < 2 || length(members) > length(all) - 2) next
    out <- c(out, sprintf("%s\t%s\t", kind, split_key(members, all)))
  }
}
writeLines(out, "nni_set_splits.txt")

# The alignment for the tree programs: 12 taxa, 400 sites.
sim_tree <- rtree(12, rooted = FALSE, tip.label = labels(12))
sim_tree$edge.length <- sim_tree$edge.length / 4
aln <- simSeq(sim_tree, l = 400, type = "DNA")
write.phyDat(aln, "sim.phy", format = "phylip")
write.phyDat(aln, "sim.fasta", format = "fasta")
