# Writes trees.nwk and the ape/phangorn reference tables for it.
suppressMessages({ library(ape); library(phangorn) })
set.seed(20261215)
sizes <- c(5, 8, 13, 21, 34, 60)
trees <- lapply(sizes, function(n) {
  t <- rtree(n, rooted = TRUE, tip.label = sprintf("T%02d", seq_len(n)))
  t$edge.length <- round(runif(nrow(t$edge), 0.01, 1), 4)
  t
})
write.tree(trees[[1]], "trees.nwk")
for (i in 2:length(trees)) write.tree(trees[[i]], "trees.nwk", append = TRUE)
trees <- read.tree("trees.nwk")

clade_of <- function(t, node) paste(sort(t$tip.label[Descendants(t, node, "tips")[[1]]]), collapse = ",")
tab <- function(df, file) write.table(df, file, sep = "\t", quote = FALSE, row.names = FALSE, col.names = FALSE)

# The two root branches of a rooted tree: clade and length of each, the side
# holding the alphabetically first tip first.
root_sides <- function(t) {
  r <- length(t$tip.label) + 1
  kids <- t$edge[t$edge[, 1] == r, 2]
  cl <- sapply(kids, function(k) clade_of(t, k))
  len <- sapply(kids, function(k) t$edge.length[t$edge[, 2] == k])
  first <- which(sapply(cl, function(x) sort(t$tip.label)[1] %in% strsplit(x, ",")[[1]]))
  o <- c(first, setdiff(seq_along(kids), first))
  c(cl[o[1]], sprintf("%.10f", len[o[1]]), cl[o[2]], sprintf("%.10f", len[o[2]]))
}

mid <- do.call(rbind, lapply(seq_along(trees), function(i)
  c(i - 1, "phangorn", root_sides(midpoint(trees[[i]])))))
tab(mid, "midpoint_phangorn.ref")

depths <- do.call(rbind, lapply(seq_along(trees), function(i) {
  t <- trees[[i]]
  d <- node.depth.edgelength(t)
  do.call(rbind, lapply(seq_along(d), function(v) c(i - 1, clade_of(t, v), sprintf("%.10f", d[v]))))
}))
tab(depths, "depths.ref")

coph <- do.call(rbind, lapply(seq_along(trees), function(i) {
  m <- cophenetic(trees[[i]])
  p <- which(upper.tri(m), arr.ind = TRUE)
  cbind(i - 1, rownames(m)[p[, 1]], colnames(m)[p[, 2]], sprintf("%.10f", m[p]))
}))
tab(coph, "cophenetic.ref")

tab(do.call(rbind, lapply(seq_along(trees), function(i)
  c(i - 1, paste(trees[[i]]$tip.label, collapse = ",")))), "tiporder.ref")

# Outgroups: a clade of each tree that does not hang from the root (so that
# rooting moves the root), and a single taxon; every clade of the tree rooted
# on it.
og <- do.call(rbind, lapply(seq_along(trees), function(i) {
  t <- trees[[i]]
  n <- length(t$tip.label)
  r <- n + 1
  inner <- setdiff((n + 2):(n + t$Nnode), t$edge[t$edge[, 1] == r, 2])
  sizes <- sapply(inner, function(v) length(Descendants(t, v, "tips")[[1]]))
  pick <- inner[which(sizes <= n / 2)]
  sets <- list(t$tip.label[n])
  if (length(pick) > 0) sets <- c(sets, list(t$tip.label[Descendants(t, pick[length(pick)], "tips")[[1]]]))
  do.call(rbind, lapply(sets, function(s) {
    rt <- root(t, outgroup = s, resolve.root = TRUE)
    cl <- sapply((n + 1):(n + rt$Nnode), function(v) clade_of(rt, v))
    cbind(i - 1, paste(sort(s), collapse = ","), cl)
  }))
}))
tab(og, "outgroup.ref")
