#!/usr/bin/env Rscript
# Reads the Newick and NEXUS files that the RelTime peer test writes
# (out_*.nwk, out_*.nex) with R ape and writes what ape finds:
#   ape_read.tsv  file, clade (its taxa, sorted, joined by ","), quantity
#                 ("branching.time" of an internal node of an ultrametric
#                 tree, or "depth": node.depth.edgelength from the root), value
#   labels_read.tsv  (with read_outputs.py) reader, clade, node label as read,
#                 for out_labelled.nwk
# Needs: r-cran-ape. Run by make_references.sh, before read_outputs.py.
suppressMessages(library(ape))

file_arg <- sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE))
here <- normalizePath(dirname(file_arg))

rows <- character(0)
for (file in c("out_relative.nwk", "out_relative.nex", "out_calibrated.nex", "out_dated.nwk")) {
  path <- file.path(here, file)
  tree <- if (grepl("\\.nex$", file)) read.nexus(path) else read.tree(path)
  tree$tip.label <- gsub("^'|'$", "", tree$tip.label)
  n <- Ntip(tree)
  parts <- prop.part(tree)
  key <- function(v) if (v <= n) tree$tip.label[v] else paste(sort(tree$tip.label[parts[[v - n]]]), collapse = ",")
  depth <- node.depth.edgelength(tree)
  ultrametric <- file != "out_dated.nwk"
  if (ultrametric) {
    bt <- branching.times(tree)
    for (v in (n + 1):(n + tree$Nnode))
      rows <- c(rows, sprintf("%s\t%s\tbranching.time\t%.17g", file, key(v), bt[[as.character(v)]]))
  }
  for (v in 1:(n + tree$Nnode))
    rows <- c(rows, sprintf("%s\t%s\tdepth\t%.17g", file, key(v), depth[v]))
}
writeLines(c("# file\tclade\tquantity\tvalue", rows), file.path(here, "ape_read.tsv"))

# The calibrated clades' names in out_labelled.nwk, quotes taken off.
tree <- read.tree(file.path(here, "out_labelled.nwk"))
tree$tip.label <- gsub("^'|'$", "", tree$tip.label)
n <- Ntip(tree)
parts <- prop.part(tree)
labels <- character(0)
for (i in seq_len(tree$Nnode)) {
  label <- tree$node.label[i]
  if (is.na(label) || label != "")
    labels <- c(labels, sprintf("ape\t%s\t%s", paste(sort(tree$tip.label[parts[[i]]]), collapse = ","),
                                gsub("^'|'$", "", label)))
}
writeLines(c("# reader\tclade\tnode label", labels), file.path(here, "labels_read.tsv"))
