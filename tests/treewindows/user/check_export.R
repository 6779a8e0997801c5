# Checks a Newick tree the explorer exported against the tree it opened:
#   Rscript check_export.R exported.nwk opened.nwk rootTaxon   (r-cran-ape)
# The export is rooted on the branch of rootTaxon (one root child is that
# taxon alone) and has the opened tree's topology (Robinson-Foulds 0).
suppressMessages(library(ape))
args <- commandArgs(TRUE)
exported <- read.tree(args[1])
opened <- read.tree(args[2])
root_taxon <- args[3]
fail <- function(...) { cat("FAIL:", ..., "\n"); quit(status = 1) }
if (is.null(exported)) fail("no tree in", args[1])
if (Ntip(exported) != Ntip(opened)) fail("taxa", Ntip(exported), "not", Ntip(opened))
root <- Ntip(exported) + 1
children <- exported$edge[exported$edge[, 1] == root, 2]
sides <- lapply(children, function(k) {
  if (k <= Ntip(exported)) exported$tip.label[k] else extract.clade(exported, k)$tip.label
})
if (length(children) != 2) fail("root has", length(children), "children")
if (!any(sapply(sides, function(s) length(s) == 1 && s[1] == root_taxon)))
  fail("root children are", paste(sapply(sides, length), collapse = " | "),
       "taxa, not", root_taxon, "alone")
rf <- dist.topo(unroot(exported), unroot(opened))
if (rf != 0) fail("Robinson-Foulds distance", rf)
cat("OK: root children {", root_taxon, "} |", Ntip(exported) - 1, "others; RF 0\n")
