#!/usr/bin/env bash
# Thread scaling of the likelihood engine on the two simulated alignments of
# bench/mltree_vs_iqtree.sh (300 taxa x 5,000 sites and 1,000 x 1,000, GTR
# with four rate classes, bench/ml_sim_alignment.R): the optimisation of
# branch lengths and GTR+G4 parameters on the true tree, and the 24-model
# nucleotide test, each on one thread and on THREADS (8 unless given).
# Prints wall times, the ratio one thread / THREADS, whether the optimised
# log likelihood and the sum of the branch lengths are the same to the last
# bit, and the load at the start and end of every run. Targets on an idle
# machine: 5x on 300 x 5,000, 3x on 1,000 x 1,000. bench_memory_bandwidth
# shows how far streaming from memory itself scales on the same machine.
# Each run is made REPS times (3 unless given) and the fastest is kept: on a
# shared virtual machine the speed of one thread drifts by a third from
# minute to minute.
#   cmake --build build --target bench_mltree bench_modeltest
#   REPS=3 bench/threads_scaling.sh [THREADS] [optimise|modeltest|all]
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
threads="${1:-8}"
what="${2:-all}"
reps="${REPS:-3}"
mltree="$top/build/bench/bench_mltree"
modeltest="$top/build/bench/bench_modeltest"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
load() { cut -d' ' -f1-3 /proc/loadavg; }
# field of the first benchmark in a JSON report
field() { python3 -c 'import json,sys; print(repr(json.load(open(sys.argv[1]))["benchmarks"][0][sys.argv[2]]))' "$1" "$2"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
# Runs "$@" REPS times, each writing its JSON report to stdout, and leaves the
# fastest report in OUT (the first argument).
fastest() {
  local out=$1 best="" r
  shift
  for r in $(seq "$reps"); do
    "$@" >"$out.try" 2>/dev/null
    if [ -z "$best" ] || awk -v a="$(field "$out.try" real_time)" -v b="$best" 'BEGIN { exit !(a < b) }'; then
      best=$(field "$out.try" real_time)
      mv "$out.try" "$out"
    fi
  done
  rm -f "$out.try"
}
run_case() { # taxa sites
  local taxa=$1 sites=$2 case="${1}x${2}"
  mkdir -p "$work/$case"
  Rscript "$top/bench/ml_sim_alignment.R" "$work/$case" "$taxa" "$sites" >/dev/null
  echo "== $taxa taxa x $sites sites"
  if [ "$what" != modeltest ]; then
    for t in 1 "$threads"; do
      local before; before=$(load)
      VEXA_BENCH_ML_FASTA="$work/$case/aln.fasta" VEXA_BENCH_ML_TREE="$work/$case/tree.nwk" VEXA_BENCH_ML_THREADS="$t" \
        fastest "$work/$case/opt$t.json" "$mltree" --benchmark_filter='^MLOptimize' --benchmark_format=json
      printf 'optimisation %2s thread(s) %8.2f s (fastest of %s)  lnL %s  length sum %s  (load %s -> %s)\n' "$t" \
        "$(awk -v ms="$(field "$work/$case/opt$t.json" real_time)" 'BEGIN { print ms / 1000 }')" "$reps" \
        "$(field "$work/$case/opt$t.json" LogL)" "$(field "$work/$case/opt$t.json" LengthSum)" "$before" "$(load)"
    done
    local same=no one many
    one="$(field "$work/$case/opt1.json" LogL) $(field "$work/$case/opt1.json" LengthSum)"
    many="$(field "$work/$case/opt$threads.json" LogL) $(field "$work/$case/opt$threads.json" LengthSum)"
    [ -n "${one// /}" ] && [ "$one" = "$many" ] && same=yes
    echo "optimisation ratio 1 / $threads threads: $(ratio "$(field "$work/$case/opt1.json" real_time)" \
      "$(field "$work/$case/opt$threads.json" real_time)")  bit-identical: $same"
  fi
  if [ "$what" != optimise ]; then
    for t in 1 "$threads"; do
      local before; before=$(load)
      VEXA_MODELTEST_FASTA="$work/$case/aln.fasta" VEXA_MODELTEST_THREADS="$t" \
        fastest "$work/$case/mt$t.json" "$modeltest" --benchmark_filter='^DNAModelTest' --benchmark_format=json
      printf 'model test   %2s thread(s) %8.2f s (fastest of %s)  (load %s -> %s)\n' "$t" \
        "$(awk -v ms="$(field "$work/$case/mt$t.json" real_time)" 'BEGIN { print ms / 1000 }')" "$reps" "$before" "$(load)"
    done
    echo "model test ratio 1 / $threads threads: $(ratio "$(field "$work/$case/mt1.json" real_time)" \
      "$(field "$work/$case/mt$threads.json" real_time)")"
  fi
}
run_case 300 5000
echo
run_case 1000 1000
