# Writes source.fasta in the formats ape writes. Run: Rscript write_ape_peers.R
library(ape)
x <- read.dna("source.fasta", format = "fasta")
write.dna(x, "ape_interleaved.phy", format = "interleaved")
write.dna(x, "ape_sequential.phy", format = "sequential")
write.dna(x, "ape.fasta", format = "fasta")
write.nexus.data(x, "ape_interleaved.nex", format = "dna", interleaved = TRUE)
write.nexus.data(x, "ape_sequential.nex", format = "dna", interleaved = FALSE)
