#!/usr/bin/env Rscript
# Writes the references of the test launchers' statistics, from R itself:
#   rate_test_references.tsv  relative-rate counts with the chi-square and
#                             its P from pchisq (upper tail)
#   ztest_references.tsv      codon-based Z-test differences and variances
#                             with the statistic and P from pt (120 df)
# and the alignment population.fasta (phangorn simSeq on a coalescent tree,
# low diversity as in a sample of one population) for the neutrality test.
# Run from this folder: Rscript make_test_references.R
# Needs r-base-core, r-cran-ape and r-cran-phangorn.
suppressMessages({ library(ape); library(phangorn) })
options(digits = 15)

chi <- function(x, y) if (x + y == 0) 0 else (x - y)^2 / (x + y)

# component, then the unique changes of A and B: simple counts, transitions, transversions
rate_cases <- list(
  list("gdAll", 10, 0, 0, 0, 0, 0),
  list("gdAll", 0, 10, 0, 0, 0, 0),
  list("gdAll", 37, 21, 0, 0, 0, 0),
  list("gdAll", 5, 4, 0, 0, 0, 0),
  list("gdAll", 250, 180, 0, 0, 0, 0),
  list("gdNucTsOnly", 0, 0, 12, 3, 7, 9),
  list("gdNucTvOnly", 0, 0, 12, 3, 7, 1),
  list("gdNucSeparateTsTv", 0, 0, 12, 3, 7, 1),
  list("gdNucSeparateTsTv", 0, 0, 40, 38, 2, 30)
)
rows <- NULL
for (c in rate_cases) {
  comp <- c[[1]]
  if (comp == "gdAll") {
    x2 <- chi(c[[2]], c[[3]]); df <- 1
  } else {
    x2 <- 0; df <- 0
    if (comp %in% c("gdNucTsOnly", "gdNucSeparateTsTv")) { x2 <- x2 + chi(c[[4]], c[[5]]); df <- df + 1 }
    if (comp %in% c("gdNucTvOnly", "gdNucSeparateTsTv")) { x2 <- x2 + chi(c[[6]], c[[7]]); df <- df + 1 }
  }
  p <- pchisq(x2, df, lower.tail = FALSE)
  rows <- rbind(rows, data.frame(component = comp, m_ijj = c[[2]], m_iji = c[[3]], ts_ijj = c[[4]],
                                 ts_iji = c[[5]], tv_ijj = c[[6]], tv_iji = c[[7]],
                                 chisq = sprintf("%.15g", x2), df = df, p = sprintf("%.15g", p)))
}
write_table <- function(comment, rows, file) {
  writeLines(comment, file)
  suppressWarnings(write.table(rows, file, sep = "\t", quote = FALSE, row.names = FALSE, append = TRUE))
}
write_table("# relative rate test: counts, chi-square and pchisq(chisq, df, lower.tail = FALSE)", rows,
            "rate_test_references.tsv")

# hypothesis, difference, variance; two-tailed for neutral evolution, else one-tailed
z_cases <- list(
  list("gdNeutralEvolTest", 0.0123, 0.00004), list("gdNeutralEvolTest", -0.031, 0.00021),
  list("gdNeutralEvolTest", 0.0004, 0.0009), list("gdPosSelTest", 0.021, 0.00008),
  list("gdPosSelTest", 0.0021, 0.00008), list("gdPurifySelTest", 0.35, 0.0025),
  list("gdPurifySelTest", 0.004, 0.0001)
)
rows <- NULL
for (c in z_cases) {
  s <- c[[2]] / sqrt(c[[3]])
  p <- if (c[[1]] == "gdNeutralEvolTest") 2 * pt(-abs(s), 120) else if (s <= 0) 1 else pt(-s, 120)
  rows <- rbind(rows, data.frame(hypothesis = c[[1]], x = sprintf("%.15g", c[[2]]), v = sprintf("%.15g", c[[3]]),
                                 s = sprintf("%.15g", s), p = sprintf("%.15g", p)))
}
write_table("# codon-based Z-test: statistic and P from 2 * pt(-abs(s), 120) (one tail for selection)", rows,
            "ztest_references.tsv")

set.seed(20261216)
tree <- rcoal(16, br = function(n) rexp(n, 200))
sim <- simSeq(tree, l = 600, type = "DNA", bf = c(0.3, 0.2, 0.2, 0.3), Q = c(1, 3, 1, 1, 3, 1))
sm <- toupper(as.character(sim))
lines <- character(0)
for (i in seq_len(nrow(sm))) lines <- c(lines, paste0(">", rownames(sm)[i]), paste(sm[i, ], collapse = ""))
writeLines(lines, "population.fasta")
cat("R", R.version.string, "ape", as.character(packageVersion("ape")), "phangorn",
    as.character(packageVersion("phangorn")), "\n")
