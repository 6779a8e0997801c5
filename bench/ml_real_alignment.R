# A real alignment (PHYLIP, NEXUS or FASTA, as the packages ship them) as
# aligned FASTA for the likelihood benchmarks, which read FASTA; both
# programs are then run on the written file. Exits with status 2 when the
# file is not a nucleotide alignment ape can read.
#   Rscript bench/ml_real_alignment.R IN OUT.fasta
suppressMessages(library(ape))
args <- commandArgs(trailingOnly = TRUE)
read_any <- function(f) {
  tries <- list(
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
write.dna(aln, args[2], format = "fasta", nbcol = -1, colsep = "")
