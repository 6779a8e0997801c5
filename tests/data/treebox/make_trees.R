# Makes the tree-box fixtures and the ape references (R ape and phangorn):
#  boot1.nwk, boot2.nwk  bootstrap trees of NJ on simulated alignments
#                        (phangorn simSeq, fixed seeds);
#  ape_consensus.tsv     set, split (the taxa on the side without the first
#                        taxon in name order, sorted, joined by ","), percent:
#                        the splits of ape's consensus(p = 0.5) with the share
#                        of trees that hold them;
#  subtree.nwk           a rooted tree with lengths and the two taxa whose
#                        clade is cut out (a comment line);
#  ape_subtree.tsv       clade, edge length of every edge of extract.clade.
# Run by make_references.sh.
suppressMessages({library(ape); library(phangorn)})
here <- commandArgs(trailingOnly = FALSE)
here <- dirname(normalizePath(sub("^--file=", "", here[grep("^--file=", here)])))

split_key <- function(tips, all) {
  first <- sort(all)[1]
  side <- if (first %in% tips) setdiff(all, tips) else tips
  paste(sort(side), collapse = ",")
}

rows <- NULL
for (s in 1:2) {
  set.seed(20 + s)
  n <- if (s == 1) 12 else 9
  truth <- rtree(n, tip.label = sprintf("t%02d", 1:n))
  truth$edge.length <- truth$edge.length * 0.3
  seqs <- simSeq(truth, l = if (s == 1) 150 else 80)
  nj_tree <- function(x) nj(dist.hamming(x))
  boots <- bootstrap.phyDat(seqs, nj_tree, bs = if (s == 1) 100 else 60)
  class(boots) <- "multiPhylo"
  write.tree(boots, file.path(here, sprintf("boot%d.nwk", s)), digits = 8)
  boots <- read.tree(file.path(here, sprintf("boot%d.nwk", s)))
  cons <- consensus(boots, p = 0.5)
  all <- cons$tip.label
  parts <- prop.part(boots)
  freq <- attr(parts, "number")
  keys <- sapply(parts, function(p) split_key(attr(parts, "labels")[p], attr(parts, "labels")))
  for (node in (Ntip(cons) + 2):(Ntip(cons) + cons$Nnode)) {
    tips <- extract.clade(cons, node)$tip.label
    key <- split_key(tips, all)
    pct <- 100 * sum(freq[keys == key]) / length(boots)
    rows <- rbind(rows, data.frame(set = s, split = key, percent = sprintf("%.6f", pct)))
  }
}
cat("# set\tsplit\tpercent\n", file = file.path(here, "ape_consensus.tsv"))
write.table(rows, file.path(here, "ape_consensus.tsv"), sep = "\t", quote = FALSE, row.names = FALSE,
            col.names = FALSE, append = TRUE)

set.seed(33)
tree <- rtree(10, tip.label = sprintf("s%02d", 1:10))
tree$edge.length <- round(tree$edge.length, 4)
write.tree(tree, file.path(here, "subtree.nwk"), digits = 6)
tree <- read.tree(file.path(here, "subtree.nwk"))
pair <- c("s05", "s08")
node <- getMRCA(tree, pair)
sub <- extract.clade(tree, node)
cat(sprintf("%s %s\n", pair[1], pair[2]), file = file.path(here, "subtree_taxa.txt"))
out <- NULL
for (e in seq_len(nrow(sub$edge))) {
  child <- sub$edge[e, 2]
  tips <- if (child <= Ntip(sub)) sub$tip.label[child] else extract.clade(sub, child)$tip.label
  out <- rbind(out, data.frame(clade = paste(sort(tips), collapse = ","), length = sprintf("%.6f", sub$edge.length[e])))
}
cat("# clade\tlength\n", file = file.path(here, "ape_subtree.tsv"))
write.table(out, file.path(here, "ape_subtree.tsv"), sep = "\t", quote = FALSE, row.names = FALSE,
            col.names = FALSE, append = TRUE)
