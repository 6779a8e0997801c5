#!/usr/bin/Rscript
# Writes protein_lnl_codeml.tsv: PAML codeml's log likelihood of
# protein_tree.nwk with its branch lengths fixed (fix_blength = 2) on
# protein_alignment.fasta, for every row of protein_lnl.tsv (the eight models,
# own or counted frequencies, alone or +G4 with alpha fixed at 0.64), and
# protein_asr_codeml.tsv: codeml's marginal ancestral states (RateAncestor)
# under LG with its published frequencies +G4, the case of protein_asr.tsv.
# codeml is handed each model as a rate file: the exchangeabilities the
# engine's tables were made from (phangorn) and the frequencies of that row,
# so both programs compute the same model on the same tree. codeml needs an
# unrooted tree: the two root branches are joined into one, which a
# reversible model cannot tell apart.
# Columns: model, +F (0/1), +G4 (0/1), codeml lnL (6 decimals, as it prints).
# protein_asr_codeml.tsv: node (named as in protein_asr.tsv by the taxa on
# its side away from P01), site (1..80), codeml's most probable state there
# and its probability (3 decimals, as codeml prints them in its rst file).
# Run from anywhere: Rscript make_protein_codeml.R  (needs r-cran-phangorn
# and codeml on the PATH; run make_protein_likelihoods.R first).
suppressMessages(library(phangorn))
args <- commandArgs(trailingOnly = FALSE)
file_arg <- sub("^--file=", "", args[grep("^--file=", args)])
out_dir <- if (length(file_arg) == 1) dirname(normalizePath(file_arg)) else "."
ns <- asNamespace("phangorn")
exchangeability <- list(Dayhoff = ".Dayhoff", JTT = ".JTT", mtREV24 = ".mtREV24", cpREV = ".cpREV",
                        rtREV = ".RtREV", WAG = ".WAG", LG = ".LG", Poisson = NA)

data <- read.phyDat(file.path(out_dir, "protein_alignment.fasta"), format = "fasta", type = "AA")
tree <- unroot(read.tree(file.path(out_dir, "protein_tree.nwk")))
work <- tempfile("cm")
dir.create(work)
write.tree(tree, file.path(work, "tree.nwk"), digits = 17)
seqs <- as.character(data)
writeLines(c(sprintf("%d %d", nrow(seqs), ncol(seqs)),
             sprintf("%s  %s", rownames(seqs), apply(toupper(seqs), 1, paste, collapse = ""))),
           file.path(work, "aln.phy"))

# A codeml rate file: the lower triangle row by row, then the frequencies.
write_rates <- function(name, f, file) {
  m <- matrix(1, 20, 20)
  if (!is.na(exchangeability[[name]])) {
    m[lower.tri(m)] <- get(exchangeability[[name]], ns)$Q
  }
  lines <- sapply(2:20, function(i) paste(sprintf("%.17g", m[i, 1:(i - 1)]), collapse = " "))
  writeLines(c(lines, "", paste(sprintf("%.17g", f), collapse = " ")), file)
}

codeml <- function(name, f, g, ancestors = FALSE) {
  write_rates(name, f, file.path(work, "rates.dat"))
  writeLines(c("seqfile = aln.phy", "treefile = tree.nwk", "outfile = out.txt", "noisy = 0", "verbose = 0",
               "runmode = 0", "seqtype = 2", "aaRatefile = rates.dat", "model = 2", "clock = 0",
               "fix_alpha = 1", sprintf("alpha = %s", if (g) "0.64" else "0"), "ncatG = 4", "fix_blength = 2",
               sprintf("RateAncestor = %d", if (ancestors) 1 else 0), "cleandata = 0", "getSE = 0",
               "Small_Diff = .5e-6", "method = 0"),
             file.path(work, "codeml.ctl"))
  old <- setwd(work)
  on.exit(setwd(old))
  system2("codeml", "codeml.ctl", stdout = FALSE, stderr = FALSE)
  out <- readLines("out.txt")
  line <- grep("^lnL", out, value = TRUE)[1]
  as.numeric(sub("^lnL.*:\\s*(-?[0-9.]+).*$", "\\1", line))
}

reference <- read.delim(file.path(out_dir, "protein_lnl.tsv"), header = FALSE, comment.char = "#",
                        colClasses = "character")
rows <- c()
for (r in seq_len(nrow(reference))) {
  name <- reference[r, 1]
  g <- reference[r, 3] == "1"
  f <- as.numeric(strsplit(reference[r, 4], " ")[[1]])
  rows <- c(rows, sprintf("%s\t%s\t%s\t%.6f", name, reference[r, 2], reference[r, 3], codeml(name, f, g)))
}
writeLines(c("# model\t+F\tgamma\tcodeml lnL", rows), file.path(out_dir, "protein_lnl_codeml.tsv"))

# Ancestral states: LG with its published frequencies, +G4 (the third row of
# LG in protein_lnl.tsv).
lg <- reference[reference[, 1] == "LG" & reference[, 2] == "0" & reference[, 3] == "1", ]
codeml("LG", as.numeric(strsplit(lg[1, 4], " ")[[1]]), TRUE, ancestors = TRUE)
rst <- readLines(file.path(work, "rst"))
# The branches as "parent..child" in codeml's node numbers (taxa 1..n in the
# order of the alignment, ancestors from n + 1 on, n + 1 the root).
branch_line <- grep("^\\s*[0-9]+\\.\\.[0-9]+", rst, value = TRUE)[1]
branches <- do.call(rbind, lapply(strsplit(strsplit(trimws(branch_line), "\\s+")[[1]], "\\.\\."), as.integer))
ntax <- nrow(seqs)
below <- function(v) if (v <= ntax) v else unlist(lapply(branches[branches[, 1] == v, 2], below))
taxa <- rownames(seqs)
# P01 hangs at the root, so every other ancestor has it on its far side.
key_of <- function(v) paste(sort(taxa[if (v == ntax + 1) 2:ntax else below(v)]), collapse = ",")
ancestors <- (ntax + 1):(ntax + ntax - 2)
first <- grep("^Prob of best state at each node, listed by site", rst) + 4
asr <- c()
for (site in 1:80) {
  fields <- strsplit(trimws(sub("^.*:\\s*", "", rst[first + site - 1])), "\\s+")[[1]]
  stopifnot(length(fields) == length(ancestors))
  for (a in seq_along(ancestors)) {
    state <- substr(fields[a], 1, 1)
    prob <- sub("^.\\((.*)\\)$", "\\1", fields[a])
    asr <- c(asr, sprintf("%s\t%d\t%s\t%s", key_of(ancestors[a]), site, state, prob))
  }
}
writeLines(c("# node (taxa away from P01)\tsite\tstate\tprobability", asr),
           file.path(out_dir, "protein_asr_codeml.tsv"))
unlink(work, recursive = TRUE)
