#!/bin/sh
# The 24-model nucleotide test here beside iqtree2's model finder on the same
# alignment and topology: 40 taxa x 2,000 sites simulated with phangorn
# simSeq (GTR, four rate classes), the neighbor-joining tree of its
# p-distances (the tree the test fits on), four gamma categories, the same
# number of threads on both sides. iqtree2 fits 20 of the models (it has no
# T92). Prints both wall-clock times and the ratio (ours / iqtree2).
#   cmake --build build --target bench_modeltest
#   sh bench/modeltest_vs_iqtree.sh [threads]   (needs Rscript with phangorn, iqtree2)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
threads=${1:-1}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
Rscript - "$work" <<'R'
suppressMessages(library(phangorn))
out <- commandArgs(trailingOnly = TRUE)[1]
set.seed(4020)
tree <- rtree(40, br = function(n) runif(n, 0.01, 0.2))
parts <- mapply(function(l, r) as.character(simSeq(tree, l = l, rate = r, type = "DNA",
                Q = c(1.2, 4.0, 0.8, 1.1, 3.5, 1), bf = c(0.3, 0.2, 0.2, 0.3))),
                c(500, 500, 500, 500), c(0.3, 0.8, 1.2, 1.7), SIMPLIFY = FALSE)
m <- do.call(cbind, parts)
writeLines(unlist(lapply(rownames(m), function(n) c(paste0(">", n), toupper(paste(m[n, ], collapse = ""))))),
           file.path(out, "aln.fasta"))
nj_tree <- nj(dist.dna(as.DNAbin(m), model = "raw"))
nj_tree$edge.length <- NULL
write.tree(nj_tree, file.path(out, "nj.nwk"))
R
start=$(date +%s.%N)
iqtree2 -s "$work/aln.fasta" -te "$work/nj.nwk" -m TESTONLY -mset JC,K2P,HKY,TN,GTR -mrate E,I,G,I+G \
    -nt "$threads" -pre "$work/iq" -redo -quiet >/dev/null 2>&1
end=$(date +%s.%N)
peer=$(echo "($end - $start) * 1000" | bc -l)
ours=$(VEXA_MODELTEST_FASTA="$work/aln.fasta" VEXA_MODELTEST_THREADS="$threads" \
    "$here/../build/bench/bench_modeltest" --benchmark_format=json |
    /usr/bin/python3 -c 'import json,sys; r=json.load(sys.stdin)["benchmarks"][0]; print(r["real_time"])')
printf 'threads %s\nours    %.0f ms (24 models)\niqtree2 %.0f ms (20 models)\nratio   %.2f\n' \
    "$threads" "$ours" "$peer" "$(echo "$ours / $peer" | bc -l)"
