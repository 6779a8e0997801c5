# Makes the trees the user-level explorer script opens, in the folder given
# (this folder by default):
#   Rscript tests/data/treewindows/user/make_trees.R [folder]   (r-cran-ape)
# tree40.nwk     40 taxa tx01_a..tx40_a, unrooted (ape rtree, seed 97)
# tree5000.nwk   5,000 taxa tx0001_a..tx5000_a, unrooted (rtree, seed 9797)
# coal40.nwk     40 taxa, rooted and ultrametric (ape rcoal, seed 970)
suppressMessages(library(ape))
args <- commandArgs(TRUE)
here <- dirname(sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE)))
setwd(if (length(args) >= 1) args[1] else here)

set.seed(97)
t40 <- rtree(40, rooted = FALSE, tip.label = sprintf("tx%02d_a", 1:40))
write.tree(t40, "tree40.nwk", digits = 6)

set.seed(9797)
t5000 <- rtree(5000, rooted = FALSE, tip.label = sprintf("tx%04d_a", 1:5000))
write.tree(t5000, "tree5000.nwk", digits = 6)

set.seed(970)
c40 <- rcoal(40, tip.label = sprintf("tx%02d_a", 1:40))
write.tree(c40, "coal40.nwk", digits = 6)
