# A real alignment (PHYLIP, NEXUS, FASTA or PAML's own layout, as the
# packages ship them) as
# aligned FASTA for the likelihood benchmarks, which read FASTA; both
# programs are then run on the written file. Exits with status 2 when the
# file is not a nucleotide alignment ape can read.
#   Rscript bench/ml_real_alignment.R IN OUT.fasta
suppressMessages(library(ape))
args <- commandArgs(trailingOnly = TRUE)
# PAML's layout: "TAXA SITES [I]", then each name on a line of its own and
# its sequence on the lines after, digits and spaces ignored; interleaved
# ("I"), all names first, then blocks with one line per taxon. A "." is the
# first sequence's base at that site.
read_paml <- function(f) {
  lines <- readLines(f, warn = FALSE)
  lines <- lines[nzchar(trimws(lines))]
  head <- strsplit(trimws(lines[1]), "[[:space:]]+")[[1]]
  n <- as.integer(head[1])
  sites <- as.integer(head[2])
  interleaved <- length(head) >= 3 && toupper(head[3]) == "I"
  bases <- function(l) gsub("[^A-Za-z?.-]", "", l)
  body <- lines[-1]
  seqs <- character(n)
  if (interleaved) {
    names <- trimws(body[1:n])
    blocks <- body[-(1:n)]
    blocks <- blocks[nzchar(bases(blocks))]
    for (k in seq_along(blocks)) {
      i <- (k - 1) %% n + 1
      seqs[i] <- paste0(seqs[i], bases(blocks[k]))
    }
  } else {
    names <- character(n)
    at <- 1
    for (i in 1:n) {
      names[i] <- trimws(body[at])
      at <- at + 1
      while (nchar(seqs[i]) < sites) {
        seqs[i] <- paste0(seqs[i], bases(body[at]))
        at <- at + 1
      }
    }
  }
  m <- do.call(rbind, strsplit(tolower(seqs), ""))
  if (ncol(m) != sites) stop("not PAML's layout")
  for (i in seq_len(n)[-1]) m[i, m[i, ] == "."] <- m[1, m[i, ] == "."]
  rownames(m) <- names
  m
}
read_any <- function(f) {
  tries <- list(
    function() read_paml(f),
    function() read.nexus.data(f),
    function() read.dna(f, format = "interleaved", as.character = TRUE),
    function() read.dna(f, format = "sequential", as.character = TRUE),
    function() read.dna(f, format = "fasta", as.character = TRUE)
  )
  for (t in tries) {
    a <- tryCatch(suppressWarnings(t()), error = function(e) NULL)
    if (is.list(a) && length(a) > 2) a <- do.call(rbind, lapply(a, function(s) tolower(s)))
    if (is.matrix(a) && nrow(a) > 3 && ncol(a) > 10 &&
        mean(a %in% c("a", "c", "g", "t")) > 0.5) return(a)
  }
  NULL
}
aln <- read_any(args[1])
if (is.null(aln)) quit(status = 2)
# Names of letters and digits alone: both programs then read the same
# names from the tree that iqtree2 writes (Newick turns "_" into a space,
# and spaces or "/" end a FASTA or PHYLIP name).
rownames(aln) <- make.unique(gsub("[^A-Za-z0-9]", "", rownames(aln)))
write.dna(aln, args[2], format = "fasta", nbcol = -1, colsep = "")
