#!/usr/bin/env Rscript
# Reads the committed lower-left distance export (dist_lowerleft.txt) with
# plain R parsing and writes what R found: the taxon names and every value of
# the lower triangle, as dist_lowerleft_R.tsv (row, column, value; 1-based).
# Run from this folder: Rscript read_distances.R
lines <- readLines("dist_lowerleft.txt", encoding = "UTF-8")
name_lines <- grep("^\\[ *[0-9]+\\] #", lines, value = TRUE)
names <- sub("^\\[ *[0-9]+\\] #", "", name_lines)
n <- length(names)
m <- matrix(NA_real_, n, n)
rows <- grep("^\\[ *[0-9]+\\]  ", lines, value = TRUE)
for (line in rows) {
  r <- as.integer(sub("^\\[ *([0-9]+)\\].*", "\\1", line))
  cells <- strsplit(trimws(sub("^\\[ *[0-9]+\\]", "", line)), " +")[[1]]
  cells <- cells[cells != ""]
  if (length(cells) > 0)
    m[r, seq_along(cells)] <- suppressWarnings(as.numeric(ifelse(cells == "?", NA, cells)))
}
out <- file("dist_lowerleft_R.tsv", "w", encoding = "UTF-8")
writeLines(paste0("names\t", paste(names, collapse = "\t")), out)
for (r in 2:n) for (c in 1:(r - 1))
  writeLines(sprintf("%d\t%d\t%s", r, c, ifelse(is.na(m[r, c]), "NA", format(m[r, c], nsmall = 4))), out)
close(out)
