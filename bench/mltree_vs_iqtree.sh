#!/usr/bin/env bash
# The likelihood engine beside iqtree2 on two simulated alignments, 300 taxa
# x 5,000 sites and 1,000 taxa x 1,000 sites (GTR, four rate classes, phangorn
# simSeq on an ape rtree), each with its true tree, both on one thread, GTR+G4:
#   - branch lengths and model parameters optimised on the fixed tree: wall
#     time, final log likelihood and peak memory of each, and the time at
#     which ours first reports a log likelihood within 0.01 of iqtree2's
#     (ours settles further, so its whole run does more than the peer's);
#   - the same through the analyzer, as a user-tree analysis runs it (its
#     initial branch lengths first);
#   - one full likelihood evaluation: ours from the benchmark; iqtree2 has no
#     evaluation-only mode, so its figure is a whole -blfix run with every
#     parameter fixed at its own estimates (reading and checks included).
#   cmake --build build --target bench_mltree
#   bench/mltree_vs_iqtree.sh [path/to/bench_mltree]
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bench="${1:-$top/build/bench/bench_mltree}"
command -v iqtree2 >/dev/null || { echo "iqtree2 is not installed (Debian package iqtree)" >&2; exit 1; }
top_work="$(mktemp -d)"
trap 'rm -rf "$top_work"' EXIT
run_case() { # taxa sites
  local taxa=$1 sites=$2
  local work="$top_work/${taxa}x${sites}"
  mkdir -p "$work"
  Rscript "$top/bench/ml_sim_alignment.R" "$work" "$taxa" "$sites" >/dev/null
  export VEXA_BENCH_ML_FASTA="$work/aln.fasta" VEXA_BENCH_ML_TREE="$work/tree.nwk"
  timed() { # command... -> "seconds peak_kB" on stdout's last line
    /usr/bin/time -f '%e %M' -o "$work/time" "$@" >/dev/null 2>&1
    cat "$work/time"
  }
  load_start=$(cut -d' ' -f1-3 /proc/loadavg)
  read -r iq_s iq_kb < <(timed iqtree2 -s "$work/aln.fasta" -te "$work/tree.nwk" -m GTR+G4 -nt 1 -pre "$work/iq" -redo)
  iq_lnl=$(sed -n 's/^Log-likelihood of the tree: *\(-[0-9.]*\).*/\1/p' "$work/iq.iqtree")
  # iqtree2's own estimates, to time an evaluation with nothing left to optimise.
  rates=$(sed -n '/^  A-C: /,/^  G-T: /p' "$work/iq.iqtree" | awk '{print $2}' | paste -sd, -)
  freqs=$(sed -n '/^State frequencies:/,/^$/p' "$work/iq.iqtree" | awk '/pi\(/{print $3}' | paste -sd, -)
  alpha=$(sed -n 's/^Gamma shape alpha: *\([0-9.]*\).*/\1/p' "$work/iq.iqtree")
  read -r iqe_s _ < <(timed iqtree2 -s "$work/aln.fasta" -te "$work/iq.treefile" -blfix -m "GTR{$rates}+F{$freqs}+G4{$alpha}" \
    -nt 1 -pre "$work/iqe" -redo)
  "$bench" --benchmark_filter='^MLEvaluate$' --benchmark_format=json >"$work/eval.json"
  ours_eval_ms=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["benchmarks"][0]["real_time"])' "$work/eval.json")
  VEXA_BENCH_ML_TARGET_LNL="$iq_lnl" /usr/bin/time -f '%e %M' -o "$work/time" "$bench" --benchmark_filter='^MLOptimize' \
    --benchmark_format=json >"$work/opt.json"
  read -r _ ours_kb <"$work/time"
  read -r ours_s ours_lnl ours_to_target < <(python3 -c 'import json,sys; b=json.load(open(sys.argv[1]))["benchmarks"][0]; print(b["real_time"]/1000, b["LogL"], b["SecondsToTarget"])' "$work/opt.json")
  echo "input: $taxa taxa x $sites sites, GTR+G4, the true tree, one thread (load at start $load_start, at end $(cut -d' ' -f1-3 /proc/loadavg))"
  printf 'optimisation  iqtree2 %8.2f s  lnL %s  peak %d MB\n' "$iq_s" "$iq_lnl" $((iq_kb / 1024))
  printf 'optimisation  VEXA    %8.2f s  lnL %.4f  peak %d MB\n' "$ours_s" "$ours_lnl" $((ours_kb / 1024))
  echo "optimisation time ratio iqtree2 / VEXA: $(echo "$iq_s $ours_s" | awk '{printf "%.2f", $1/$2}')"
  printf 'to iqtree2 lnL  VEXA    %8.2f s  (first progress report within 0.01 of it; -1: never)\n' "$ours_to_target"
  echo "time ratio to the same lnL, iqtree2 / VEXA: $(echo "$iq_s $ours_to_target" | awk '{printf "%.2f", $1/$2}')"
  echo "lnL VEXA - iqtree2: $(echo "$ours_lnl $iq_lnl" | awk '{printf "%.4f", $1-$2}')"
  "$bench" --benchmark_filter='^MLAnalyzerOptimize' --benchmark_format=json >"$work/analyzer.json"
  read -r an_s an_lnl < <(python3 -c 'import json,sys; b=json.load(open(sys.argv[1]))["benchmarks"][0]; print(b["real_time"]/1000, b["LogL"])' "$work/analyzer.json")
  printf 'user-tree analysis VEXA %6.2f s  lnL %.4f  (initial branch lengths, then the optimisation)\n' "$an_s" "$an_lnl"
  echo "user-tree analysis time ratio iqtree2 / VEXA: $(echo "$iq_s $an_s" | awk '{printf "%.2f", $1/$2}')"
  echo "peak memory ratio VEXA / iqtree2: $(echo "$ours_kb $iq_kb" | awk '{printf "%.2f", $1/$2}')"
  printf 'evaluation    VEXA    %8.2f ms (one pass: matrices and conditional likelihoods)\n' "$ours_eval_ms"
  printf 'evaluation    iqtree2 %8.2f s  (whole -blfix run with fixed parameters)\n' "$iqe_s"
}
run_case 300 5000
echo
run_case 1000 1000
