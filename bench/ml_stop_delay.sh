#!/usr/bin/env bash
# Makes the benchmark's alignment of 1,000 taxa x 1,000 sites (GTR with five
# rate classes, phangorn simSeq: tests/data/mlsearch/make_alignments.R
# bench) and runs bench_ml_stop_delay on it: the seconds each ML phase takes
# to end after a Stop, which should be below one second in every case.
#   cmake --build build --target bench_ml_stop_delay
#   nice bench/ml_stop_delay.sh [path/to/bench_ml_stop_delay]
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bench="${1:-${VEXA_BUILD_DIR:-$top/build}/bench/bench_ml_stop_delay}"
command -v Rscript >/dev/null || { echo "Rscript (r-cran-phangorn) is not installed" >&2; exit 1; }
[[ -x "$bench" ]] || { echo "build the benchmark first: cmake --build build --target bench_ml_stop_delay" >&2; exit 1; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
Rscript "$top/tests/data/mlsearch/make_alignments.R" bench 1000 1000 "$work/stop1000.fasta"
VEXA_BENCH_ML_FASTA="$work/stop1000.fasta" "$bench" --benchmark_counters_tabular=true
