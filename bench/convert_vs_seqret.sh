#!/usr/bin/env bash
# Converting an interleaved PHYLIP alignment of 1,000 taxa x 100,000 sites:
# EMBOSS seqret (to FASTA) beside this system's converter (to the native
# format), on the same file; prints both times and the ratio.
#   cmake --build build --target bench_alignmentconvert
#   bench/convert_vs_seqret.sh [path/to/bench_alignmentconvert]
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bench="${1:-$top/build/bench/bench_alignmentconvert}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# The benchmark writes the input file on its first run.
ours_ms() { # the converter's time in one benchmark run, in milliseconds
  VEXA_BENCH_PHYLIP="$work/in.phy" "$bench" --benchmark_filter='^Convert/Phylip' --benchmark_format=json |
    /usr/bin/python3 -c 'import json,sys; print(json.load(sys.stdin)["benchmarks"][0]["real_time"])'
}
ours_ms >/dev/null
best() { # seconds of the fastest of three runs of "$@"
  local best=""
  for _ in 1 2 3; do
    local start end
    start=$(date +%s.%N); "$@" >/dev/null 2>&1; end=$(date +%s.%N)
    best=$(echo "$start $end $best" | awk '{t=$2-$1; if ($3=="" || t<$3) print t; else print $3}')
  done
  echo "$best"
}
seqret_s=$(best seqret -sequence "phylip::$work/in.phy" -outseq "fasta::$work/out.fasta" -auto)
ours_s=$( (for _ in 1 2 3; do ours_ms; done) | sort -g | head -1 | awk '{printf "%.3f", $1/1000}')
echo "input: $(du -h "$work/in.phy" | cut -f1) interleaved PHYLIP, 1,000 taxa x 100,000 sites"
echo "seqret (PHYLIP -> FASTA):  ${seqret_s} s (whole program run)"
echo "VEXA   (PHYLIP -> native): ${ours_s} s (reading, converting and writing the file)"
echo "ratio seqret / VEXA: $(echo "$seqret_s $ours_s" | awk '{printf "%.2f", $1/$2}')"
"$bench" --benchmark_filter='^Concatenate/Folder'
