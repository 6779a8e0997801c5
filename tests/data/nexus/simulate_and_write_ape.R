# Simulates one DNA and one protein alignment on one random tree with a fixed
# seed, writes them as FASTA and Newick, and writes NEXUS copies with ape.
# Run from this folder: Rscript simulate_and_write_ape.R
suppressPackageStartupMessages({ library(ape); library(phangorn) })
set.seed(20261215)
tree <- rtree(8, rooted = TRUE)
tree$edge.length <- round(tree$edge.length, 3)
write.tree(tree, "tree.nwk")

dna <- as.character(as.DNAbin(simSeq(tree, l = 150, type = "DNA", rate = 0.6)))
# A few gaps, so that the gap symbol is carried through.
dna[2, 10:12] <- "-"
dna[5, 70] <- "-"
dna[8, 140:141] <- "-"
dna <- toupper(dna)
aa <- as.character(simSeq(tree, l = 90, type = "AA", rate = 0.8))
aa[3, 20:21] <- "-"
aa <- toupper(aa)

write_fasta <- function(m, file) {
  lines <- character(0)
  for (i in seq_len(nrow(m))) {
    s <- paste(m[i, ], collapse = "")
    lines <- c(lines, paste0(">", rownames(m)[i]), substring(s, seq(1, nchar(s), 60), pmin(seq(60, nchar(s) + 59, 60), nchar(s))))
  }
  writeLines(lines, file)
}
write_fasta(dna, "dna.fasta")
write_fasta(aa, "protein.fasta")

dna_list <- lapply(seq_len(nrow(dna)), function(i) tolower(dna[i, ]))
names(dna_list) <- rownames(dna)
aa_list <- lapply(seq_len(nrow(aa)), function(i) aa[i, ])
names(aa_list) <- rownames(aa)
write.nexus.data(dna_list, "ape_dna_sequential.nex", format = "dna", interleaved = FALSE)
write.nexus.data(dna_list, "ape_dna_interleaved.nex", format = "dna", interleaved = TRUE, charsperline = 40)
write.nexus.data(aa_list, "ape_protein_interleaved.nex", format = "protein", interleaved = TRUE)
write.nexus(tree, file = "ape_tree_translate.nex", translate = TRUE)
write.nexus(tree, file = "ape_tree_plain.nex", translate = FALSE)
