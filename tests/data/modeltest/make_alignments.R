#!/usr/bin/Rscript
# Writes the simulated inputs of the model-selection check:
#   mt_dna.fasta, mt_dna.nwk          14 taxa x 1,500 sites, simulated with
#                                     phangorn simSeq under GTR with unequal
#                                     frequencies, four rate classes and a
#                                     share of invariable sites, on an ape
#                                     rtree (seed fixed);
#   mt_protein.fasta, mt_protein.nwk  10 taxa x 400 sites under WAG with four
#                                     rate classes;
#   mt_dna_nj.nwk, mt_protein_nj.nwk  the neighbor-joining topologies of
#                                     their p-distances (ape nj).
# The trees are written unrooted and without branch lengths: both programs
# start from the topology alone. Run from anywhere: Rscript make_alignments.R
# (needs r-cran-phangorn).
suppressMessages(library(phangorn))
args <- commandArgs(trailingOnly = FALSE)
file_arg <- sub("^--file=", "", args[grep("^--file=", args)])
out_dir <- if (length(file_arg) == 1) dirname(normalizePath(file_arg)) else "."

source(file.path(out_dir, "..", "simseq_helpers.R"))

set.seed(20261215)
tree <- rtree(14, br = function(n) runif(n, 0.02, 0.3))
tree$tip.label <- sprintf("S%02d", 1:14)
dna <- simulate(tree, c(300, 400, 400, 200, 200), c(0.25, 0.7, 1.3, 2.6, 0),
                type = "DNA", Q = c(1.2, 4.0, 0.8, 1.1, 3.5, 1), bf = c(0.32, 0.18, 0.22, 0.28))
write_fasta(dna, file.path(out_dir, "mt_dna.fasta"))
write_topology(tree, file.path(out_dir, "mt_dna.nwk"))

set.seed(20261216)
ptree <- rtree(10, br = function(n) runif(n, 0.05, 0.4))
ptree$tip.label <- sprintf("P%02d", 1:10)
prot <- simulate(ptree, c(100, 100, 100, 100), c(0.3, 0.8, 1.2, 1.7), type = "AA", model = "WAG")
write_fasta(prot, file.path(out_dir, "mt_protein.fasta"))
write_topology(ptree, file.path(out_dir, "mt_protein.nwk"))

# The model test fits every model on its own neighbor-joining tree of
# p-distances; the peer is given that topology (ape nj on the proportions
# of differing sites).
write_topology(nj(dist.dna(as.DNAbin(dna), model = "raw")), file.path(out_dir, "mt_dna_nj.nwk"))
write_topology(nj(dist.hamming(phyDat(prot, type = "AA"))), file.path(out_dir, "mt_protein_nj.nwk"))
