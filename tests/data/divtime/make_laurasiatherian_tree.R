# Makes a 47-taxon tree for the calibration editor's tests:
#   Rscript tests/data/divtime/make_laurasiatherian_tree.R   (r-cran-phangorn)
# laurasiatherian_nj.nwk  the neighbor-joining tree of the ML (JC69) distances
#                         of phangorn's Laurasiatherian alignment, rooted on Platypus
suppressMessages({ library(ape); library(phangorn) })
here <- dirname(sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE)))
setwd(here)
data(Laurasiatherian)
tree <- nj(dist.ml(Laurasiatherian))
tree <- root(tree, "Platypus", resolve.root = TRUE)
write.tree(tree, "laurasiatherian_nj.nwk", digits = 8)
