#!/usr/bin/env bash
# The likelihood engine beside iqtree2: branch lengths and GTR+G4 parameters
# optimised on a fixed tree, `iqtree2 -te TREE -m GTR+G4 -nt N` against
# bench_mltree on the same files, both timed as whole processes (wall time
# by the clock, maximum resident set size by /usr/bin/time), on one thread
# and on THREADS (8 unless given). Ours is timed twice: the likelihood
# tree's Optimize alone (MLOptimize) and the user-tree analysis a user runs,
# the analyzer's Initialize then Optimize (MLAnalyzerOptimize). The cases:
#   simulated on their true tree (bench/ml_sim_alignment.R, GTR on an ape
#   rtree with lengths drawn evenly from 0.005-0.08):
#     500x3000: 500 taxa x 3,000 sites, gamma shape 0.6;  200x10000: shape 0.6;
#     1000x1000: without rate variation;                   40x2000: shape 0.6;
#   the same three first ones on unrooted trees with exponential branch
#   lengths of mean 0.05, as real trees have: 500x3000exp, 200x10000exp,
#   1000x1000exp;
#   real: the nucleotide alignments Debian's packages ship (iqtree's
#   examples, PAML's data, FastTree's test alignment; whichever package is
#   missing is skipped), each on the tree iqtree2's own ML search finds.
# The six runs of a case (iqtree2 and ours twice, one thread and THREADS) go
# in turn REPS times (3 unless given; SHORT_REPS, 20 unless given, where
# iqtree2 takes less than half a second) and the fastest of each is kept, so
# that a drift in the machine's speed falls on all of them; peak memory is
# the largest of the runs. For each case the script prints the times, the
# log likelihoods, whether ours is the same to the last bit on both thread
# counts, the most likelihood blocks ours held at once, the ratios (targets
# on an idle machine in brackets) and the load before and after.
# Beside the times, the rounds each program took: iqtree2's parameter
# rounds from its log, ours as the analyzer's full rounds with their
# parallel passes, finalizing passes and model-parameter rounds.
#   VEXA_UNITY=OFF VEXA_BUILD_DIR=build-bench scripts/build.sh --target bench_mltree
# and build-bench/bench/bench_mltree as the path below (one object a source
# file, in a build folder of its own: a benchmark built in batches, as
# ./test.sh and ./run.sh build, takes whole batches and with them Qt's GUI
# libraries, which a likelihood run never calls but its process still loads;
# the script says so when our start is that slow).
#   REPS=3 [CASES="500x3000exp real"] [CPUS=0-7] bench/mltree_vs_iqtree.sh [THREADS] [path/to/bench_mltree]
# CPUS pins every run (both programs, all thread counts) to those processors.
# DETAILS=1 adds, per case on one thread, the time at which ours first
# reports a log likelihood within 0.01 of iqtree2's and one likelihood
# evaluation (ours from the
# benchmark; iqtree2 has no evaluation-only mode, so its figure is a whole
# -blfix run with every parameter fixed at its own estimates).
set -euo pipefail
if [ -n "${CPUS:-}" ] && [ -z "${VEXA_BENCH_PINNED:-}" ]; then
  exec env VEXA_BENCH_PINNED=1 taskset -c "$CPUS" "$0" "$@"
fi
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
threads="${1:-8}"
bench="${2:-$top/build/bench/bench_mltree}"
reps="${REPS:-3}"
command -v iqtree2 >/dev/null || { echo "iqtree2 is not installed (Debian package iqtree)" >&2; exit 1; }
top_work="$(mktemp -d)"
trap 'rm -rf "$top_work"' EXIT
load() { cut -d' ' -f1-3 /proc/loadavg; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
# The fastest of 20 starts that do no work: iqtree2 printing its version,
# ours running no benchmark (the dynamic loader resolving Qt's libraries).
start_time() { # command...
  local best=9 s start end
  for _ in $(seq 20); do
    start=$EPOCHREALTIME
    "$@" >/dev/null 2>&1 || true
    end=$EPOCHREALTIME
    s=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f", b - a }')
    best=$(awk -v a="$s" -v b="$best" 'BEGIN { print (a < b ? a : b) }')
  done
  echo "$best"
}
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
json_count() { # file field
  python3 -c 'import json,sys; print(int(json.load(open(sys.argv[1]))["benchmarks"][0][sys.argv[2]]))' "$1" "$2"
}
lnl_of() { sed -n 's/^Log-likelihood of the tree: *\(-[0-9.]*\).*/\1/p' "$1"; }
# Times one case whose WORK holds aln.fasta and tree.nwk; TITLE heads it.
# KIND "real" marks a real alignment, which has no memory target.
time_case() { # work title [kind]
  local work=$1 title=$2 kind=${3:-simulated} t
  export VEXA_BENCH_ML_FASTA="$work/aln.fasta" VEXA_BENCH_ML_TREE="$work/tree.nwk"
  local before
  before=$(load)
  # A case whose runs take tens of milliseconds is timed at least
  # SHORT_REPS times (20 unless given): there a process's start and the
  # machine's jitter are as large as the work, and the fastest of three
  # runs is a draw.
  local case_reps=$reps r=0
  while [ "$r" -lt "$case_reps" ]; do
    r=$((r + 1))
    for t in 1 "$threads"; do
      timed "$work" "iq$t" iqtree2 -s "$work/aln.fasta" -te "$work/tree.nwk" -m GTR+G4 -nt "$t" -pre "$work/iq$t" -redo
      VEXA_BENCH_ML_THREADS="$t" timed "$work" "vx$t" "$bench" --benchmark_filter='^MLOptimize/' --benchmark_format=json
      VEXA_BENCH_ML_THREADS="$t" timed "$work" "va$t" "$bench" --benchmark_filter='^MLAnalyzerOptimize' --benchmark_format=json
    done
    if [ "$r" = 1 ] && awk -v a="$(cat "$work/iq1.s")" 'BEGIN { exit !(a < 0.5) }'; then
      [ "${SHORT_REPS:-20}" -gt "$case_reps" ] && case_reps=${SHORT_REPS:-20}
    fi
  done
  echo "== $title: GTR+G4 on a fixed tree, fastest of $case_reps (load $before -> $(load))"
  local iq_lnl
  iq_lnl=$(lnl_of "$work/iq1.iqtree")
  for t in 1 "$threads"; do
    printf 'iqtree2        %2s thread(s) %8.3f s  peak %5d MB  lnL %s\n' "$t" "$(cat "$work/iq$t.s")" \
      $(($(cat "$work/iq$t.kb") / 1024)) "$(lnl_of "$work/iq$t.iqtree")"
    printf 'VEXA tree      %2s thread(s) %8.3f s  peak %5d MB  lnL %s  length sum %s  blocks %.1f MB\n' "$t" \
      "$(cat "$work/vx$t.s")" $(($(cat "$work/vx$t.kb") / 1024)) "$(json "$work/vx$t.best" LogL)" \
      "$(json "$work/vx$t.best" LengthSum)" "$(json "$work/vx$t.best" BlockPeakMB)"
    printf 'VEXA analyzer  %2s thread(s) %8.3f s  peak %5d MB  lnL %s  length sum %s  Initialize %.3f s\n' "$t" \
      "$(cat "$work/va$t.s")" $(($(cat "$work/va$t.kb") / 1024)) "$(json "$work/va$t.best" LogL)" \
      "$(json "$work/va$t.best" LengthSum)" "$(json "$work/va$t.best" InitializeSeconds)"
  done
  local v same
  for v in vx va; do
    same=no
    [ "$(json "$work/${v}1.best" LogL) $(json "$work/${v}1.best" LengthSum)" = \
      "$(json "$work/$v$threads.best" LogL) $(json "$work/$v$threads.best" LengthSum)" ] && same=yes
    echo "VEXA $([ $v = vx ] && echo tree || echo analyzer) bit-identical on 1 and $threads threads: $same"
  done
  echo "lnL VEXA - iqtree2 (1 thread): tree $(awk -v a="$(json "$work/vx1.best" LogL)" -v b="$iq_lnl" 'BEGIN { printf "%.4f", a - b }')," \
    "analyzer $(awk -v a="$(json "$work/va1.best" LogL)" -v b="$iq_lnl" 'BEGIN { printf "%.4f", a - b }')"
  local s1 s8 a1 a8 q1 q8 m1 m8 qm8
  s1=$(cat "$work/vx1.s") s8=$(cat "$work/vx$threads.s") q1=$(cat "$work/iq1.s") q8=$(cat "$work/iq$threads.s")
  a1=$(cat "$work/va1.s") a8=$(cat "$work/va$threads.s")
  m1=$(cat "$work/vx1.kb") m8=$(cat "$work/vx$threads.kb") qm8=$(cat "$work/iq$threads.kb")
  echo "1 thread:   iqtree2 / VEXA analyzer $(ratio "$q1" "$a1")  $(verdict "$(ratio "$q1" "$a1")" 1.0);  iqtree2 / VEXA tree $(ratio "$q1" "$s1")"
  echo "$threads threads:  iqtree2 / VEXA analyzer $(ratio "$q8" "$a8")  $(verdict "$(ratio "$q8" "$a8")" 1.0);  iqtree2 / VEXA tree $(ratio "$q8" "$s8")"
  # Where a run takes tens of milliseconds, the programs' own starts weigh:
  # the ratio of what is left, the work a run inside the open program does.
  if awk -v a="$q1" 'BEGIN { exit !(a < 0.5) }'; then
    local net1 net8
    net1=$(awk -v q="$q1" -v a="$a1" -v qs="$iq_start" -v vs="$vx_start" 'BEGIN { printf "%.2f", (q - qs) / (a - vs) }')
    net8=$(awk -v q="$q8" -v a="$a8" -v qs="$iq_start" -v vs="$vx_start" 'BEGIN { printf "%.2f", (q - qs) / (a - vs) }')
    echo "net of the processes' starts (iqtree2 $iq_start s, ours $vx_start s): iqtree2 / VEXA analyzer $net1 on 1 thread, $net8 on $threads"
  fi
  echo "VEXA analyzer $threads vs 1 thread: $(ratio "$a1" "$a8")x;  tree: $(ratio "$s1" "$s8")x;  iqtree2 $threads vs 1: $(ratio "$q1" "$q8")x"
  if [ "$kind" = real ]; then
    echo "peak memory at $threads threads, iqtree2 / VEXA: $(ratio "$qm8" "$m8")  (no target on real alignments)"
  else
    echo "peak memory at $threads threads, iqtree2 / VEXA: $(ratio "$qm8" "$m8")  $(verdict "$(ratio "$qm8" "$m8")" 1.0)"
  fi
  echo "peak memory, VEXA 1 thread / $threads threads: $(ratio "$m1" "$m8")  $(verdict "$(ratio "$m1" "$m8")" 0.8)"
  local iq_rounds
  iq_rounds=$(sed -n 's/^Parameters optimization took \([0-9]*\) rounds.*/\1/p' "$work/iq1.log" | tail -1)
  echo "rounds: iqtree2 ${iq_rounds:-?} parameter rounds;  VEXA analyzer $(json_count "$work/va1.best" Rounds) full rounds" \
    "($(json_count "$work/va1.best" BLenBatches) parallel passes, $(json_count "$work/va1.best" FinalizePasses) finalizing passes," \
    "$(json_count "$work/va1.best" ParamRounds) model rounds; $(json_count "$work/va1.best" RoundsGainingUnder0.01) gaining under 0.01)"
  [ "${DETAILS:-0}" = 1 ] && details "$work" "$iq_lnl"
  return 0
}
run_case() { # taxa sites alpha [branches]
  local taxa=$1 sites=$2 alpha=$3 branches=${4:-uniform}
  local work="$top_work/${taxa}x${sites}$branches"
  mkdir -p "$work"
  Rscript "$top/bench/ml_sim_alignment.R" "$work" "$taxa" "$sites" "$alpha" "$branches" >/dev/null
  local shape="shape $alpha" lengths="lengths 0.005-0.08"
  [ "$alpha" = none ] && shape="no rate variation"
  [ "$branches" = exp ] && lengths="unrooted, exponential lengths of mean 0.05"
  time_case "$work" "$taxa taxa x $sites sites, $shape, true tree ($lengths)"
}
# The nucleotide alignments the installed packages ship, one a line.
real_alignments() {
  local pkg
  for pkg in iqtree paml fasttree; do
    # FastTree's test alignment lies in its doc folder, as test.fasta.gz.
    dpkg -L "$pkg" 2>/dev/null |
      grep -Ei '/((examples?|data|tests?)/[^/]*|test)\.(phy|phylip|nuc|aln|fa|fasta|fas|nex|nexus)(\.gz)?$' || true
  done
}
run_real() {
  local file n=0 work name
  while read -r file; do
    [ -f "$file" ] || continue
    n=$((n + 1))
    name=$(basename "$file")
    work="$top_work/real$n"
    mkdir -p "$work"
    local src="$file"
    case "$file" in
      *.gz) gzip -dc "$file" >"$work/src"; src="$work/src" ;;
    esac
    if ! Rscript "$top/bench/ml_real_alignment.R" "$src" "$work/aln.fasta" 2>/dev/null; then
      echo "(skipped $file: not a nucleotide alignment)"
      continue
    fi
    # The tree iqtree2 finds itself, as a user would bring it.
    iqtree2 -s "$work/aln.fasta" -m GTR+G4 -nt 1 -seed 1 -pre "$work/ml" -redo >/dev/null 2>&1 || {
      echo "(skipped $file: iqtree2 found no tree)"
      continue
    }
    cp "$work/ml.treefile" "$work/tree.nwk"
    local dims
    dims=$(awk '/^>/ { n++; next } n == 1 { s += length($0) } END { printf "%d x %d", n, s }' "$work/aln.fasta")
    [ "$n" = 1 ] || echo
    time_case "$work" "$name ($dims, real) on its iqtree2 ML tree" real
  done < <(real_alignments)
  [ "$n" -gt 0 ] || echo "(no real alignments: install iqtree, paml or fasttree)"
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
  local q1
  q1=$(cat "$work/iq1.s")
  printf 'to iqtree2 lnL  VEXA    %8.2f s  (first progress report within 0.01 of it; -1: never)\n' \
    "$(json "$work/opt.json" SecondsToTarget)"
  echo "time ratio to the same lnL, iqtree2 / VEXA: $(ratio "$q1" "$(json "$work/opt.json" SecondsToTarget)")"
  printf 'evaluation    VEXA    %8.2f ms (one pass: matrices and conditional likelihoods)\n' \
    "$(json "$work/eval.json" real_time)"
  printf 'evaluation    iqtree2 %8.2f s  (whole -blfix run with fixed parameters)\n' "$iqe_s"
}
# CASES (all unless set) picks some of them by name, e.g. CASES="500x3000 40x2000".
iq_start=$(start_time iqtree2 --version)
vx_start=$(start_time "$bench" --benchmark_filter=NOTHING)
if awk -v a="$vx_start" 'BEGIN { exit !(a > 0.006) }'; then
  echo "(our benchmark takes $vx_start s to start: built in batches, it loads libraries it never calls; VEXA_UNITY=OFF VEXA_BUILD_DIR=build-bench scripts/build.sh --target bench_mltree builds it one file an object)"
fi
cases="${CASES:-500x3000 200x10000 1000x1000 40x2000 500x3000exp 200x10000exp 1000x1000exp real}"
first=1
for c in $cases; do
  [ "$first" = 1 ] || echo
  first=0
  case "$c" in
    500x3000) run_case 500 3000 0.6 ;;
    200x10000) run_case 200 10000 0.6 ;;
    1000x1000) run_case 1000 1000 none ;;
    40x2000) run_case 40 2000 0.6 ;;
    500x3000exp) run_case 500 3000 0.6 exp ;;
    200x10000exp) run_case 200 10000 0.6 exp ;;
    1000x1000exp) run_case 1000 1000 none exp ;;
    real) run_real ;;
    *)
      echo "unknown case $c (500x3000, 200x10000, 1000x1000, 40x2000, the same with exp, real)" >&2
      exit 1
      ;;
  esac
done
