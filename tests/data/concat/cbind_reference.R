# Joins the alignments of folder/ (in name order) with ape's cbind, filling
# missing taxa with gaps, and writes the result as cbind_reference.fasta.
# Run: Rscript cbind_reference.R
library(ape)
files <- sort(list.files("folder", full.names = TRUE))
alignments <- lapply(files, read.dna, format = "fasta", as.character = FALSE)
joined <- do.call(cbind, c(alignments, list(check.names = TRUE, fill.with.gaps = TRUE)))
write.dna(joined, "cbind_reference.fasta", format = "fasta", colsep = "", nbcol = -1)
