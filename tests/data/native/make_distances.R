#!/usr/bin/Rscript
# Distances of a simulated alignment computed by ape's dist.dna, written as
# native distance files in both matrix layouts, with the values at full
# precision in a table beside them. Run from this folder:
#   Rscript make_distances.R
suppressPackageStartupMessages({
  library(ape)
  library(phangorn)
})
set.seed(20261215)
n <- 12
tree <- rtree(n, tip.label = sprintf("Taxon_%02d", seq_len(n)))
tree$edge.length <- tree$edge.length * 0.3
alignment <- as.DNAbin(simSeq(tree, l = 600, type = "DNA", rate = 1))
write.dna(alignment, "simulated.fasta", format = "fasta", nbcol = -1, colsep = "")

models <- c("raw", "JC69", "K80", "TN93")
groups <- ifelse(seq_len(n) <= 6, "{Clade_A}", "{Clade_B}")
groups[n] <- "{outgroup}"
names <- labels(alignment)

write_native <- function(d, model, layout) {
  m <- as.matrix(d)
  lines <- c("#vexa",
             sprintf("!Title Simulated alignment, %s distances by dist.dna;", model),
             sprintf("!Format DataType=Distance DataFormat=%s NTaxa=%d;", layout, n),
             "")
  lines <- c(lines, paste0("#", names, groups))
  lines <- c(lines, "")
  if (layout == "LowerLeft") {
    for (i in 2:n) lines <- c(lines, paste(sprintf("%.15f", m[i, 1:(i - 1)]), collapse = " "))
  } else {
    for (i in 1:(n - 1)) lines <- c(lines, paste(sprintf("%.15f", m[i, (i + 1):n]), collapse = " "))
  }
  writeLines(lines, sprintf("dist_%s_%s.vexa", model, tolower(layout)))
}

rows <- c("# model\ttaxon i\ttaxon j\tdistance (ape dist.dna on simulated.fasta)")
for (model in models) {
  d <- dist.dna(alignment, model = model)
  write_native(d, model, "LowerLeft")
  write_native(d, model, "UpperRight")
  m <- as.matrix(d)
  for (i in 2:n) for (j in 1:(i - 1))
    rows <- c(rows, sprintf("%s\t%d\t%d\t%.17g", model, i - 1, j - 1, m[i, j]))
}
writeLines(rows, "dist_dna_reference.tsv")
