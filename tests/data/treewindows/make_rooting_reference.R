# What ape and phangorn give for the explorer's rooting commands on its test
# trees:   Rscript tests/data/treewindows/make_rooting_reference.R
# rooting.ref     tree, outgroup (taxa, sorted) and one clade of the tree
#                 rooted there (ape root(..., resolve.root = TRUE))
# midpoint.ref    tree, the root's two sides and their branch lengths after
#                 phangorn::midpoint (the side with the first name first)
# cophenetic.ref  tree, two taxa and their patristic distance (ape cophenetic)
suppressMessages({ library(ape); library(phangorn) })
here <- dirname(sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE)))
setwd(here)

trees <- list(nj40 = read.tree("nj40.nwk"),
              six = read.tree(text = "((A:0.1,B:0.2):0.05,(C:0.3,(D:0.1,E:0.15):0.07):0.02,F:0.4);"))

tips_below <- function(tr, node) {
  if (node <= Ntip(tr)) tr$tip.label[node] else extract.clade(tr, node)$tip.label
}
clade_text <- function(tips) paste(sort(tips), collapse = ",")
clades <- function(tr) {
  root <- Ntip(tr) + 1
  inner <- setdiff((Ntip(tr) + 1):(Ntip(tr) + tr$Nnode), root)
  sort(sapply(inner, function(n) clade_text(tips_below(tr, n))))
}

rooting <- c(); midpoint <- c(); coph <- c()
for (name in names(trees)) {
  tr <- trees[[name]]
  first <- sort(tr$tip.label)[1]
  # Outgroups: every taxon alone for the small tree; for the large one two
  # taxa and the clades of 2, 3 and 5 taxa of the tree's own splits.
  anchored <- root(tr, outgroup = first, resolve.root = TRUE)
  inner <- (Ntip(anchored) + 2):(Ntip(anchored) + anchored$Nnode)
  sizes <- sapply(inner, function(n) length(tips_below(anchored, n)))
  # ape places the root beside an outgroup that holds the tree's basal
  # node, so only outgroups it makes one side of the root are used.
  roots_beside <- function(og) {
    rooted <- root(tr, outgroup = og, resolve.root = TRUE)
    kids <- rooted$edge[rooted$edge[, 1] == Ntip(rooted) + 1, 2]
    any(sapply(kids, function(k) clade_text(tips_below(rooted, k)) == clade_text(og)))
  }
  pick <- function(k) {
    for (n in inner[sizes == k]) { og <- tips_below(anchored, n); if (roots_beside(og)) return(og) }
    stop("no outgroup of ", k, " taxa")
  }
  outgroups <- if (name == "six") as.list(tr$tip.label) else
    c(list(tr$tip.label[7], tr$tip.label[23]), lapply(c(2, 3, 5), pick))
  for (og in outgroups) {
    rooted <- root(tr, outgroup = og, resolve.root = TRUE)
    for (c in clades(rooted))
      rooting <- c(rooting, paste(name, clade_text(og), c, sep = "\t"))
  }
  m <- midpoint(tr)
  kids <- m$edge[m$edge[, 1] == Ntip(m) + 1, 2]
  sides <- lapply(kids, function(k) tips_below(m, k))
  lens <- m$edge.length[m$edge[, 1] == Ntip(m) + 1]
  o <- if (sort(unlist(sides))[1] %in% sides[[1]]) c(1, 2) else c(2, 1)
  midpoint <- c(midpoint, paste(name, clade_text(sides[[o[1]]]), formatC(lens[o[1]], digits = 12, format = "f"),
                                clade_text(sides[[o[2]]]), formatC(lens[o[2]], digits = 12, format = "f"), sep = "\t"))
  D <- cophenetic(tr)
  labs <- sort(tr$tip.label)
  for (i in seq_along(labs)) for (j in seq_along(labs)) if (i < j)
    coph <- c(coph, paste(name, labs[i], labs[j], formatC(D[labs[i], labs[j]], digits = 12, format = "f"), sep = "\t"))
}
writeLines(rooting, "rooting.ref")
writeLines(midpoint, "midpoint.ref")
writeLines(coph, "cophenetic.ref")
