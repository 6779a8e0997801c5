#!/usr/bin/env bash
# Nucleotide composition of 1,000 taxa x 100,000 sites: EMBOSS compseq
# (-word 1) beside this system's composition report on the same sequences;
# prints both times and the ratio compseq / VEXA.
#   cmake --build build --target bench_seqstats
#   bench/composition_vs_compseq.sh [path/to/bench_seqstats]
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bench="${1:-$top/build/bench/bench_seqstats}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
ours=$(VEXA_BENCH_FASTA="$work/in.fas" "$bench" --benchmark_format=json |
  /usr/bin/python3 -c 'import json,sys; b=json.load(sys.stdin)["benchmarks"][0]; print("%.3f" % (b["real_time"]/1000))')
best=""
for _ in 1 2 3; do
  start=$(date +%s.%N)
  compseq -sequence "fasta::$work/in.fas" -word 1 -outfile "$work/out.comp" -auto >/dev/null 2>&1
  end=$(date +%s.%N)
  best=$(echo "$start $end $best" | awk '{t=$2-$1; if ($3=="" || t<$3) printf "%.3f", t; else print $3}')
done
echo "input: 1,000 taxa x 100,000 sites ($(du -h "$work/in.fas" | cut -f1) FASTA); load: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "compseq $best s (reading the file and counting), VEXA $ours s (counting and the report, sequences in memory)"
echo "ratio compseq / VEXA: $(echo "$best $ours" | awk '{printf "%.2f", $1/$2}')"
