# Reads our exported Newick files (out_*.nwk) with R ape and writes every
# edge: ape_read.tsv with file, clade (its taxa, sorted, joined by ","),
# edge length, support label. Needs: r-cran-ape. Run by make_references.sh.
suppressMessages(library(ape))
here <- commandArgs(trailingOnly = FALSE)
here <- dirname(normalizePath(sub("^--file=", "", here[grep("^--file=", here)])))
rows <- NULL
for (name in sort(list.files(here, pattern = "^out_.*\\.nwk$"))) {
  tree <- read.tree(file.path(here, name))
  n <- Ntip(tree)
  for (e in seq_len(nrow(tree$edge))) {
    child <- tree$edge[e, 2]
    tips <- if (child <= n) tree$tip.label[child] else extract.clade(tree, child)$tip.label
    len <- if (is.null(tree$edge.length)) "" else sprintf("%.10g", tree$edge.length[e])
    lab <- if (child > n && !is.null(tree$node.label)) tree$node.label[child - n] else ""
    rows <- rbind(rows, data.frame(file = name, clade = paste(sort(tips), collapse = ","), length = len, support = lab))
  }
}
cat("# file\tclade\tlength\tsupport\n", file = file.path(here, "ape_read.tsv"))
write.table(rows, file.path(here, "ape_read.tsv"), sep = "\t", quote = FALSE, row.names = FALSE,
            col.names = FALSE, append = TRUE, na = "")
