#!/usr/bin/env Rscript
# Writes the alignments of the nucleotide distance tests and the values that
# R's ape (dist.dna) gives for them. Run from this folder:
#   Rscript make_expected.R && ./make_expected_phylip_emboss.sh
# Needs r-base-core, r-cran-ape and r-cran-phangorn.
suppressMessages({ library(ape); library(phangorn) })

write_fasta <- function(seqs, file) {
  lines <- character(0)
  for (nm in names(seqs)) lines <- c(lines, paste0(">", nm), seqs[[nm]])
  writeLines(lines, file)
}

# The woodmouse alignment shipped with ape (15 sequences, 965 sites, N for missing).
data(woodmouse)
wm <- as.character(woodmouse)
wm_seqs <- setNames(lapply(seq_len(nrow(wm)), function(i) toupper(paste(wm[i, ], collapse = ""))), rownames(wm))
write_fasta(wm_seqs, "woodmouse.fasta")

# A simulated alignment with unequal base frequencies and transition bias,
# then gaps and ambiguity codes put in at fixed places.
set.seed(20261215)
tree <- rtree(12, rooted = FALSE, br = function(n) runif(n, 0.01, 0.1))
Q <- c(1, 4, 1, 1, 6, 1) # AC AG AT CG CT GT
sim <- simSeq(tree, l = 800, type = "DNA", bf = c(0.32, 0.18, 0.22, 0.28), Q = Q)
sm <- toupper(as.character(sim))
clean <- setNames(lapply(seq_len(nrow(sm)), function(i) paste(sm[i, ], collapse = "")), rownames(sm))
write_fasta(clean, "simulated_clean.fasta")
codes <- c("-", "N", "R", "Y", "?", "W")
for (i in seq_len(nrow(sm))) {
  at <- sample(ncol(sm), 40)
  sm[i, at] <- sample(codes, 40, replace = TRUE)
}
sm[1:6, 100:160] <- "-" # a long shared gap
gapped <- setNames(lapply(seq_len(nrow(sm)), function(i) paste(sm[i, ], collapse = "")), rownames(sm))
write_fasta(gapped, "simulated_gapped.fasta")

# Every pair on its own, reduced to the sites where both hold A, C, G or T,
# so that the base frequencies are those of the pair's common sites, as the
# engine computes them.
pair_dist <- function(seqs, model, gamma = FALSE, variance = TRUE) {
  n <- length(seqs)
  out <- NULL
  m <- do.call(rbind, lapply(seqs, function(s) strsplit(s, "")[[1]]))
  for (i in 2:n) for (j in 1:(i - 1)) {
    keep <- m[i, ] %in% c("A", "C", "G", "T") & m[j, ] %in% c("A", "C", "G", "T")
    pair <- as.DNAbin(tolower(m[c(i, j), keep, drop = FALSE]))
    d <- dist.dna(pair, model = model, gamma = gamma, variance = variance)
    v <- if (variance) attr(d, "variance")[1] else NA
    bf <- base.freq(pair)
    out <- rbind(out, data.frame(i = i - 1, j = j - 1, d = as.numeric(d)[1], var = v,
                                 gA = bf[["a"]], gC = bf[["c"]], gG = bf[["g"]], gT = bf[["t"]]))
  }
  out
}

alignments <- list(woodmouse = wm_seqs, simulated_clean = clean, simulated_gapped = gapped)
runs <- list(
  list(model = "N", gamma = FALSE, variance = FALSE),
  list(model = "TS", gamma = FALSE, variance = FALSE),
  list(model = "TV", gamma = FALSE, variance = FALSE),
  list(model = "raw", gamma = FALSE, variance = FALSE),
  list(model = "JC69", gamma = FALSE, variance = TRUE),
  list(model = "JC69", gamma = 0.5, variance = TRUE),
  list(model = "K80", gamma = FALSE, variance = TRUE),
  list(model = "K80", gamma = 0.5, variance = TRUE),
  list(model = "F81", gamma = 0.5, variance = TRUE),
  list(model = "T92", gamma = FALSE, variance = TRUE),
  list(model = "TN93", gamma = FALSE, variance = TRUE),
  list(model = "TN93", gamma = 0.5, variance = TRUE),
  list(model = "TN93", gamma = 2, variance = TRUE),
  list(model = "paralin", gamma = FALSE, variance = FALSE),
  list(model = "K81", gamma = FALSE, variance = FALSE),
  list(model = "F84", gamma = FALSE, variance = FALSE),
  list(model = "logdet", gamma = FALSE, variance = FALSE)
)
rows <- NULL
for (a in names(alignments)) for (r in runs) {
  res <- pair_dist(alignments[[a]], r$model, r$gamma, r$variance)
  res$alignment <- a
  res$model <- r$model
  res$gamma <- if (isFALSE(r$gamma)) 0 else r$gamma
  rows <- rbind(rows, res)
}
rows <- rows[, c("alignment", "model", "gamma", "i", "j", "d", "var", "gA", "gC", "gG", "gT")]
options(digits = 15)
write.csv(rows, "ape_pairs.csv", row.names = FALSE, quote = FALSE, na = "NA")
cat(sprintf("ape %s: %d values written\n", packageVersion("ape"), nrow(rows)))
