#!/usr/bin/Rscript
# Writes phangorn's chloroplast alignment (19 taxa x 5,144 amino-acid sites,
# r-cran-phangorn, GPL) and iqtree2's search on it:
#   chloroplast.fasta        the alignment;
#   chloroplast_iqtree.nwk   iqtree2's ML tree under LG+G4;
#   chloroplast_iqtree.tsv   its log likelihood there.
# Run from anywhere: Rscript make_chloroplast.R (needs r-cran-phangorn and
# iqtree2).
suppressMessages(library(phangorn))
args <- commandArgs(trailingOnly = FALSE)
file_arg <- sub("^--file=", "", args[grep("^--file=", args)])
here <- dirname(normalizePath(file_arg))
data(chloroplast)
aln <- file.path(here, "chloroplast.fasta")
write.phyDat(chloroplast, aln, format = "fasta")
work <- tempfile()
dir.create(work)
system2("iqtree2", c("-s", aln, "-m", "LG+G4", "-nt", "1", "-seed", "1", "-pre",
                     file.path(work, "iq"), "-redo", "-quiet"), stdout = FALSE, stderr = FALSE)
invisible(file.copy(file.path(work, "iq.treefile"), file.path(here, "chloroplast_iqtree.nwk"),
                    overwrite = TRUE))
l <- readLines(file.path(work, "iq.iqtree"))
lnl <- as.numeric(sub(".*: *(-[0-9.]+).*", "\\1", grep("^Log-likelihood of the tree", l, value = TRUE)))
writeLines(c("# tree\tlnL (LG+G4, iqtree2)", sprintf("iqtree2_search\t%.4f", lnl)),
           file.path(here, "chloroplast_iqtree.tsv"))
unlink(work, recursive = TRUE)
