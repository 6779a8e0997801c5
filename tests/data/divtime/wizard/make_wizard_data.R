#!/usr/bin/env Rscript
# Writes the inputs of the divergence-time wizard's run from the main window:
#   wizard8.fasta   8 sequences x 600 sites simulated by phangorn's simSeq
#                   under the Kimura 2-parameter model (kappa 4) on the tree
#                   below, T6 and T7 being the outgroup;
#   wizard8.nwk     that tree, the user tree of the run;
#   wizard8_calibrations.txt  two divergence-time constraints on ingroup
#                   nodes, in the calibration-file format.
# Needs: r-cran-ape, r-cran-phangorn. Run from anywhere:
#   Rscript tests/data/divtime/wizard/make_wizard_data.R
suppressMessages({
  library(ape)
  library(phangorn)
})

file_arg <- sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE))
here <- normalizePath(dirname(file_arg))
source(file.path(here, "..", "..", "simseq_helpers.R"))
set.seed(20261216)

newick <- "((((T0:0.05,T1:0.06):0.03,(T2:0.04,T3:0.07):0.02):0.04,(T4:0.05,T5:0.03):0.05):0.06,(T6:0.08,T7:0.05):0.06);"
tree <- read.tree(text = newick)
# rate order of simSeq: AC, AG, AT, CG, CT, GT
k80 <- c(1, 4, 1, 1, 4, 1)
x <- simSeq(tree, l = 600, type = "DNA", Q = k80)
m <- as.character(x)[paste0("T", 0:7), ]
write_fasta(m, file.path(here, "wizard8.fasta"))
writeLines(newick, file.path(here, "wizard8.nwk"))
writeLines(c("!MRCA='T0-T3' TaxonA='T0' TaxonB='T3' MinTime=20 MaxTime=30",
             "!MRCA='T0-T5' TaxonA='T0' TaxonB='T5' MaxTime=45"),
           file.path(here, "wizard8_calibrations.txt"))
