#!/usr/bin/env bash
# The ML heuristic search beside iqtree2, phyml (SPR moves) and FastTree
# -gtr -gamma on one simulated alignment of 100 taxa x 2,000 sites (GTR with
# five rate classes, phangorn simSeq: tests/data/mlsearch/make_alignments.R
# bench), all under GTR+G4 with empirical frequencies, each from its own
# start tree (ours and phyml's: BIONJ). Two rounds: one thread, pinned to
# one core (taskset -c 0 and each program's thread option), and all cores
# (phyml has no threads of its own and runs on one core in both rounds).
# Prints wall time and log likelihood of each program side by side: the
# program's own lnL, and the lnL of its final topology scored by one
# program (iqtree2 -te, branch lengths and parameters optimised), so the
# searches are compared under one likelihood evaluation. Then the ratio
# phyml time / ours for each round.
#   cmake --build build --target bench_mlsearch
#   nice bench/mlsearch_vs_peers.sh [path/to/bench_mlsearch]
#
# With --iqtree-fast first, instead: the NNI search with the program's
# default initial tree beside iqtree2 -m GTR+G4 -fast on 500 taxa x 3,000
# sites (bench/ml_sim_alignment.R, GTR+G a = 0.6, exponential and uniform
# branch lengths), on one thread (the first core of VEXA_BENCH_CORES) and on
# as many threads as VEXA_BENCH_CORES (default 8-15) lists, pinned there.
# Prints per run wall and user seconds, peak memory, the program's own lnL
# and the load average before the run; then per case and thread count
# iqtree2's wall time over ours, the lnL difference and whether our trees
# on both thread counts are the same. VEXA_BENCH_ML_CASES picks the branch
# length kinds (default "exp uniform").
#   nice bench/mlsearch_vs_peers.sh --iqtree-fast [path/to/bench_mlsearch]
# VEXA_BENCH_ML_LEVEL sets our search level (3, fast SPR, when unset); each
# peer run gets VEXA_PEER_TIMEOUT seconds (default 1800). Debian's phyml
# command starts one MPI process per core, which only helps bootstrapping
# and, pinned to one core, would share it eight ways: its serial program is
# run instead (PHYMLMPI=no).
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

iqtree_fast() {
  local bench="${1:-${VEXA_BUILD_DIR:-$top/build}/bench/bench_mlsearch}"
  local cores="${VEXA_BENCH_CORES:-8-15}" first many
  first="${cores%%[-,]*}"
  many=$(taskset -c "$cores" nproc)
  for tool in iqtree2 Rscript python3 /usr/bin/time; do
    command -v "$tool" >/dev/null || { echo "$tool is not installed" >&2; exit 1; }
  done
  [[ -x "$bench" ]] || { echo "build the benchmark first: cmake --build build --target bench_mlsearch" >&2; exit 1; }
  work="$(mktemp -d)"
  trap 'rm -rf "$work"' EXIT
  : > "$work/rows.tsv"
  # measure CASE THREADS PROGRAM LNL_COMMAND command...: one row.
  measure() {
    local kase="$1" threads="$2" name="$3" lnl_cmd="$4" load; shift 4
    load=$(cut -d' ' -f1-3 /proc/loadavg)
    if /usr/bin/time -f '%e %U %M' -o "$work/time" "$@" > "$work/out" 2> "$work/err"; then
      read -r wall user kb < <(tail -1 "$work/time")
      printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$kase" "$threads" "$name" "$wall" "$user" \
        "$((kb / 1024))" "$(eval "$lnl_cmd")" "$load" >> "$work/rows.tsv"
    else
      printf '%s\t%s\t%s\tfailed\t-\t-\t-\t%s\n' "$kase" "$threads" "$name" "$load" >> "$work/rows.tsv"
    fi
  }
  local kase threads pin
  for kase in ${VEXA_BENCH_ML_CASES:-exp uniform}; do
    mkdir -p "$work/$kase"
    Rscript "$top/bench/ml_sim_alignment.R" "$work/$kase" 500 3000 0.6 "$kase"
    for threads in 1 "$many"; do
      pin="$cores"
      [[ "$threads" == 1 ]] && pin="$first"
      measure "$kase" "$threads" VEXA \
        "python3 -c 'import json,sys; print(\"%.4f\" % json.load(open(sys.argv[1]))[\"benchmarks\"][0][\"LogL\"])' $work/out" \
        env VEXA_BENCH_ML_FASTA="$work/$kase/aln.fasta" VEXA_BENCH_ML_LEVEL=1 VEXA_BENCH_ML_INITIAL=4 \
        VEXA_BENCH_ML_THREADS="$threads" VEXA_BENCH_ML_OUT="$work/$kase/vexa.nwk" \
        taskset -c "$pin" "$bench" --benchmark_format=json
      measure "$kase" "$threads" iqtree2 \
        "sed -n 's/^Log-likelihood of the tree: *\(-[0-9.]*\).*/\1/p' $work/$kase/iq$threads.iqtree" \
        taskset -c "$pin" iqtree2 -s "$work/$kase/aln.fasta" -m GTR+G4 -fast -nt "$threads" -seed 1 \
        -pre "$work/$kase/iq$threads" -redo -quiet
    done
    if cmp -s "$work/$kase/vexa.nwk.1" "$work/$kase/vexa.nwk.$many"; then
      echo -e "$kase\tsame" >> "$work/same.tsv"
    else
      echo -e "$kase\tdifferent" >> "$work/same.tsv"
    fi
  done
  echo "input: 500 taxa x 3,000 sites, GTR+G a = 0.6; our NNI search (level 1, default initial tree) and iqtree2 -fast, GTR+G4"
  printf '%-8s %-8s %-8s %8s %8s %8s %14s  %s\n' case threads program wall user peakMB lnL "load (1 5 15 min)"
  while IFS=$'\t' read -r k t name wall user mb lnl load; do
    printf '%-8s %-8s %-8s %8s %8s %8s %14s  %s\n' "$k" "$t" "$name" "$wall" "$user" "$mb" "$lnl" "$load"
  done < "$work/rows.tsv"
  awk -F'\t' 'FNR == NR { same[$1] = $2; next }
    $3 == "VEXA" { w[$1 FS $2] = $4; l[$1 FS $2] = $7 }
    $3 == "iqtree2" { iw[$1 FS $2] = $4; il[$1 FS $2] = $7; order[++n] = $1 FS $2 }
    END { for (i = 1; i <= n; ++i) { k = order[i]; split(k, p, FS)
            if (w[k] + 0 > 0 && iw[k] + 0 > 0)
              printf "%s, %s threads: iqtree2 wall / ours %.2f; lnL ours - iqtree2 %+.4f\n", p[1], p[2], iw[k] / w[k], l[k] - il[k]
            else printf "%s, %s threads: no figure\n", p[1], p[2] }
          for (k in same) printf "%s: our trees on 1 and more threads are %s\n", k, same[k] }' \
    "$work/same.tsv" "$work/rows.tsv"
}

if [[ "${1:-}" == --iqtree-fast ]]; then
  shift
  iqtree_fast "$@"
  exit 0
fi
bench="${1:-${VEXA_BUILD_DIR:-$top/build}/bench/bench_mlsearch}"
limit="${VEXA_PEER_TIMEOUT:-1800}"
cores="$(nproc)"
export OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1 PHYMLMPI=no
for tool in iqtree2 phyml FastTree Rscript; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed" >&2; exit 1; }
done
[[ -x "$bench" ]] || { echo "build the benchmark first: cmake --build build --target bench_mlsearch" >&2; exit 1; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

Rscript "$top/tests/data/mlsearch/make_alignments.R" bench 100 2000 "$work/aln.fasta"
python3 "$top/tests/data/fasta_to_phylip.py" "$work/aln.fasta" "$work/aln.phy"

# run NAME THREADS TREEFILE LNL_COMMAND command...: times the command (wall
# seconds), keeps its final tree and its own lnL; a row of the table.
: > "$work/rows.tsv"
run() {
  local name="$1" threads="$2" tree="$3" lnl_cmd="$4"; shift 4
  local start end status=0 secs own="-" scored="-"
  start=$(date +%s.%N)
  timeout "$limit" "$@" > "$work/out" 2> "$work/err" || status=$?
  end=$(date +%s.%N)
  secs=$(echo "$end - $start" | bc)
  if [[ $status -eq 124 ]]; then
    secs=">$limit"
  elif [[ $status -ne 0 ]]; then
    secs="failed"
  else
    own=$(eval "$lnl_cmd" || echo "-")
    if [[ -s "$tree" ]]; then
      iqtree2 -s "$work/aln.fasta" -te "$tree" -m GTR+F+G4 -nt 1 -seed 1 -pre "$work/score" -redo -quiet \
        >/dev/null 2>&1 && scored=$(sed -n 's/^Log-likelihood of the tree: *\(-[0-9.]*\).*/\1/p' "$work/score.iqtree")
    fi
  fi
  printf '%s\t%s\t%s\t%s\t%s\n' "$threads" "$name" "$secs" "$own" "$scored" | tee -a "$work/rows.tsv" >&2
}

for round in 1 "$cores"; do
  pin=()
  [[ "$round" == 1 ]] && pin=(taskset -c 0)
  rm -f "$work"/vexa.nwk.* "$work"/iq.* "$work"/aln.phy_phyml_* "$work/ft.nwk"
  run VEXA "$round" "$work/vexa.nwk.$round" \
    "python3 -c 'import json,sys; print(\"%.4f\" % json.load(open(sys.argv[1]))[\"benchmarks\"][0][\"LogL\"])' $work/out" \
    env VEXA_BENCH_ML_FASTA="$work/aln.fasta" VEXA_BENCH_ML_OUT="$work/vexa.nwk" "${pin[@]}" "$bench" \
    --benchmark_filter="^MLSearch/$round/" --benchmark_format=json
  run iqtree2 "$round" "$work/iq.treefile" \
    "sed -n 's/^Log-likelihood of the tree: *\(-[0-9.]*\).*/\1/p' $work/iq.iqtree" \
    "${pin[@]}" iqtree2 -s "$work/aln.fasta" -m GTR+F+G4 -nt "$round" -seed 1 -pre "$work/iq" -redo -quiet
  run phyml "$round" "$work/aln.phy_phyml_tree.txt" \
    "sed -n 's/^. Log-likelihood:[[:space:]]*\(-[0-9.]*\).*/\1/p' $work/aln.phy_phyml_stats.txt" \
    taskset -c 0 phyml -i "$work/aln.phy" -d nt -m GTR -f e -v 0 -a e -c 4 -s SPR -o tlr --quiet
  ft=(FastTree)
  [[ "$round" != 1 ]] && ft=(env OMP_NUM_THREADS="$round" fasttreeMP)
  run FastTree "$round" "$work/ft.nwk" \
    "sed -n 's/^Gamma(20) LogLk = \(-[0-9.]*\).*/\1/p' $work/err | tail -1" \
    sh -c '"$@" > "$0"' "$work/ft.nwk" "${pin[@]}" "${ft[@]}" -nt -gtr -gamma "$work/aln.fasta"
done

echo "input: 100 taxa x 2,000 sites, GTR+G4 (five simulated rate classes); our search level ${VEXA_BENCH_ML_LEVEL:-3}"
echo "lnL own: each program's own figure (FastTree's is its Gamma(20) value); lnL scored: iqtree2 -te on its tree"
printf '%-8s %-9s %10s %14s %14s\n' threads program seconds "lnL own" "lnL scored"
while IFS=$'\t' read -r threads name secs own scored; do
  printf '%-8s %-9s %10s %14s %14s\n' "$threads" "$name" "$secs" "$own" "$scored"
done < "$work/rows.tsv"
for round in 1 "$cores"; do
  awk -F'\t' -v r="$round" '$1 == r && $2 == "VEXA" {o = $3} $1 == r && $2 == "phyml" {p = $3}
    END { if (o + 0 > 0 && p + 0 > 0) printf "threads %s: phyml time / ours %.2f\n", r, p / o;
          else printf "threads %s: phyml time / ours: no figure\n", r }' "$work/rows.tsv"
done
