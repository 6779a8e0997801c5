#!/usr/bin/Rscript
# Writes the peer values of the likelihood tree:
#   ml_alignment.fasta, ml_tree.nwk   16 taxa x 1,200 sites simulated with
#                                     phangorn simSeq (GTR, two rate classes)
#                                     on an ape rtree, seed fixed;
#   ml_fixed_lnl.tsv                  the log likelihood of that tree with its
#                                     branch lengths under JC, K2P, T92, HKY,
#                                     TN93 and GTR, each alone, +G4, +I and
#                                     +G4+I with fixed parameters, from
#                                     phangorn pml and iqtree2 -blfix;
#   ml_big_alignment.fasta, ml_big_short.nwk, ml_big_long.nwk, ml_big_lnl.tsv
#                                     1,000 taxa x 200 sites and the JC log
#                                     likelihood (pml) of the tree with short
#                                     branches and of the same tree with
#                                     branches 1,000 times longer.
# Columns of ml_fixed_lnl.tsv: model, +G4 (0/1), +I (0/1), the parameters
# (frequencies A T C G; rates AG TC AT AC TG CG; alpha; invariant
# proportion), phangorn lnL, iqtree2 lnL (4 decimals, as it prints them),
# and the exact discrete-gamma category means both peers use.
# Run from anywhere: Rscript make_tree_likelihoods.R  (needs r-cran-phangorn
# and iqtree2 on the PATH).
suppressMessages(library(phangorn))
args <- commandArgs(trailingOnly = FALSE)
file_arg <- sub("^--file=", "", args[grep("^--file=", args)])
out_dir <- if (length(file_arg) == 1) dirname(normalizePath(file_arg)) else "."
fmt <- function(x) paste(sprintf("%.17g", x), collapse = " ")

set.seed(20251215)
tree <- rtree(16, br = function(n) runif(n, 0.01, 0.25))
tree$tip.label <- sprintf("T%02d", 1:16)
levels <- c("a", "c", "g", "t")
sim_bf <- c(0.3, 0.2, 0.25, 0.25)
sim_q <- c(1.2, 4, 0.7, 0.9, 3.2, 1)
slow <- simSeq(tree, l = 600, Q = sim_q, bf = sim_bf, rate = 0.3)
fast <- simSeq(tree, l = 600, Q = sim_q, bf = sim_bf, rate = 1.7)
data <- cbind(slow, fast)
write.phyDat(data, file.path(out_dir, "ml_alignment.fasta"), format = "fasta")
write.tree(tree, file.path(out_dir, "ml_tree.nwk"), digits = 17)
data <- read.phyDat(file.path(out_dir, "ml_alignment.fasta"), format = "fasta")
tree <- read.tree(file.path(out_dir, "ml_tree.nwk"))

# Parameters in our order: frequencies A T C G, rates AG TC AT AC TG CG.
hky_f <- c(0.3, 0.25, 0.2, 0.25)
t92_f <- c(0.275, 0.275, 0.225, 0.225)
equal_f <- rep(0.25, 4)
models <- list(
  list(name = "JC", f = equal_f, r = c(1, 1, 1, 1, 1, 1)),
  list(name = "K2P", f = equal_f, r = c(3, 3, 1, 1, 1, 1)),
  list(name = "T92", f = t92_f, r = c(3, 3, 1, 1, 1, 1)),
  list(name = "HKY", f = hky_f, r = c(3, 3, 1, 1, 1, 1)),
  list(name = "TN93", f = hky_f, r = c(4, 2.5, 1, 1, 1, 1)),
  list(name = "GTR", f = hky_f, r = c(4, 3.2, 0.7, 1.2, 1, 0.9)))
alpha <- 0.64
pinv <- 0.2
# phangorn and iqtree2 order: A C G T; rates AC AG AT CG CT GT.
acgt_f <- function(f) c(f[1], f[3], f[4], f[2])
peer_q <- function(r) c(r[4], r[1], r[3], r[6], r[2], r[5])

iqtree_lnl <- function(m, g, i) {
  f <- acgt_f(m$f)
  q <- peer_q(m$r)
  spec <- sprintf("GTR{%s}+F{%s}", paste(q[1:5] / q[6], collapse = ","), paste(f, collapse = ","))
  if (g) spec <- paste0(spec, sprintf("+G4{%g}", alpha))
  if (i) spec <- paste0(spec, sprintf("+I{%g}", pinv))
  work <- tempfile("iq")
  dir.create(work)
  prefix <- file.path(work, "run")
  status <- system2("iqtree2", c("-s", file.path(out_dir, "ml_alignment.fasta"), "-te", file.path(out_dir, "ml_tree.nwk"),
                                 "-blfix", "-m", shQuote(spec), "-nt", "1", "-pre", prefix, "-quiet", "-redo"),
                    stdout = FALSE, stderr = FALSE)
  lines <- readLines(paste0(prefix, ".iqtree"))
  line <- grep("^Log-likelihood of the tree:", lines, value = TRUE)
  value <- as.numeric(sub("^Log-likelihood of the tree: *(-?[0-9.]+).*$", "\\1", line))
  unlink(work, recursive = TRUE)
  value
}

rows <- c()
for (m in models) for (g in 0:1) for (i in 0:1) {
  fit <- pml(tree, data, bf = acgt_f(m$f), Q = peer_q(m$r), k = if (g) 4 else 1, shape = alpha,
             inv = if (i) pinv else 0)
  rows <- c(rows, paste(m$name, g, i, fmt(m$f), fmt(m$r), fmt(alpha), fmt(if (i) pinv else 0),
                        sprintf("%.10f", fit$logLik), sprintf("%.4f", iqtree_lnl(m, g, i)),
                        fmt(discrete.gamma(alpha, 4)), sep = "\t"))
}
writeLines(c("# model\tgamma\tinvar\tfreqs ATCG\trates AG TC AT AC TG CG\talpha\tpinv\tphangorn\tiqtree2\tcategory rates", rows),
           file.path(out_dir, "ml_fixed_lnl.tsv"))

# 1,000 taxa: the unscaled product of a site's partial likelihoods stays in
# range on the short tree and underflows on the long one.
big <- rtree(1000, br = function(n) runif(n, 0.0005, 0.004))
big$tip.label <- sprintf("B%04d", 1:1000)
big_data <- simSeq(big, l = 200)
write.phyDat(big_data, file.path(out_dir, "ml_big_alignment.fasta"), format = "fasta")
write.tree(big, file.path(out_dir, "ml_big_short.nwk"), digits = 17)
long <- big
long$edge.length <- long$edge.length * 1000
write.tree(long, file.path(out_dir, "ml_big_long.nwk"), digits = 17)
big_data <- read.phyDat(file.path(out_dir, "ml_big_alignment.fasta"), format = "fasta")
big <- read.tree(file.path(out_dir, "ml_big_short.nwk"))
long <- read.tree(file.path(out_dir, "ml_big_long.nwk"))
writeLines(c("# tree\tphangorn JC lnL",
             paste("short", sprintf("%.10f", pml(big, big_data)$logLik), sep = "\t"),
             paste("long", sprintf("%.10f", pml(long, big_data)$logLik), sep = "\t")),
           file.path(out_dir, "ml_big_lnl.tsv"))
