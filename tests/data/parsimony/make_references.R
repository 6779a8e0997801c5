#!/usr/bin/env Rscript
# Simulated alignments for the parsimony tests and what independent programs
# say about them. Alignments (FASTA, taxa T0..Tn-1) come from phangorn's
# simSeq on random trees with a fixed seed; the amb* sets get some N, ? and
# ambiguity letters. For fixed random trees (trees.nwk: case, tree id, Newick):
#   lengths.tsv:   case, tree, Fitch length (phangorn parsimony), CI and RI
#                  over all sites and over the informative sites (phangorn CI,
#                  RI; unambiguous sets only), and PHYLIP dnapars's length of
#                  the same user tree (DNA sets only, "-" elsewhere);
#   optimum.tsv:   case, method, length: the optimum that phangorn bab proves
#                  (at most 12 taxa) or the length pratchet reaches;
#   ancestral.tsv: case, tree, site (from 0), the taxa below the node (a
#                  sorted list of taxon numbers), the node's MPR state set
#                  (phangorn ancestral.pars) as letters.
# Needs: r-cran-ape, r-cran-phangorn, phylip. Run from anywhere:
#   Rscript tests/data/parsimony/make_references.R
suppressMessages({
  library(ape)
  library(phangorn)
})

file_arg <- sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE))
here <- if (length(file_arg)) normalizePath(dirname(file_arg)) else "tests/data/parsimony"
set.seed(20261215)

taxa <- function(n) sprintf("T%d", seq_len(n) - 1)

write_fasta <- function(m, file) {
  lines <- character(0)
  for (i in seq_len(nrow(m))) lines <- c(lines, paste0(">", rownames(m)[i]), paste(m[i, ], collapse = ""))
  writeLines(lines, file)
}

simulate <- function(n, l, type, scale) {
  tree <- rtree(n, rooted = FALSE, tip.label = taxa(n), br = function(k) runif(k, 0.02, 0.12) * scale)
  if (type == "DNA") {
    sim <- simSeq(tree, l = l, type = "DNA", Q = c(1, 3, 1, 1, 3, 1), bf = c(0.3, 0.2, 0.2, 0.3))
  } else {
    sim <- simSeq(tree, l = l, type = "AA", model = "WAG")
  }
  m <- toupper(as.character(sim))
  m[, , drop = FALSE]
}

add_ambiguity <- function(m, share) {
  letters <- c("N", "?", "R", "Y", "-")
  k <- round(length(m) * share)
  cells <- sample(length(m), k)
  m[cells] <- sample(letters, k, replace = TRUE)
  m
}

as_phydat <- function(m, type) {
  if (type == "DNA") {
    m2 <- tolower(m)
    m2[m2 == "?"] <- "n"
    phyDat(m2, type = "DNA")
  } else {
    m2 <- m
    m2[m2 == "?"] <- "X"
    phyDat(m2, type = "AA")
  }
}

informative <- function(m, type) {
  single <- if (type == "DNA") c("A", "C", "G", "T") else strsplit("ACDEFGHIKLMNPQRSTVWY", "")[[1]]
  apply(m, 2, function(col) {
    col <- col[col %in% single]
    sum(table(col) >= 2) >= 2
  })
}

# Runs a PHYLIP program on the alignment m (and the trees, when given) in a
# folder of its own with the menu answers keys; the lengths it reports.
phylip_lengths <- function(program, m, keys, trees = NULL) {
  work <- tempfile(program)
  dir.create(work)
  old <- setwd(work)
  on.exit({ setwd(old); unlink(work, recursive = TRUE) })
  rows <- sprintf("%-10s%s", rownames(m), apply(m, 1, paste, collapse = ""))
  writeLines(c(sprintf("%5d %5d", nrow(m), ncol(m)), rows), "infile")
  if (!is.null(trees)) write.tree(trees, "intree")
  system(sprintf("printf '%s' | phylip %s > /dev/null 2>&1", keys, program))
  out <- readLines("outfile")
  as.numeric(sub(".*requires a total of +", "", grep("requires a total of", out, value = TRUE)))
}

# User trees; the seed is the one dnapars asks for when it compares more
# than two trees.
dnapars_lengths <- function(m, trees) phylip_lengths("dnapars", m, "U\\nY\\n13\\n", trees)

# The optimum proven by an exact method: phangorn's bab, or, where bab
# returns no tree (it sometimes does), every tree of at most 9 taxa
# (phangorn allTrees) or PHYLIP dnapenny's branch and bound on DNA.
dnapenny_length <- function(m) phylip_lengths("dnapenny", m, "Y\\n")[1]

exact_optimum <- function(data, m, type) {
  best <- bab(data, trace = 0)
  if (length(best) > 0) return(c("bab", parsimony(best[[1]], data)))
  if (length(data) <= 9) {
    all <- allTrees(length(data), tip.label = names(data))
    return(c("all_trees", min(parsimony(all, data))))
  }
  if (type == "DNA" && !any(m == "-")) return(c("dnapenny", dnapenny_length(m)))
  stop("no exact optimum")
}

cases <- list(
  list(name = "dna8", n = 8, l = 120, type = "DNA", scale = 1.5, amb = 0),
  list(name = "dna12", n = 12, l = 300, type = "DNA", scale = 1.5, amb = 0),
  list(name = "amb10", n = 10, l = 200, type = "DNA", scale = 1.5, amb = 0.05),
  list(name = "dna40", n = 40, l = 400, type = "DNA", scale = 1.5, amb = 0),
  list(name = "prot9", n = 9, l = 150, type = "AA", scale = 2, amb = 0),
  list(name = "prot30", n = 30, l = 200, type = "AA", scale = 2, amb = 0)
)

tree_rows <- character(0)
length_rows <- character(0)
optimum_rows <- character(0)
ancestral_rows <- character(0)
fmt <- function(x) sprintf("%.10f", x)

for (cs in cases) {
  m <- simulate(cs$n, cs$l, cs$type, cs$scale)
  if (cs$amb > 0) m <- add_ambiguity(m, cs$amb)
  write_fasta(m, file.path(here, paste0(cs$name, ".fasta")))
  data <- as_phydat(m, cs$type)
  info <- informative(m, cs$type)
  trees <- c(rtree(cs$n, rooted = TRUE, tip.label = taxa(cs$n)), rtree(cs$n, rooted = TRUE, tip.label = taxa(cs$n)),
             root(nj(dist.hamming(data)), "T0", resolve.root = TRUE))
  trees <- lapply(trees, function(t) { t$edge.length <- NULL; multi2di(t) })
  class(trees) <- "multiPhylo"
  steps <- if (cs$type == "DNA" && !any(m == "-")) dnapars_lengths(m, trees) else rep(NA, length(trees))
  for (k in seq_along(trees)) {
    t <- trees[[k]]
    tree_rows <- c(tree_rows, paste(cs$name, k - 1, write.tree(t), sep = "\t"))
    len <- parsimony(t, data, method = "fitch")
    ambiguous <- any(!(m %in% c(if (cs$type == "DNA") c("A", "C", "G", "T") else strsplit("ACDEFGHIKLMNPQRSTVWY", "")[[1]])))
    if (ambiguous) {
      ci <- ri <- cii <- rii <- "-"
    } else {
      ci <- fmt(CI(t, data)); ri <- fmt(RI(t, data))
      sub <- as_phydat(m[, info, drop = FALSE], cs$type)
      cii <- fmt(CI(t, sub)); rii <- fmt(RI(t, sub))
    }
    dp <- if (is.na(steps[k])) "-" else sprintf("%d", as.integer(round(steps[k])))
    length_rows <- c(length_rows, paste(cs$name, k - 1, len, ci, ri, cii, rii, dp, sep = "\t"))
    if (cs$name %in% c("dna8", "amb10", "prot9") && k == 1) {
      anc <- ancestral.pars(t, data, type = "MPR", return = "phyDat")
      levels <- attr(data, "levels")
      probs <- ancestral.pars(t, data, type = "MPR", return = "prob")
      idx <- attr(probs, "index")
      nsites <- min(ncol(m), 40)
      for (node in (cs$n + 1):(cs$n + t$Nnode)) {
        below <- sort(as.integer(sub("^T", "", t$tip.label[Descendants(t, node, "tips")[[1]]])))
        p <- probs[[node]]
        for (s in seq_len(nsites)) {
          row <- p[idx[s], ]
          states <- paste(sort(levels[row > 1e-9]), collapse = "")
          ancestral_rows <- c(ancestral_rows, paste(cs$name, k - 1, s - 1, paste(below, collapse = ","), toupper(states), sep = "\t"))
        }
      }
    }
  }
  if (cs$n <= 12) {
    optimum_rows <- c(optimum_rows, paste(c(cs$name, exact_optimum(data, m, cs$type)), collapse = "\t"))
  } else {
    best <- pratchet(data, trace = 0, minit = 50, k = 20, rearrangements = "SPR")
    optimum_rows <- c(optimum_rows, paste(cs$name, "pratchet", parsimony(best, data), sep = "\t"))
  }
}

header <- function(text) paste("#", text)
writeLines(c(header("case\ttree\tnewick"), tree_rows), file.path(here, "trees.nwk"))
writeLines(c(header("case\ttree\tfitch\tci\tri\tci_informative\tri_informative\tdnapars"), length_rows),
           file.path(here, "lengths.tsv"))
writeLines(c(header("case\tmethod\tlength"), optimum_rows), file.path(here, "optimum.tsv"))
writeLines(c(header("case\ttree\tsite\ttaxa_below\tstates"), ancestral_rows), file.path(here, "ancestral.tsv"))
