#!/usr/bin/env bash
# Times R's ape (dist.dna, TN93 with gamma 0.5) and the engine's benchmark on
# one simulated alignment of 1,000 sequences and 10,000 sites (phangorn's
# simSeq, fixed seed). Run from the repository after building the benchmarks
# (cmake --build build --target bench_nucdist); needs r-cran-ape and r-cran-phangorn.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${VEXA_BUILD_DIR:-$top/build}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
Rscript - "$work/aln.fasta" <<'R'
suppressMessages({ library(ape); library(phangorn) })
out <- commandArgs(TRUE)[1]
set.seed(1000)
tree <- rtree(1000, rooted = FALSE, br = function(n) runif(n, 0.001, 0.02))
sim <- as.DNAbin(simSeq(tree, l = 10000, type = "DNA", bf = c(0.3, 0.2, 0.2, 0.3), Q = c(1, 4, 1, 1, 4, 1)))
write.dna(sim, out, format = "fasta", nbcol = -1, colsep = "")
t <- system.time(d <- dist.dna(sim, model = "TN93", gamma = 0.5))
cat(sprintf("ape %s dist.dna TN93 gamma, 1000 x 10000: %.2f s elapsed\n", packageVersion("ape"), t[["elapsed"]]))
R
VEXA_NUCDIST_FASTA="$work/aln.fasta" "$build/bench/bench_nucdist" --benchmark_repetitions=1
