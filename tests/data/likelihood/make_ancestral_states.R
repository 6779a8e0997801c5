#!/usr/bin/Rscript
# Writes the peer values of the per-site probabilities on protein_tree.nwk
# and protein_alignment.fasta (see make_protein_likelihoods.R) under LG with
# the published frequencies (scaled to 1) and +G4 (alpha 0.64), branch
# lengths fixed, from iqtree2 -asr -wsr (5 decimals, as it prints them):
#   protein_asr.tsv         marginal ancestral state probabilities of every
#                           internal node at sites 1..80; a node is named by
#                           the taxa on its side away from P01 (sorted,
#                           comma-separated);
#   protein_site_rates.tsv  the posterior mean rate of every site.
# Run from anywhere: Rscript make_ancestral_states.R  (needs r-cran-phangorn
# and iqtree2 on the PATH).
suppressMessages(library(phangorn))
args <- commandArgs(trailingOnly = FALSE)
file_arg <- sub("^--file=", "", args[grep("^--file=", args)])
out_dir <- if (length(file_arg) == 1) dirname(normalizePath(file_arg)) else "."
lg <- c(0.079066, 0.055941, 0.041977, 0.053052, 0.012937, 0.040767, 0.071586, 0.057337, 0.022355, 0.062157,
        0.099081, 0.0646, 0.022951, 0.042302, 0.04404, 0.061197, 0.053287, 0.012066, 0.034155, 0.069147)
f <- lg / sum(lg)
model_text <- sprintf("LG+F{%s}+G4{0.64}", paste(sprintf("%.17g", f), collapse = ","))
work <- tempfile("iq")
dir.create(work)
prefix <- file.path(work, "run")
system2("iqtree2", c("-s", file.path(out_dir, "protein_alignment.fasta"), "-st", "AA",
                     "-te", file.path(out_dir, "protein_tree.nwk"), "-blfix", "-m", shQuote(model_text), "-asr", "-wsr",
                     "-nt", "1", "-pre", prefix, "-quiet", "-redo"), stdout = FALSE, stderr = FALSE)

tree <- read.tree(paste0(prefix, ".treefile"))
ntip <- length(tree$tip.label)
key <- c()
for (i in seq_along(tree$node.label)) {
  tips <- tree$tip.label[Descendants(tree, ntip + i, "tips")[[1]]]
  tips <- setdiff(tips, "P01")
  key[tree$node.label[i]] <- paste(sort(tips), collapse = ",")
}
states <- read.table(paste0(prefix, ".state"), header = TRUE, comment.char = "#", stringsAsFactors = FALSE)
states <- states[states$Site <= 80, ]
rows <- paste(key[states$Node], states$Site, apply(states[, -(1:3)], 1, function(x) paste(sprintf("%.5f", x), collapse = " ")),
              sep = "\t")
writeLines(c("# node (taxa away from P01)\tsite\tprobabilities A R N D C Q E G H I L K M F P S T W Y V", rows),
           file.path(out_dir, "protein_asr.tsv"))
rates <- read.table(paste0(prefix, ".rate"), header = TRUE, comment.char = "#")
writeLines(c("# site\tposterior mean rate", paste(rates$Site, sprintf("%.5f", rates$Rate), sep = "\t")),
           file.path(out_dir, "protein_site_rates.tsv"))
unlink(work, recursive = TRUE)
