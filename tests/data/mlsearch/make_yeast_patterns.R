#!/usr/bin/Rscript
# Writes the site patterns of phangorn's yeast alignment (8 taxa x 127,026
# sites, r-cran-phangorn, GPL) with how often each occurs, and iqtree2's
# search on the whole alignment:
#   yeast_patterns.tsv   taxon names on the first line, then per distinct
#                        site pattern its states (one letter per taxon, in
#                        name order) and its count; the test expands them.
#   yeast_iqtree.nwk     iqtree2's ML tree under GTR+F+G4;
#   yeast_iqtree.tsv     its log likelihood there, and that of the NJ tree
#                        phangorn makes of JC distances, which is one
#                        interchange away (iqtree2 -te, branch lengths and
#                        parameters optimised).
# Run from anywhere: Rscript make_yeast_patterns.R (needs r-cran-phangorn and
# iqtree2).
suppressMessages(library(phangorn))
args <- commandArgs(trailingOnly = FALSE)
file_arg <- sub("^--file=", "", args[grep("^--file=", args)])
here <- dirname(normalizePath(file_arg))
data(yeast)
# Indices run over every code the alignment may hold, ambiguities too.
lev <- toupper(attr(yeast, "allLevels"))
w <- attr(yeast, "weight")
pat <- sapply(seq_along(w), function(k) paste(lev[sapply(yeast, function(s) s[k])], collapse = ""))
out <- file.path(here, "yeast_patterns.tsv")
writeLines(paste(names(yeast), collapse = "\t"), out)
write.table(data.frame(pat, w), out, sep = "\t", quote = FALSE, row.names = FALSE,
            col.names = FALSE, append = TRUE)

work <- tempfile()
dir.create(work)
aln <- file.path(work, "yeast.fasta")
write.phyDat(yeast, aln, format = "fasta")
iq <- function(pre, extra = character()) {
    system2("iqtree2", c("-s", aln, "-m", "GTR+F+G4", "-nt", "1", "-seed", "1", "-pre",
                         file.path(work, pre), "-redo", "-quiet", extra), stdout = FALSE, stderr = FALSE)
    l <- readLines(file.path(work, paste0(pre, ".iqtree")))
    as.numeric(sub(".*: *(-[0-9.]+).*", "\\1", grep("^Log-likelihood of the tree", l, value = TRUE)))
}
search <- iq("search")
invisible(file.copy(file.path(work, "search.treefile"), file.path(here, "yeast_iqtree.nwk"), overwrite = TRUE))
nj_tree <- NJ(dist.dna(as.DNAbin(yeast), model = "JC69"))
nj_file <- file.path(work, "nj.nwk")
write.tree(nj_tree, nj_file)
nj <- iq("nj", c("-te", nj_file))
writeLines(c("# tree\tlnL (GTR+F+G4, iqtree2)\tRF to iqtree2's tree",
             sprintf("iqtree2_search\t%.4f\t0", search),
             sprintf("nj_jc\t%.4f\t%d", nj, RF.dist(nj_tree, read.tree(file.path(here, "yeast_iqtree.nwk")), rooted = FALSE))),
           file.path(here, "yeast_iqtree.tsv"))
unlink(work, recursive = TRUE)
