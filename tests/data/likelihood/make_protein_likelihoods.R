#!/usr/bin/Rscript
# Writes the peer values of the amino-acid models:
#   protein_alignment.fasta, protein_tree.nwk   12 taxa x 500 sites simulated
#       with phangorn simSeq (LG, two rate classes) on an ape rtree, seed fixed;
#   protein_lnl.tsv   the log likelihood of that tree with its branch lengths
#       under Dayhoff, JTT, mtREV24, cpREV, rtREV, WAG, LG and Poisson, each
#       with the model's own frequencies and with those counted in the data
#       (+F), alone and +G4, from phangorn pml (full precision) and
#       iqtree2 -te -blfix (4 decimals, as it prints them).
# Columns: model, +F (0/1), +G4 (0/1), the 20 frequencies used (A R N D C Q E
# G H I L K M F P S T W Y V), alpha, phangorn lnL, iqtree2 lnL, the exact
# discrete-gamma category means both peers use.
# The models' own frequencies are the published ones scaled to sum 1 (the
# engine scales them the same way); both peers are handed them explicitly.
# Run from anywhere: Rscript make_protein_likelihoods.R  (needs
# r-cran-phangorn and iqtree2 on the PATH).
suppressMessages(library(phangorn))
args <- commandArgs(trailingOnly = FALSE)
file_arg <- sub("^--file=", "", args[grep("^--file=", args)])
out_dir <- if (length(file_arg) == 1) dirname(normalizePath(file_arg)) else "."
fmt <- function(x) paste(sprintf("%.17g", x), collapse = " ")

set.seed(20261215)
tree <- rtree(12, br = function(n) runif(n, 0.02, 0.3))
tree$tip.label <- sprintf("P%02d", 1:12)
slow <- simSeq(tree, l = 250, type = "AA", model = "LG", rate = 0.3)
fast <- simSeq(tree, l = 250, type = "AA", model = "LG", rate = 1.7)
data <- cbind(slow, fast)
write.phyDat(data, file.path(out_dir, "protein_alignment.fasta"), format = "fasta")
write.tree(tree, file.path(out_dir, "protein_tree.nwk"), digits = 17)
data <- read.phyDat(file.path(out_dir, "protein_alignment.fasta"), format = "fasta", type = "AA")
tree <- read.tree(file.path(out_dir, "protein_tree.nwk"))

published <- list(
  Dayhoff = c(0.0871, 0.0409, 0.0404, 0.0469, 0.0335, 0.0383, 0.0495, 0.0886, 0.0336, 0.0369, 0.0854, 0.0805,
              0.0148, 0.0398, 0.0507, 0.0696, 0.0585, 0.0105, 0.0299, 0.0647),
  JTT = c(0.0769, 0.0511, 0.0425, 0.0513, 0.0203, 0.0411, 0.0618, 0.0747, 0.023, 0.0526, 0.0911, 0.0595, 0.0234,
          0.0405, 0.0505, 0.0682, 0.0585, 0.0143, 0.0323, 0.0664),
  mtREV24 = c(0.072, 0.019, 0.039, 0.019, 0.006, 0.025, 0.024, 0.056, 0.028, 0.087, 0.168, 0.023, 0.053, 0.06,
              0.055, 0.072, 0.088, 0.029, 0.033, 0.044),
  cpREV = c(0.0756, 0.0621, 0.041, 0.0371, 0.0091, 0.0382, 0.0495, 0.0838, 0.0246, 0.0806, 0.1011, 0.0504, 0.022,
            0.0506, 0.0431, 0.0622, 0.0543, 0.0181, 0.0307, 0.066),
  rtREV = c(0.0646, 0.0453, 0.0376, 0.0422, 0.0114, 0.0606, 0.0607, 0.0639, 0.0273, 0.0679, 0.1018, 0.0751, 0.015,
            0.0287, 0.0681, 0.0488, 0.0622, 0.0251, 0.0318, 0.0619),
  WAG = c(0.0866279, 0.043972, 0.0390894, 0.0570451, 0.0193078, 0.0367281, 0.0580589, 0.0832518, 0.0244313,
          0.048466, 0.086209, 0.0620286, 0.0195027, 0.0384319, 0.0457631, 0.0695179, 0.0610127, 0.0143859,
          0.0352742, 0.0708956),
  LG = c(0.079066, 0.055941, 0.041977, 0.053052, 0.012937, 0.040767, 0.071586, 0.057337, 0.022355, 0.062157,
         0.099081, 0.0646, 0.022951, 0.042302, 0.04404, 0.061197, 0.053287, 0.012066, 0.034155, 0.069147),
  Poisson = rep(0.05, 20))
# Model names of the two peers.
phangorn_name <- c(Dayhoff = "Dayhoff", JTT = "JTT", mtREV24 = "mtREV24", cpREV = "cpREV", rtREV = "RtREV",
                   WAG = "WAG", LG = "LG", Poisson = NA)
iqtree_name <- c(Dayhoff = "Dayhoff", JTT = "JTT", mtREV24 = "mtREV", cpREV = "cpREV", rtREV = "rtREV",
                 WAG = "WAG", LG = "LG", Poisson = "Poisson")
alpha <- 0.64
# Counted frequencies (the alignment has no gaps or ambiguity codes).
counted <- baseFreq(data)

iqtree_lnl <- function(name, f, g) {
  model_text <- sprintf("%s+F{%s}", iqtree_name[[name]], paste(sprintf("%.17g", f), collapse = ","))
  if (g) model_text <- paste0(model_text, sprintf("+G4{%g}", alpha))
  work <- tempfile("iq")
  dir.create(work)
  prefix <- file.path(work, "run")
  system2("iqtree2", c("-s", file.path(out_dir, "protein_alignment.fasta"), "-st", "AA",
                       "-te", file.path(out_dir, "protein_tree.nwk"), "-blfix", "-m", shQuote(model_text), "-nt", "1",
                       "-pre", prefix, "-quiet", "-redo"), stdout = FALSE, stderr = FALSE)
  lines <- readLines(paste0(prefix, ".iqtree"))
  line <- grep("^Log-likelihood of the tree:", lines, value = TRUE)
  value <- as.numeric(sub("^Log-likelihood of the tree: *(-?[0-9.]+).*$", "\\1", line))
  unlink(work, recursive = TRUE)
  value
}

rows <- c()
for (name in names(published)) for (useF in 0:1) for (g in 0:1) {
  f <- if (useF) as.numeric(counted) else published[[name]] / sum(published[[name]])
  fit <- if (is.na(phangorn_name[[name]]))
    pml(tree, data, bf = f, Q = rep(1, 190), k = if (g) 4 else 1, shape = alpha)
  else
    pml(tree, data, model = phangorn_name[[name]], bf = f, k = if (g) 4 else 1, shape = alpha)
  rows <- c(rows, paste(name, useF, g, fmt(f), fmt(alpha), sprintf("%.10f", fit$logLik),
                        sprintf("%.4f", iqtree_lnl(name, f, g)), fmt(discrete.gamma(alpha, 4)), sep = "\t"))
}
writeLines(c("# model\t+F\tgamma\tfreqs ARNDCQEGHILKMFPSTWYV\talpha\tphangorn\tiqtree2\tcategory rates", rows),
           file.path(out_dir, "protein_lnl.tsv"))
