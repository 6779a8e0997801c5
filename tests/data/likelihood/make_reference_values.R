#!/usr/bin/Rscript
# Writes the R reference values of the likelihood engine's numeric routines:
#   matrices.tsv     reversible rate matrices (4 x 4 and 20 x 20) with their
#                    eigenvalues (eigen), general matrices with their inverses
#                    (solve) and a non-symmetric matrix with complex eigenvalues;
#   gamma_table.tsv  the percentile-bin values of the mean-one gamma
#                    distribution (qgamma) for part of the grid of shapes;
#   gamma_means.tsv  exact category means of the discrete gamma (qgamma for the
#                    boundaries, pgamma of shape + 1 for the means).
# Run from anywhere: Rscript make_reference_values.R
# Each line: kind, id, n and the values, TAB-separated; several values are
# separated by blanks and written with 17 significant digits.

args <- commandArgs(trailingOnly = FALSE)
file_arg <- sub("^--file=", "", args[grep("^--file=", args)])
out_dir <- if (length(file_arg) == 1) dirname(normalizePath(file_arg)) else "."

fmt <- function(x) paste(sprintf("%.17g", x), collapse = " ")

set.seed(20241215)
lines <- c("# kind\tid\tn\tvalues (row-major matrices; eigenvalues as re im pairs sorted by re then im)")
put <- function(kind, id, n, values) {
  lines <<- c(lines, paste(kind, id, n, fmt(values), sep = "\t"))
}
eigen_pairs <- function(M) {
  ev <- eigen(M, only.values = TRUE)$values
  ev <- ev[order(Re(ev), Im(ev))]
  as.vector(rbind(Re(ev), Im(ev)))
}

# Reversible rate matrices: Q[i, j] = s[i, j] * pi[j], rows summing to 0,
# scaled to a mean rate of 1.
reversible_q <- function(n, spread) {
  s <- matrix(0, n, n)
  s[upper.tri(s)] <- exp(runif(n * (n - 1) / 2, -spread, spread))
  s <- s + t(s)
  p <- exp(runif(n, -spread / 2, spread / 2))
  p <- p / sum(p)
  q <- sweep(s, 2, p, "*")
  diag(q) <- -rowSums(q)
  q / -sum(p * diag(q))
}
qid <- 0
for (n in c(4, 20)) {
  for (spread in c(0.5, 2, 4)) {
    qid <- qid + 1
    q <- reversible_q(n, spread)
    put("Q", qid, n, t(q))
    put("Qeigen", qid, n, eigen_pairs(q))
  }
}

# Well-conditioned general matrices and their inverses.
aid <- 0
for (n in c(2, 4, 7, 20)) {
  aid <- aid + 1
  a <- matrix(rnorm(n * n), n, n) + diag(n, n)
  put("A", aid, n, t(a))
  put("Ainverse", aid, n, t(solve(a)))
}

# Non-symmetric matrices with complex eigenvalues.
gid <- 0
for (n in c(3, 6)) {
  gid <- gid + 1
  g <- matrix(rnorm(n * n), n, n)
  put("G", gid, n, t(g))
  put("Geigen", gid, n, eigen_pairs(g))
}
writeLines(lines, file.path(out_dir, "matrices.tsv"))

# Percentile-bin values of the mean-one gamma distribution (shape a, rate a).
bin_values <- function(a) {
  qq <- function(p) qgamma(p, shape = a, rate = a)
  v <- numeric(100)
  v[1] <- qq(0.0025) / 2 + (qq(0.005) + qq(0.01)) / 4
  for (i in 1:98) v[i + 1] <- (qq(i / 100) + qq((i + 1) / 100)) / 2
  v[100] <- 100 - sum(v[1:99])
  v
}
grid <- c(seq(0, 96, by = 8), 40, 99)
table_lines <- c("# grid index g\talpha = 0.04 * 2^(g/8)\tbin values 0..99")
for (g in sort(unique(grid))) {
  a <- 0.04 * 2^(g / 8)
  table_lines <- c(table_lines, paste(g, fmt(a), fmt(bin_values(a)), sep = "\t"))
}
writeLines(table_lines, file.path(out_dir, "gamma_table.tsv"))

# Exact means of the n equal-probability categories: n times the integral of
# x over each category, which for a mean-one gamma is a difference of pgamma
# with shape a + 1.
exact_means <- function(a, n) {
  cuts <- qgamma((0:n) / n, shape = a, rate = a)
  upper <- pgamma(cuts * a, shape = a + 1)
  n * diff(upper)
}
mean_lines <- c("# alpha\tn\texact category means")
for (a in c(0.01, 0.04, 0.05, 0.1, 0.25, 0.32, 0.5, 0.75, 1, 1.28, 2, 3.7, 5, 10.24, 20, 50, 100, 200, 500, 1000, 5000)) {
  for (n in c(1, 2, 4, 5, 8, 10, 16)) {
    mean_lines <- c(mean_lines, paste(fmt(a), n, fmt(exact_means(a, n)), sep = "\t"))
  }
}
writeLines(mean_lines, file.path(out_dir, "gamma_means.tsv"))
