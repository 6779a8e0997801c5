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
# VEXA_BENCH_ML_LEVEL sets our search level (3, fast SPR, when unset); each
# peer run gets VEXA_PEER_TIMEOUT seconds (default 1800). Debian's phyml
# command starts one MPI process per core, which only helps bootstrapping
# and, pinned to one core, would share it eight ways: its serial program is
# run instead (PHYMLMPI=no).
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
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
