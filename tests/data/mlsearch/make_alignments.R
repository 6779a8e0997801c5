#!/usr/bin/Rscript
# Writes the simulated inputs of the ML tree-search checks:
#   ms_dna.fasta, ms_dna_true.nwk    20 taxa x 1,000 sites simulated with
#                                    phangorn simSeq under GTR with unequal
#                                    frequencies and five rate classes (a
#                                    stand-in for gamma rates) on an ape
#                                    rtree, and the true topology;
#   ms_boot.fasta, ms_boot_true.nwk  10 taxa x 300 sites under HKY (kappa
#                                    4) with some short internal branches,
#                                    so that bootstrap supports spread out.
#   ms_boot14.fasta, ms_boot14_true.nwk  14 taxa x 400 sites under HKY
#                                    (kappa 4) with long outer and very
#                                    short inner branches, so that several
#                                    splits have supports well below 1.
# With the argument "bench N SITES FILE" it writes instead one alignment of
# N taxa x SITES sites under GTR with five rate classes (the benchmark's).
# Seeds are fixed. Run from anywhere: Rscript make_alignments.R
# (needs r-cran-phangorn).
suppressMessages(library(phangorn))
args <- commandArgs(trailingOnly = FALSE)
file_arg <- sub("^--file=", "", args[grep("^--file=", args)])
out_dir <- if (length(file_arg) == 1) dirname(normalizePath(file_arg)) else "."
extra <- commandArgs(trailingOnly = TRUE)

source(file.path(out_dir, "..", "simseq_helpers.R"))
gtr_q <- c(1.2, 4.0, 0.8, 1.1, 3.5, 1)
gtr_bf <- c(0.32, 0.18, 0.22, 0.28)

if (length(extra) == 4 && extra[1] == "bench") {
    n <- as.integer(extra[2])
    sites <- as.integer(extra[3])
    set.seed(20261216)
    tree <- rtree(n, br = function(k) runif(k, 0.01, 0.15))
    tree$tip.label <- sprintf("B%03d", 1:n)
    counts <- round(sites * c(0.2, 0.2, 0.2, 0.2, 0.2))
    counts[5] <- sites - sum(counts[1:4])
    dna <- simulate(tree, counts, c(0.14, 0.45, 0.88, 1.5, 2.9), type = "DNA", Q = gtr_q, bf = gtr_bf)
    write_fasta(dna, extra[4])
    quit(save = "no")
}

set.seed(20261215)
tree <- rtree(20, br = function(n) runif(n, 0.01, 0.25))
tree$tip.label <- sprintf("T%02d", 1:20)
dna <- simulate(tree, c(200, 200, 200, 200, 200), c(0.14, 0.45, 0.88, 1.5, 2.9),
                type = "DNA", Q = gtr_q, bf = gtr_bf)
write_fasta(dna, file.path(out_dir, "ms_dna.fasta"))
write_topology(tree, file.path(out_dir, "ms_dna_true.nwk"))

set.seed(20261217)
boot <- rtree(10, br = function(n) runif(n, 0.005, 0.12))
boot$tip.label <- sprintf("B%02d", 1:10)
hky_q <- c(1, 4, 1, 1, 4, 1)
bd <- as.character(simSeq(boot, l = 300, type = "DNA", Q = hky_q, bf = c(0.3, 0.2, 0.2, 0.3)))
write_fasta(bd, file.path(out_dir, "ms_boot.fasta"))
write_topology(boot, file.path(out_dir, "ms_boot_true.nwk"))

# ms_root.fasta, ms_root_true.nwk, ms_root_start.nwk: 8 taxa x 600 sites
# under HKY (kappa 4) on a tree whose halves are ((R1,R2),(R3,R4)) and
# ((R5,R6),(R7,R8)) with R3,R4 and R7,R8 exchanged; the start tree is rooted
# between the unexchanged halves, so the one move that reaches the true tree
# crosses the branch through the root.
set.seed(20261218)
root_true <- read.tree(text = "(((R1:0.08,R2:0.08):0.06,(R7:0.08,R8:0.08):0.06):0.09,((R5:0.08,R6:0.08):0.06,(R3:0.08,R4:0.08):0.06):0.09);")
rd <- as.character(simSeq(root_true, l = 600, type = "DNA", Q = hky_q, bf = c(0.3, 0.2, 0.2, 0.3)))
write_fasta(rd, file.path(out_dir, "ms_root.fasta"))
write_topology(root_true, file.path(out_dir, "ms_root_true.nwk"))
writeLines("(((R1,R2),(R3,R4)),((R5,R6),(R7,R8)));", file.path(out_dir, "ms_root_start.nwk"))

set.seed(20261218)
boot14 <- rtree(14)
inner <- boot14$edge[, 2] > Ntip(boot14)
boot14$edge.length <- ifelse(inner, runif(nrow(boot14$edge), 0.003, 0.03), runif(nrow(boot14$edge), 0.05, 0.2))
boot14$tip.label <- sprintf("C%02d", 1:14)
bd14 <- as.character(simSeq(boot14, l = 400, type = "DNA", Q = hky_q, bf = c(0.3, 0.2, 0.2, 0.3)))
write_fasta(bd14, file.path(out_dir, "ms_boot14.fasta"))
write_topology(boot14, file.path(out_dir, "ms_boot14_true.nwk"))
