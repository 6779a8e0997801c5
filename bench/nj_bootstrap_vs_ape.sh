#!/usr/bin/env bash
# Times 1,000 neighbor-joining bootstrap replicates of Jukes-Cantor distances
# on one simulated alignment of 100 sequences x 2,000 sites (phangorn's
# simSeq, fixed seed): R ape's boot.phylo, then the engine's benchmark on 1
# and 2 workers and on all cores, and prints the ratios. Run from the
# repository after building the benchmarks (cmake --build build --target
# bench_nj_bootstrap); needs r-cran-ape and r-cran-phangorn.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${VEXA_BUILD_DIR:-$top/build}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
ape_seconds=$(Rscript - "$work/aln.fasta" <<'R'
suppressMessages({ library(ape); library(phangorn) })
out <- commandArgs(TRUE)[1]
set.seed(2000)
tree <- rtree(100, rooted = FALSE, br = function(n) runif(n, 0.005, 0.05))
sim <- as.DNAbin(simSeq(tree, l = 2000, type = "DNA"))
write.dna(sim, out, format = "fasta", nbcol = -1, colsep = "")
fun <- function(x) nj(dist.dna(x, model = "JC69"))
phy <- fun(sim)
t <- system.time(boot.phylo(phy, sim, fun, B = 1000, quiet = TRUE, rooted = FALSE))
cat(sprintf("%.3f", t[["elapsed"]]))
R
)
echo "ape $(Rscript -e 'cat(as.character(packageVersion("ape")))') boot.phylo, 1000 NJ replicates, 100 x 2000: ${ape_seconds} s"
VEXA_BOOT_FASTA="$work/aln.fasta" "$build/bench/bench_nj_bootstrap" --benchmark_format=csv 2>/dev/null |
    awk -F, -v ape="$ape_seconds" '/BM_NJBootstrap1000/ {
        split($1, name, "/"); secs = $3;
        printf "VEXA %s worker(s): %.3f s, %.1fx faster than ape\n", name[2], secs, ape / secs }'
