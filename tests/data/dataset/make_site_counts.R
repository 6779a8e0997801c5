#!/usr/bin/Rscript
# Simulates the alignments that the site-attribute tests read and records the
# site counts that two peer programs give for them:
#   iqtree2's alignment summary (constant, parsimony-informative, singleton sites)
#   ape::seg.sites (segregating sites; DNA only).
# Needs r-cran-ape, r-cran-phangorn and iqtree. Run from this folder:
#   Rscript make_site_counts.R
suppressMessages({ library(ape); library(phangorn) })

set.seed(20261215)

write_fasta <- function(m, file) {
  lines <- character(0)
  for (i in seq_len(nrow(m))) {
    lines <- c(lines, paste0(">", rownames(m)[i]), paste(m[i, ], collapse = ""))
  }
  writeLines(lines, file)
}

# Puts gaps and missing-data symbols into a character matrix: scattered cells,
# and a few columns where at most one taxon keeps a residue.
damage <- function(m, gap, missing) {
  n <- length(m)
  cells <- sample.int(n, round(0.06 * n))
  m[cells] <- gap
  cells <- sample.int(n, round(0.03 * n))
  m[cells] <- sample(missing, length(cells), replace = TRUE)
  sparse <- sample.int(ncol(m), 12)
  for (j in sparse) {
    keep <- sample.int(nrow(m), sample(0:1, 1))
    rows <- setdiff(seq_len(nrow(m)), keep)
    m[rows, j] <- sample(c(gap, missing), length(rows), replace = TRUE)
  }
  m
}

tree <- rtree(24, tip.label = sprintf("taxon_%02d", 1:24))
tree$edge.length <- tree$edge.length * 0.06
write.tree(tree, "site_counts_tree.nwk")

dna <- toupper(as.character(as.DNAbin(simSeq(tree, l = 600, type = "DNA"))))
aa_tree <- tree
aa_tree$edge.length <- aa_tree$edge.length * 2
aa <- toupper(as.character(simSeq(aa_tree, l = 300, type = "AA")))

alignments <- list(
  dna_clean = list(m = dna, type = "DNA"),
  dna_gaps = list(m = damage(dna, "-", c("N", "?")), type = "DNA"),
  protein_clean = list(m = aa, type = "AA"),
  protein_gaps = list(m = damage(aa, "-", c("X", "?")), type = "AA")
)

out <- c("# alignment\tpeer\tmeasure\tvalue",
         "# written by make_site_counts.R from iqtree2 and ape::seg.sites")
work <- tempfile("sitecounts")
dir.create(work)
for (name in names(alignments)) {
  a <- alignments[[name]]
  file <- paste0(name, ".fasta")
  write_fasta(a$m, file)
  prefix <- file.path(work, name)
  model <- if (a$type == "DNA") "JC" else "LG"
  system2("iqtree2", c("-s", file, "-st", a$type, "-m", model, "-te", "site_counts_tree.nwk",
                       "-pre", prefix, "-redo", "-quiet", "-nt", "1"), stdout = FALSE, stderr = FALSE)
  log <- readLines(paste0(prefix, ".log"))
  hit <- regmatches(log, regexec("([0-9]+) parsimony-informative, ([0-9]+) singleton sites, ([0-9]+) constant sites", log))
  hit <- Filter(function(h) length(h) == 4, hit)[[1]]
  out <- c(out,
           paste(name, "iqtree", "parsimony-informative", hit[2], sep = "\t"),
           paste(name, "iqtree", "singleton", hit[3], sep = "\t"),
           paste(name, "iqtree", "constant", hit[4], sep = "\t"))
  if (a$type == "DNA") {
    # seg.sites counts a gap inside a sequence and "?" as states of their own,
    # while a variable site here is one with two different bases; with both
    # written as N the two ask the same question.
    m <- a$m
    m[m %in% c("-", "?")] <- "N"
    seg <- seg.sites(as.DNAbin(tolower(m)), strict = FALSE)
    out <- c(out, paste(name, "ape", "segregating", length(seg), sep = "\t"))
  }
}
writeLines(out, "site_counts_expected.txt")
unlink(work, recursive = TRUE)
