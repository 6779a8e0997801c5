#!/usr/bin/Rscript
# Writes protein_mldist.tsv: pairwise ML distances between the sequences of
# protein_alignment.fasta (see make_protein_likelihoods.R), no rate
# variation, from phangorn dist.ml (full precision) and from the .mldist file
# of iqtree2 (7 decimals). Columns: peer, model, +F (0/1), the 20
# frequencies used, then the distances of the pairs in the order i = 2..n,
# k = 1..i-1 (blank-separated).
# Run from anywhere: Rscript make_protein_distances.R  (needs r-cran-phangorn
# and iqtree2 on the PATH).
suppressMessages(library(phangorn))
args <- commandArgs(trailingOnly = FALSE)
file_arg <- sub("^--file=", "", args[grep("^--file=", args)])
out_dir <- if (length(file_arg) == 1) dirname(normalizePath(file_arg)) else "."
fasta <- file.path(out_dir, "protein_alignment.fasta")
data <- read.phyDat(fasta, format = "fasta", type = "AA")
fmt <- function(x) paste(sprintf("%.17g", x), collapse = " ")
pairs <- function(m) { v <- c(); for (i in 2:nrow(m)) for (k in 1:(i - 1)) v <- c(v, m[i, k]); v }

published <- list(
  LG = c(0.079066, 0.055941, 0.041977, 0.053052, 0.012937, 0.040767, 0.071586, 0.057337, 0.022355, 0.062157,
         0.099081, 0.0646, 0.022951, 0.042302, 0.04404, 0.061197, 0.053287, 0.012066, 0.034155, 0.069147),
  WAG = c(0.0866279, 0.043972, 0.0390894, 0.0570451, 0.0193078, 0.0367281, 0.0580589, 0.0832518, 0.0244313,
          0.048466, 0.086209, 0.0620286, 0.0195027, 0.0384319, 0.0457631, 0.0695179, 0.0610127, 0.0143859,
          0.0352742, 0.0708956),
  JTT = c(0.0769, 0.0511, 0.0425, 0.0513, 0.0203, 0.0411, 0.0618, 0.0747, 0.023, 0.0526, 0.0911, 0.0595, 0.0234,
          0.0405, 0.0505, 0.0682, 0.0585, 0.0143, 0.0323, 0.0664),
  Dayhoff = c(0.0871, 0.0409, 0.0404, 0.0469, 0.0335, 0.0383, 0.0495, 0.0886, 0.0336, 0.0369, 0.0854, 0.0805,
              0.0148, 0.0398, 0.0507, 0.0696, 0.0585, 0.0105, 0.0299, 0.0647),
  cpREV = c(0.0756, 0.0621, 0.041, 0.0371, 0.0091, 0.0382, 0.0495, 0.0838, 0.0246, 0.0806, 0.1011, 0.0504, 0.022,
            0.0506, 0.0431, 0.0622, 0.0543, 0.0181, 0.0307, 0.066),
  mtREV24 = c(0.072, 0.019, 0.039, 0.019, 0.006, 0.025, 0.024, 0.056, 0.028, 0.087, 0.168, 0.023, 0.053, 0.06,
              0.055, 0.072, 0.088, 0.029, 0.033, 0.044),
  Poisson = rep(0.05, 20))
counted <- as.numeric(baseFreq(data))

rows <- c()
for (name in names(published)) for (useF in 0:1) {
  # dist.ml has no Poisson model of its own (it ignores Q for amino acids).
  if (name == "Poisson" || (useF && name != "LG")) next
  f <- if (useF) counted else published[[name]] / sum(published[[name]])
  d <- dist.ml(data, model = name, bf = f)
  rows <- c(rows, paste("phangorn", name, useF, fmt(f), fmt(pairs(as.matrix(d))), sep = "\t"))
}

iqtree_mldist <- function(model_text) {
  work <- tempfile("iq")
  dir.create(work)
  prefix <- file.path(work, "run")
  system2("iqtree2", c("-s", fasta, "-st", "AA", "-m", shQuote(model_text), "-fast", "-nt", "1", "-pre", prefix,
                       "-quiet", "-redo"), stdout = FALSE, stderr = FALSE)
  lines <- readLines(paste0(prefix, ".mldist"))[-1]
  m <- t(sapply(strsplit(trimws(lines), " +"), function(x) as.numeric(x[-1])))
  unlink(work, recursive = TRUE)
  m
}
for (name in c("LG", "Poisson")) for (useF in 0:1) {
  f <- if (useF) counted else published[[name]] / sum(published[[name]])
  model_text <- sprintf("%s+F{%s}", name, paste(sprintf("%.17g", f), collapse = ","))
  rows <- c(rows, paste("iqtree2", name, useF, fmt(f), fmt(pairs(iqtree_mldist(model_text))), sep = "\t"))
}
writeLines(c("# peer\tmodel\t+F\tfreqs ARNDCQEGHILKMFPSTWYV\tdistances (i = 2..n, k = 1..i-1)", rows),
           file.path(out_dir, "protein_mldist.tsv"))
