#!/usr/bin/env Rscript
# Short simulated DNA alignments with several most-parsimonious trees, and
# every most-parsimonious tree of them (and of dna8 and dna12) as two exact
# programs find them: phangorn's bab and PHYLIP dnapenny.
#   exact_cases.tsv: case, number of taxa, sites (the alignments, taxa T0..);
#   exact_trees.tsv: case, program, length, one most-parsimonious tree (Newick).
# Also bootstrap supports of phangorn bootstrap.phyDat with pratchet on boot10:
#   boot_supports.tsv: case, replicates, taxa of one side of a split (sorted,
#   the side without T0), support in [0, 1], over all splits seen.
# Needs: r-cran-ape, r-cran-phangorn, phylip. Run from anywhere:
#   Rscript tests/data/parsimony/make_exact_references.R
suppressMessages({
  library(ape)
  library(phangorn)
})

file_arg <- sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE))
here <- if (length(file_arg)) normalizePath(dirname(file_arg)) else "tests/data/parsimony"
set.seed(20261216)

taxa <- function(n) sprintf("T%d", seq_len(n) - 1)

read_fasta <- function(file) {
  lines <- readLines(file)
  heads <- grep("^>", lines)
  seqs <- lines[heads + 1]
  m <- do.call(rbind, strsplit(seqs, ""))
  rownames(m) <- sub("^>", "", lines[heads])
  m
}

simulate <- function(n, l, scale) {
  tree <- rtree(n, rooted = FALSE, tip.label = taxa(n), br = function(k) runif(k, 0.02, 0.12) * scale)
  sim <- simSeq(tree, l = l, type = "DNA", Q = c(1, 3, 1, 1, 3, 1), bf = c(0.3, 0.2, 0.2, 0.3))
  toupper(as.character(sim))
}

dnapenny_trees <- function(m) {
  work <- tempfile("dnapenny")
  dir.create(work)
  old <- setwd(work)
  on.exit({ setwd(old); unlink(work, recursive = TRUE) })
  rows <- sprintf("%-10s%s", rownames(m), apply(m, 1, paste, collapse = ""))
  writeLines(c(sprintf("%5d %5d", nrow(m), ncol(m)), rows), "infile")
  system("printf 'Y\\n' | phylip dnapenny > /dev/null 2>&1")
  out <- readLines("outfile")
  len <- as.numeric(sub(".*requires a total of +", "", grep("requires a total of", out, value = TRUE)))[1]
  trees <- read.tree("outtree")
  if (inherits(trees, "phylo")) trees <- c(trees)
  list(length = len, trees = trees)
}

cases <- list(
  list(name = "exact6", n = 6, l = 14, scale = 2.5),
  list(name = "exact8", n = 8, l = 24, scale = 2.5),
  list(name = "exact10", n = 10, l = 40, scale = 2),
  list(name = "exact11", n = 11, l = 60, scale = 2),
  list(name = "exact12", n = 12, l = 70, scale = 2)
)
fasta_rows <- character(0)
case_rows <- character(0)
tree_rows <- character(0)
for (cs in cases) {
  m <- simulate(cs$n, cs$l, cs$scale)
  fasta_rows <- c(fasta_rows, paste(cs$name, paste0(rownames(m), "=", apply(m, 1, paste, collapse = ""), collapse = ";"),
                                    sep = "\t"))
}
for (name in c("dna8", "dna12")) {
  m <- read_fasta(file.path(here, paste0(name, ".fasta")))
  fasta_rows <- c(fasta_rows, paste(name, paste0(rownames(m), "=", apply(m, 1, paste, collapse = ""), collapse = ";"),
                                    sep = "\t"))
}
for (row in fasta_rows) {
  parts <- strsplit(row, "\t")[[1]]
  name <- parts[1]
  pairs <- strsplit(strsplit(parts[2], ";")[[1]], "=")
  m <- do.call(rbind, lapply(pairs, function(p) strsplit(p[2], "")[[1]]))
  rownames(m) <- sapply(pairs, `[`, 1)
  m <- m[order(as.integer(sub("^T", "", rownames(m)))), , drop = FALSE]
  data <- phyDat(tolower(m), type = "DNA")
  best <- bab(data, trace = 0)
  for (k in seq_along(best)) {
    t <- best[[k]]
    t$edge.length <- NULL
    tree_rows <- c(tree_rows, paste(name, "bab", parsimony(t, data), write.tree(t), sep = "\t"))
  }
  penny <- dnapenny_trees(m)
  for (i in seq_along(penny$trees)) {
    t <- penny$trees[[i]]
    t$edge.length <- NULL
    tree_rows <- c(tree_rows, paste(name, "dnapenny", penny$length, write.tree(t), sep = "\t"))
  }
  case_rows <- c(case_rows, paste(name, nrow(m), ncol(m), paste(apply(m, 1, paste, collapse = ""), collapse = ","),
                                  sep = "\t"))
}

# Bootstrap supports on a 10-taxon alignment.
boot_n <- 10
boot_reps <- 200
m <- simulate(boot_n, 150, 1.5)
m <- m[order(as.integer(sub("^T", "", rownames(m)))), , drop = FALSE]
case_rows <- c(case_rows, paste("boot10", nrow(m), ncol(m), paste(apply(m, 1, paste, collapse = ""), collapse = ","),
                                sep = "\t"))
data <- phyDat(tolower(m), type = "DNA")
boots <- bootstrap.phyDat(data, function(x) pratchet(x, trace = 0, minit = 5, k = 3, all = FALSE), bs = boot_reps)
split_key <- function(tips) {
  idx <- sort(as.integer(sub("^T", "", tips)))
  if (0 %in% idx) idx <- setdiff(0:(boot_n - 1), idx)
  paste(sort(idx), collapse = ",")
}
counts <- list()
for (i in seq_along(boots)) {
  t <- unroot(boots[[i]])
  for (node in (boot_n + 1):(boot_n + t$Nnode)) {
    tips <- t$tip.label[Descendants(t, node, "tips")[[1]]]
    if (length(tips) < 2 || length(tips) > boot_n - 2) next
    key <- split_key(tips)
    counts[[key]] <- (if (is.null(counts[[key]])) 0 else counts[[key]]) + 1
  }
}
boot_rows <- sapply(names(counts), function(key) paste("boot10", boot_reps, key, sprintf("%.4f", counts[[key]] / boot_reps),
                                                      sep = "\t"))

header <- function(text) paste("#", text)
writeLines(c(header("case\ttaxa\tsites\tsequences of T0, T1, ... (comma-separated)"), case_rows),
           file.path(here, "exact_cases.tsv"))
writeLines(c(header("case\tprogram\tlength\tnewick"), tree_rows), file.path(here, "exact_trees.tsv"))
writeLines(c(header("case\treplicates\tsplit (taxa without T0)\tsupport"), boot_rows),
           file.path(here, "boot_supports.tsv"))
