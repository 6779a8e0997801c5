#!/usr/bin/env bash
# Thread scaling of the likelihood engine on two simulated alignments of
# bench/ml_sim_alignment.R (300 taxa x 5,000 sites and 1,000 x 1,000, GTR
# with four rate classes): the optimisation of
# branch lengths and GTR+G4 parameters on the true tree, and the 24-model
# nucleotide test, each on one thread and on THREADS (8 unless given).
# Prints wall times, the ratio one thread / THREADS, whether the optimised
# log likelihood and the sum of the branch lengths are the same to the last
# bit, and the load before and after each case. Targets on an idle
# machine: 5x on 300 x 5,000, 3x on 1,000 x 1,000. bench_memory_bandwidth
# shows how far streaming from memory itself scales on the same machine.
# One thread and THREADS run in turn REPS times (3 unless given) and the
# fastest of each is kept: on a shared virtual machine the speed of one
# thread drifts by a third from minute to minute.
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
# Moves the report TRY to OUT unless OUT holds a faster one.
keep_faster() { # out try
  if [ ! -e "$1" ] || awk -v a="$(field "$2" real_time)" -v b="$(field "$1" real_time)" 'BEGIN { exit !(a < b) }'; then
    mv "$2" "$1"
  else
    rm -f "$2"
  fi
}
seconds() { awk -v ms="$(field "$1" real_time)" 'BEGIN { print ms / 1000 }'; }
run_case() { # taxa sites
  local taxa=$1 sites=$2 case="${1}x${2}" r t before
  mkdir -p "$work/$case"
  Rscript "$top/bench/ml_sim_alignment.R" "$work/$case" "$taxa" "$sites" >/dev/null
  echo "== $taxa taxa x $sites sites"
  # One thread and THREADS in turn, so that a drift in speed falls on both.
  if [ "$what" != modeltest ]; then
    before=$(load)
    for r in $(seq "$reps"); do
      for t in 1 "$threads"; do
        VEXA_BENCH_ML_FASTA="$work/$case/aln.fasta" VEXA_BENCH_ML_TREE="$work/$case/tree.nwk" VEXA_BENCH_ML_THREADS="$t" \
          "$mltree" --benchmark_filter='^MLOptimize' --benchmark_format=json >"$work/$case/try.json" 2>/dev/null
        keep_faster "$work/$case/opt$t.json" "$work/$case/try.json"
      done
    done
    for t in 1 "$threads"; do
      printf 'optimisation %2s thread(s) %8.2f s (fastest of %s)  lnL %s  length sum %s\n' "$t" \
        "$(seconds "$work/$case/opt$t.json")" "$reps" "$(field "$work/$case/opt$t.json" LogL)" \
        "$(field "$work/$case/opt$t.json" LengthSum)"
    done
    local same=no one many
    one="$(field "$work/$case/opt1.json" LogL) $(field "$work/$case/opt1.json" LengthSum)"
    many="$(field "$work/$case/opt$threads.json" LogL) $(field "$work/$case/opt$threads.json" LengthSum)"
    [ -n "${one// /}" ] && [ "$one" = "$many" ] && same=yes
    echo "optimisation ratio 1 / $threads threads: $(ratio "$(field "$work/$case/opt1.json" real_time)" \
      "$(field "$work/$case/opt$threads.json" real_time)")  bit-identical: $same  (load $before -> $(load))"
  fi
  if [ "$what" != optimise ]; then
    before=$(load)
    for r in $(seq "$reps"); do
      for t in 1 "$threads"; do
        VEXA_MODELTEST_FASTA="$work/$case/aln.fasta" VEXA_MODELTEST_THREADS="$t" \
          "$modeltest" --benchmark_filter='^DNAModelTest' --benchmark_format=json >"$work/$case/try.json" 2>/dev/null
        keep_faster "$work/$case/mt$t.json" "$work/$case/try.json"
      done
    done
    for t in 1 "$threads"; do
      printf 'model test   %2s thread(s) %8.2f s (fastest of %s)\n' "$t" "$(seconds "$work/$case/mt$t.json")" "$reps"
    done
    echo "model test ratio 1 / $threads threads: $(ratio "$(field "$work/$case/mt1.json" real_time)" \
      "$(field "$work/$case/mt$threads.json" real_time)")  (load $before -> $(load))"
  fi
}
run_case 300 5000
echo
run_case 1000 1000
