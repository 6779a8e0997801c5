#!/usr/bin/Rscript
# Writes the real alignments of the fits checked against iqtree2 on a fixed
# tree (make_real_fits.sh):
#   real_woodmouse.fasta  ape's woodmouse: 15 mitochondrial cytochrome b
#                         sequences x 965 sites, with missing data (94 %
#                         constant sites);
#   real_perisso.fasta    phangorn's Laurasiatherian, the four
#                         perissodactyls (Horse, Donkey, WhiteRhino,
#                         IndianRhin): 4 mitochondrial sequences x 3,179
#                         sites, 90 % constant;
#   real_chloroplast.fasta  phangorn's chloroplast: 19 taxa x 5,144
#                         amino-acid sites.
# Both packages are GPL (r-cran-ape, r-cran-phangorn). Run from anywhere:
# Rscript make_real_alignments.R
suppressMessages(library(phangorn))
args <- commandArgs(trailingOnly = FALSE)
file_arg <- sub("^--file=", "", args[grep("^--file=", args)])
out_dir <- if (length(file_arg) == 1) dirname(normalizePath(file_arg)) else "."
source(file.path(out_dir, "..", "simseq_helpers.R"))

data(woodmouse)
write_fasta(as.character(woodmouse), file.path(out_dir, "real_woodmouse.fasta"))
data(Laurasiatherian)
write_fasta(as.character(subset(Laurasiatherian, c("Horse", "Donkey", "WhiteRhino", "IndianRhin"))),
            file.path(out_dir, "real_perisso.fasta"))
data(chloroplast)
write_fasta(as.character(chloroplast), file.path(out_dir, "real_chloroplast.fasta"))
