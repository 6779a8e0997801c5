#!/bin/sh
# The model tests here beside iqtree2's model finder on the same alignments
# and topologies, both simulated with phangorn simSeq on an ape rtree:
#   - nucleotides: 40 taxa x 2,000 sites (GTR, four rate classes), the
#     24-model test; iqtree2 fits 20 of the models (it has no T92);
#   - amino acids: 30 taxa x 600 sites (LG, four rate classes), the 56-model
#     test (7 matrices, with and without +F, +I, +G, +I+G), as iqtree2 does.
# Each fits on the neighbor-joining tree of the alignment's p-distances (the
# tree the test here fits on), four gamma categories, the same number of
# threads on both sides. Prints both wall-clock times and the ratio
# ours / iqtree2 (at most 1 is the target), with the load beside each case.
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
write_case <- function(m, name, type) {
  writeLines(unlist(lapply(rownames(m), function(n) c(paste0(">", n), toupper(paste(m[n, ], collapse = ""))))),
             file.path(out, paste0(name, ".fasta")))
  d <- if (type == "DNA") dist.dna(as.DNAbin(m), model = "raw") else dist.hamming(phyDat(m, type = "AA"))
  nj_tree <- nj(d)
  nj_tree$edge.length <- NULL
  write.tree(nj_tree, file.path(out, paste0(name, ".nwk")))
}
set.seed(4020)
tree <- rtree(40, br = function(n) runif(n, 0.01, 0.2))
parts <- mapply(function(l, r) as.character(simSeq(tree, l = l, rate = r, type = "DNA",
                Q = c(1.2, 4.0, 0.8, 1.1, 3.5, 1), bf = c(0.3, 0.2, 0.2, 0.3))),
                c(500, 500, 500, 500), c(0.3, 0.8, 1.2, 1.7), SIMPLIFY = FALSE)
write_case(do.call(cbind, parts), "dna", "DNA")
set.seed(4021)
tree <- rtree(30, br = function(n) runif(n, 0.02, 0.3))
parts <- mapply(function(l, r) as.character(simSeq(tree, l = l, rate = r, type = "AA", model = "LG")),
                c(150, 150, 150, 150), c(0.3, 0.8, 1.2, 1.7), SIMPLIFY = FALSE)
write_case(do.call(cbind, parts), "protein", "AA")
R
run_case() { # name benchmark fasta-variable models-label iqtree2 model options...
  name=$1 filter=$2 variable=$3 label=$4
  shift 4
  load=$(cut -d' ' -f1-3 /proc/loadavg)
  start=$(date +%s.%N)
  iqtree2 -s "$work/$name.fasta" -te "$work/$name.nwk" -m TESTONLY "$@" -nt "$threads" -pre "$work/iq-$name" \
      -redo -quiet >/dev/null 2>&1
  end=$(date +%s.%N)
  peer=$(echo "($end - $start) * 1000" | bc -l)
  ours=$(env "$variable=$work/$name.fasta" VEXA_MODELTEST_THREADS="$threads" \
      "$here/../build/bench/bench_modeltest" --benchmark_filter="^$filter" --benchmark_format=json |
      /usr/bin/python3 -c 'import json,sys; r=json.load(sys.stdin)["benchmarks"][0]; print(r["real_time"])')
  printf '%s (load %s), threads %s\nours    %.0f ms (%s)\niqtree2 %.0f ms\nratio   %.2f\n' \
      "$name" "$load" "$threads" "$ours" "$label" "$peer" "$(echo "$ours / $peer" | bc -l)"
}
run_case dna DNAModelTest VEXA_MODELTEST_FASTA "24 models; iqtree2 20" \
    -mset JC,K2P,HKY,TN,GTR -mrate E,I,G,I+G
echo
run_case protein ProteinModelTest VEXA_MODELTEST_PROTEIN_FASTA "56 models, as iqtree2" \
    -mset Dayhoff,JTT,WAG,LG,mtREV,cpREV,rtREV -mfreq FU,F -mrate E,I,G,I+G
