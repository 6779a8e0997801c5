# Helpers of the reference scripts beside this file: PHYLIP matrices of
# taxa T0, T1, ... and trees written as their splits with edge lengths.

taxon_names <- function(n) sprintf("T%d", seq_len(n) - 1)

read_phylip <- function(file) {
  lines <- readLines(file)
  n <- as.integer(lines[1])
  D <- t(vapply(lines[-1], function(l) as.numeric(strsplit(trimws(substring(l, 11)), " +")[[1]]), numeric(n)))
  dimnames(D) <- list(taxon_names(n), taxon_names(n))
  D
}

tips_below <- function(tree, node) {
  d <- Descendants(tree, node, "tips")[[1]]
  as.integer(sub("^T", "", tree$tip.label[d]))
}

split_rows <- function(case, name, tree, n) {
  splits <- character(0)
  lengths <- numeric(0)
  for (e in seq_len(nrow(tree$edge))) {
    below <- tips_below(tree, tree$edge[e, 2])
    side <- rep(0L, n)
    side[below + 1] <- 1L
    if (side[1] == 1L) side <- 1L - side
    splits <- c(splits, paste(side, collapse = ""))
    lengths <- c(lengths, tree$edge.length[e])
  }
  total <- tapply(lengths, splits, sum)
  data.frame(case = case, tree = name, split = names(total), length = sprintf("%.15g", as.numeric(total)))
}
