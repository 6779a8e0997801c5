#!/usr/bin/Rscript
# Pairwise K80 distances of a simulated alignment of three groups (and one
# taxon in no group), computed by ape's dist.dna, and the group means of
# those distances computed by R's aggregate and tapply: the mean within each
# group, between each pair of groups, and the net between-group mean
# (between minus the average of the two within means). Run from this folder:
#   Rscript make_group_means.R
suppressPackageStartupMessages(library(ape))
set.seed(20261216)
sites <- 400
bases <- c("a", "c", "g", "t")
mutate <- function(s, k) {
  at <- sample(length(s), k)
  s[at] <- sample(bases, k, replace = TRUE)
  s
}
root <- sample(bases, sites, replace = TRUE)
groups <- c(rep("Alpha", 4), rep("Beta", 3), rep("Gamma", 4), "")
# Each group descends from its own ancestor; members differ a little.
ancestors <- list(Alpha = mutate(root, 60), Beta = mutate(root, 30), Gamma = mutate(root, 90))
seqs <- lapply(groups, function(g) mutate(if (g == "") root else ancestors[[g]], 12))
names <- sprintf("Taxon %02d", seq_along(groups))
alignment <- as.DNAbin(do.call(rbind, seqs))
rownames(alignment) <- names
d <- as.matrix(dist.dna(alignment, model = "K80"))

write_tsv <- function(table, file) {
  writeLines(paste0("# ", paste(colnames(table), collapse = "\t")), file)
  write.table(table, file, sep = "\t", quote = FALSE, row.names = FALSE, col.names = FALSE, append = TRUE)
}
n <- length(names)
# "-": the taxon belongs to no group.
write_tsv(data.frame(index = seq_len(n) - 1, name = names, group = ifelse(groups == "", "-", groups)), "taxa.tsv")
pairs <- expand.grid(i = seq_len(n), j = seq_len(n))
pairs <- pairs[pairs$i > pairs$j, ]
pairs$d <- d[cbind(pairs$i, pairs$j)]
write_tsv(data.frame(i = pairs$i - 1, j = pairs$j - 1, d = sprintf("%.17g", pairs$d)), "distances.tsv")

grouped <- pairs[groups[pairs$i] != "" & groups[pairs$j] != "", ]
g1 <- groups[grouped$i]
g2 <- groups[grouped$j]
same <- g1 == g2
within <- tapply(grouped$d[same], g1[same], mean)
lo <- pmin(g1, g2)
hi <- pmax(g1, g2)
between <- aggregate(d ~ lo + hi, data = data.frame(d = grouped$d[!same], lo = lo[!same], hi = hi[!same]), FUN = mean)
out <- data.frame(kind = "within", group1 = names(within), group2 = names(within),
                  value = sprintf("%.17g", as.numeric(within)))
out <- rbind(out, data.frame(kind = "between", group1 = between$lo, group2 = between$hi,
                             value = sprintf("%.17g", between$d)))
net <- between$d - (within[between$lo] + within[between$hi]) / 2
out <- rbind(out, data.frame(kind = "net", group1 = between$lo, group2 = between$hi,
                             value = sprintf("%.17g", as.numeric(net))))
write_tsv(out, "group_means.tsv")
