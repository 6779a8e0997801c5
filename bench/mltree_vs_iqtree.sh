#!/usr/bin/env bash
# The likelihood engine beside iqtree2: branch lengths and GTR+G4 parameters
# optimised on the true tree of simulated alignments (bench/ml_sim_alignment.R,
# GTR on an ape rtree), `iqtree2 -te TREE -m GTR+G4 -nt N` against
# bench_mltree's MLOptimize on the same files, both timed as whole processes
# (wall time by the clock, maximum resident set size by /usr/bin/time), on one thread and
# on THREADS (8 unless given). The cases:
#   500 taxa x 3,000 sites, gamma shape 0.6;  200 x 10,000, shape 0.6;
#   1,000 x 1,000 without rate variation;      40 x 2,000, shape 0.6.
# The four runs of a case (iqtree2 and ours, one thread and THREADS) go in
# turn REPS times (3 unless given) and the fastest of each is kept, so that
# a drift in the machine's speed falls on all of them; peak memory is the
# largest of the runs. For each case the script prints the times, the log
# likelihoods, whether ours is the same to the last bit on both thread
# counts, the most likelihood blocks ours held at once, the ratios (targets
# on an idle machine in brackets) and the load before and after.
#   cmake --build build --target bench_mltree
#   REPS=3 [CASES="500x3000 40x2000"] bench/mltree_vs_iqtree.sh [THREADS] [path/to/bench_mltree]
# DETAILS=1 adds, per case on one thread, the time at which ours first
# reports a log likelihood within 0.01 of iqtree2's, the user-tree analysis
# through the analyzer, and one likelihood evaluation (ours from the
# benchmark; iqtree2 has no evaluation-only mode, so its figure is a whole
# -blfix run with every parameter fixed at its own estimates).
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
threads="${1:-8}"
bench="${2:-$top/build/bench/bench_mltree}"
reps="${REPS:-3}"
command -v iqtree2 >/dev/null || { echo "iqtree2 is not installed (Debian package iqtree)" >&2; exit 1; }
top_work="$(mktemp -d)"
trap 'rm -rf "$top_work"' EXIT
load() { cut -d' ' -f1-3 /proc/loadavg; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
verdict() { # value target
  awk -v a="$1" -v t="$2" 'BEGIN { printf "%s (target >= %s)", (a >= t ? "met" : "NOT met"), t }'
}
# Runs a command under /usr/bin/time; keeps the fastest wall time in
# WORK/NAME.s and the largest peak (kB) in WORK/NAME.kb. The wall time is
# read from the shell's clock (microseconds, no process started) around
# it: time's own, in hundredths of a second, turns a tenth-of-a-second
# case's ratio into 1.00, 1.11 or 1.25.
timed() { # work name command...
  local work=$1 name=$2
  shift 2
  local start=$EPOCHREALTIME
  /usr/bin/time -f '%M' -o "$work/time" "$@" >"$work/$name.out" 2>"$work/$name.err"
  local end=$EPOCHREALTIME
  local s kb
  s=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f", b - a }')
  read -r kb <"$work/time"
  if [ ! -e "$work/$name.s" ] || awk -v a="$s" -v b="$(cat "$work/$name.s")" 'BEGIN { exit !(a < b) }'; then
    echo "$s" >"$work/$name.s"
    cp "$work/$name.out" "$work/$name.best"
  fi
  if [ ! -e "$work/$name.kb" ] || [ "$kb" -gt "$(cat "$work/$name.kb")" ]; then
    echo "$kb" >"$work/$name.kb"
  fi
}
json() { # file field
  python3 -c 'import json,sys; print(repr(json.load(open(sys.argv[1]))["benchmarks"][0][sys.argv[2]]))' "$1" "$2"
}
run_case() { # taxa sites alpha
  local taxa=$1 sites=$2 alpha=$3 t
  local work="$top_work/${taxa}x${sites}"
  mkdir -p "$work"
  Rscript "$top/bench/ml_sim_alignment.R" "$work" "$taxa" "$sites" "$alpha" >/dev/null
  export VEXA_BENCH_ML_FASTA="$work/aln.fasta" VEXA_BENCH_ML_TREE="$work/tree.nwk"
  local before
  before=$(load)
  for _ in $(seq "$reps"); do
    for t in 1 "$threads"; do
      timed "$work" "iq$t" iqtree2 -s "$work/aln.fasta" -te "$work/tree.nwk" -m GTR+G4 -nt "$t" -pre "$work/iq$t" -redo
      VEXA_BENCH_ML_THREADS="$t" timed "$work" "vx$t" "$bench" --benchmark_filter='^MLOptimize/' --benchmark_format=json
    done
  done
  local shape="shape $alpha"
  [ "$alpha" = none ] && shape="no rate variation"
  echo "== $taxa taxa x $sites sites, $shape: GTR+G4 on the true tree, fastest of $reps (load $before -> $(load))"
  local iq_lnl
  iq_lnl=$(sed -n 's/^Log-likelihood of the tree: *\(-[0-9.]*\).*/\1/p' "$work/iq1.iqtree")
  for t in 1 "$threads"; do
    printf 'iqtree2 %2s thread(s) %8.3f s  peak %5d MB  lnL %s\n' "$t" "$(cat "$work/iq$t.s")" \
      $(($(cat "$work/iq$t.kb") / 1024)) "$(sed -n 's/^Log-likelihood of the tree: *\(-[0-9.]*\).*/\1/p' "$work/iq$t.iqtree")"
    printf 'VEXA    %2s thread(s) %8.3f s  peak %5d MB  lnL %s  length sum %s  blocks %.1f MB\n' "$t" \
      "$(cat "$work/vx$t.s")" $(($(cat "$work/vx$t.kb") / 1024)) "$(json "$work/vx$t.best" LogL)" \
      "$(json "$work/vx$t.best" LengthSum)" "$(json "$work/vx$t.best" BlockPeakMB)"
  done
  local same=no
  [ "$(json "$work/vx1.best" LogL) $(json "$work/vx1.best" LengthSum)" = \
    "$(json "$work/vx$threads.best" LogL) $(json "$work/vx$threads.best" LengthSum)" ] && same=yes
  echo "VEXA bit-identical on 1 and $threads threads: $same"
  echo "lnL VEXA - iqtree2 (1 thread): $(awk -v a="$(json "$work/vx1.best" LogL)" -v b="$iq_lnl" 'BEGIN { printf "%.4f", a - b }')"
  local s1 s8 q1 q8 m1 m8 qm8
  s1=$(cat "$work/vx1.s") s8=$(cat "$work/vx$threads.s") q1=$(cat "$work/iq1.s") q8=$(cat "$work/iq$threads.s")
  m1=$(cat "$work/vx1.kb") m8=$(cat "$work/vx$threads.kb") qm8=$(cat "$work/iq$threads.kb")
  echo "1 thread:   iqtree2 / VEXA $(ratio "$q1" "$s1")  $(verdict "$(ratio "$q1" "$s1")" 1.0)"
  echo "$threads threads:  iqtree2 / VEXA $(ratio "$q8" "$s8")  $(verdict "$(ratio "$q8" "$s8")" 1.0)"
  echo "VEXA $threads vs 1 thread: $(ratio "$s1" "$s8")x;  iqtree2 $threads vs 1: $(ratio "$q1" "$q8")x"
  echo "peak memory at $threads threads, iqtree2 / VEXA: $(ratio "$qm8" "$m8")  $(verdict "$(ratio "$qm8" "$m8")" 1.0)"
  echo "peak memory, VEXA 1 thread / $threads threads: $(ratio "$m1" "$m8")  $(verdict "$(ratio "$m1" "$m8")" 0.8)"
  [ "${DETAILS:-0}" = 1 ] && details "$work" "$iq_lnl"
  return 0
}
details() { # work iqtree2-lnL
  local work=$1 iq_lnl=$2
  # iqtree2's own estimates, to time an evaluation with nothing left to optimise.
  local rates freqs alpha
  rates=$(sed -n '/^  A-C: /,/^  G-T: /p' "$work/iq1.iqtree" | awk '{print $2}' | paste -sd, -)
  freqs=$(sed -n '/^State frequencies:/,/^$/p' "$work/iq1.iqtree" | awk '/pi\(/{print $3}' | paste -sd, -)
  alpha=$(sed -n 's/^Gamma shape alpha: *\([0-9.]*\).*/\1/p' "$work/iq1.iqtree")
  /usr/bin/time -f '%e' -o "$work/time" iqtree2 -s "$work/aln.fasta" -te "$work/iq1.treefile" -blfix \
    -m "GTR{$rates}+F{$freqs}+G4{$alpha}" -nt 1 -pre "$work/iqe" -redo >/dev/null 2>&1
  local iqe_s
  iqe_s=$(cat "$work/time")
  "$bench" --benchmark_filter='^MLEvaluate$' --benchmark_format=json >"$work/eval.json"
  VEXA_BENCH_ML_TARGET_LNL="$iq_lnl" "$bench" --benchmark_filter='^MLOptimize/' --benchmark_format=json >"$work/opt.json"
  "$bench" --benchmark_filter='^MLAnalyzerOptimize' --benchmark_format=json >"$work/analyzer.json"
  local q1
  q1=$(cat "$work/iq1.s")
  printf 'to iqtree2 lnL  VEXA    %8.2f s  (first progress report within 0.01 of it; -1: never)\n' \
    "$(json "$work/opt.json" SecondsToTarget)"
  echo "time ratio to the same lnL, iqtree2 / VEXA: $(ratio "$q1" "$(json "$work/opt.json" SecondsToTarget)")"
  local an_s
  an_s=$(awk -v ms="$(json "$work/analyzer.json" real_time)" 'BEGIN { print ms / 1000 }')
  printf 'user-tree analysis VEXA %6.2f s  lnL %.4f  (initial branch lengths, then the optimisation)\n' "$an_s" \
    "$(json "$work/analyzer.json" LogL)"
  echo "user-tree analysis time ratio iqtree2 / VEXA: $(ratio "$q1" "$an_s")"
  printf 'evaluation    VEXA    %8.2f ms (one pass: matrices and conditional likelihoods)\n' \
    "$(json "$work/eval.json" real_time)"
  printf 'evaluation    iqtree2 %8.2f s  (whole -blfix run with fixed parameters)\n' "$iqe_s"
}
# CASES (all unless set) picks some of them by name, e.g. CASES="500x3000 40x2000".
cases="${CASES:-500x3000 200x10000 1000x1000 40x2000}"
first=1
for c in $cases; do
  [ "$first" = 1 ] || echo
  first=0
  case "$c" in
    500x3000) run_case 500 3000 0.6 ;;
    200x10000) run_case 200 10000 0.6 ;;
    1000x1000) run_case 1000 1000 none ;;
    40x2000) run_case 40 2000 0.6 ;;
    *) echo "unknown case $c (500x3000, 200x10000, 1000x1000, 40x2000)" >&2; exit 1 ;;
  esac
done
