#!/usr/bin/env Rscript
# Writes the distance matrices of the distance-tree tests and the trees that
# independent programs build from them: neighbor joining by R ape, quicktree
# and PHYLIP neighbor; UPGMA by R phangorn, quicktree and PHYLIP neighbor;
# ordinary least-squares branch lengths by a plain linear least-squares fit
# (R qr.solve on the path design matrix); a minimum-evolution tree by ape's
# fastme.ols. Every tree is written as its splits with their lengths:
#   references.tsv: case, tree, split, length
# where a split is a 0/1 string over the taxa with taxon 0 on the 0 side (a
# rooted tree's two root edges are one split, their lengths added), and
#   topologies.tsv: case, tree, k, des1, des2
# gives a tree in the node numbering of the program (taxa 0..n-1, internal
# node n+k holds pair k, root last).
# Needs: r-cran-ape, r-cran-phangorn, quicktree, phylip. Run from anywhere:
#   Rscript tests/data/treesearch/make_references.R
suppressMessages({
  library(ape)
  library(phangorn)
})

file_arg <- sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE))
here <- normalizePath(dirname(file_arg))
set.seed(20261215)
source(file.path(here, "tree_splits.R"))

write_phylip <- function(D, file) {
  n <- nrow(D)
  rows <- vapply(seq_len(n), function(i)
    paste0(formatC(taxon_names(n)[i], width = -10), paste(sprintf("%.10f", D[i, ]), collapse = " ")), "")
  writeLines(c(sprintf("%5d", n), rows), file)
}

# Ordinary least squares on the design matrix of the unrooted tree: one
# column per edge, one row per pair, 1 where the edge lies on the path.
ols_tree <- function(tree, D) {
  tree <- unroot(tree)
  n <- nrow(D)
  pairs <- which(lower.tri(D), arr.ind = TRUE)
  X <- matrix(0, nrow(pairs), nrow(tree$edge))
  for (e in seq_len(nrow(tree$edge))) {
    below <- tips_below(tree, tree$edge[e, 2])
    inside <- (pairs[, 1] - 1) %in% below
    other <- (pairs[, 2] - 1) %in% below
    X[, e] <- as.numeric(xor(inside, other))
  }
  y <- D[pairs]
  tree$edge.length <- qr.solve(X, y)
  tree
}

peer_tree <- function(text) read.tree(text = paste(text, collapse = ""))

quicktree <- function(file, upgma = FALSE) {
  peer_tree(system2("quicktree", c(if (upgma) "-upgma", "-in", "m", "-out", "t", file), stdout = TRUE))
}

phylip_neighbor <- function(file, upgma = FALSE) {
  dir <- tempfile("neighbor")
  dir.create(dir)
  file.copy(file, file.path(dir, "infile"))
  old <- setwd(dir)
  on.exit(setwd(old))
  system2("/usr/lib/phylip/bin/neighbor", input = c(if (upgma) "N", "Y"), stdout = FALSE, stderr = FALSE)
  read.tree("outtree")
}

topology_rows <- function(case, name, tree, n) {
  tree <- root(tree, outgroup = sprintf("T%d", n - 1), resolve.root = TRUE)
  pairs <- matrix(0L, n - 1, 2)
  next_id <- n
  number <- function(node) {
    if (node <= n) return(as.integer(sub("^T", "", tree$tip.label[node])))
    kids <- tree$edge[tree$edge[, 1] == node, 2]
    a <- number(kids[1])
    b <- number(kids[2])
    id <- next_id
    next_id <<- next_id + 1L
    pairs[id - n + 1, ] <<- c(a, b)
    id
  }
  number(n + 1)
  data.frame(case = case, tree = name, k = seq_len(n - 1) - 1L, des1 = pairs[, 1], des2 = pairs[, 2])
}

simulated_matrix <- function(n, sites) {
  tree <- rtree(n, tip.label = taxon_names(n), br = function(k) runif(k, 0.01, 0.08))
  seqs <- simSeq(tree, l = sites)
  as.matrix(dist.ml(seqs, model = "JC69"))
}

random_matrix <- function(n) {
  D <- matrix(runif(n * n, 0.1, 1.0), n, n)
  D <- (D + t(D)) / 2
  diag(D) <- 0
  D
}

cases <- list(sim10 = function() simulated_matrix(10, 2000),
              sim30 = function() simulated_matrix(30, 3000),
              sim80 = function() simulated_matrix(80, 5000),
              rand8 = function() random_matrix(8),
              rand20 = function() random_matrix(20),
              rand50 = function() random_matrix(50))

refs <- list()
topos <- list()
for (case in names(cases)) {
  file <- file.path(here, paste0(case, ".phy"))
  write_phylip(cases[[case]](), file)
  D <- read_phylip(file)
  n <- nrow(D)
  nj_tree <- nj(D)
  me_tree <- fastme.ols(D, nni = TRUE)
  refs[[case]] <- rbind(
    split_rows(case, "ape_nj", nj_tree, n),
    split_rows(case, "quicktree_nj", quicktree(file), n),
    split_rows(case, "phylip_nj", phylip_neighbor(file), n),
    split_rows(case, "phangorn_upgma", upgma(D), n),
    split_rows(case, "quicktree_upgma", quicktree(file, upgma = TRUE), n),
    split_rows(case, "phylip_upgma", phylip_neighbor(file, upgma = TRUE), n),
    split_rows(case, "lsq_on_nj", ols_tree(nj_tree, D), n),
    split_rows(case, "fastme_ols", me_tree, n),
    split_rows(case, "lsq_on_fastme", ols_tree(me_tree, D), n))
  topos[[case]] <- topology_rows(case, "fastme_ols", me_tree, n)
}

header <- function(file, text) writeLines(text, file)
out <- file.path(here, "references.tsv")
header(out, c("# written by make_references.R: ape, phangorn, quicktree, PHYLIP neighbor, least squares",
              "# case\ttree\tsplit\tlength"))
write.table(do.call(rbind, refs), out, sep = "\t", quote = FALSE, row.names = FALSE, col.names = FALSE,
            append = TRUE)
out <- file.path(here, "topologies.tsv")
header(out, c("# written by make_references.R: trees in the program's node numbering", "# case\ttree\tk\tdes1\tdes2"))
write.table(do.call(rbind, topos), out, sep = "\t", quote = FALSE, row.names = FALSE, col.names = FALSE,
            append = TRUE)
