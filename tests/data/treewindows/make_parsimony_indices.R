# What phangorn says of the parsimony fixture (pars_tree.nwk, pars_alignment.txt):
#   Rscript tests/data/treewindows/make_parsimony_indices.R   (r-cran-ape, r-cran-phangorn)
# pars_indices.ref  name<TAB>value: the Fitch length, and CI, RI and their
#                   product RC over all sites and over the parsimony-informative
#                   sites (phangorn parsimony, CI, RI)
suppressMessages({ library(ape); library(phangorn) })
here <- dirname(sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE)))
setwd(here)

tree <- read.tree("pars_tree.nwk")
rows <- read.table("pars_alignment.txt", sep = "\t", colClasses = "character")
m <- toupper(do.call(rbind, strsplit(rows[[2]], "")))
rownames(m) <- rows[[1]]
data <- phyDat(m, type = "DNA")
informative <- apply(m, 2, function(col) sum(table(col) >= 2) >= 2)
info <- phyDat(m[, informative, drop = FALSE], type = "DNA")

ci <- CI(tree, data); ri <- RI(tree, data)
ici <- CI(tree, info); iri <- RI(tree, info)
values <- c(length = parsimony(tree, data, method = "fitch"), ci = ci, ri = ri, rc = ci * ri,
            ici = ici, iri = iri, irc = ici * iri)
writeLines(paste(names(values), formatC(values, digits = 10, format = "f"), sep = "\t"),
           "pars_indices.ref")
