#!/usr/bin/env bash
# Converting an alignment of 1,000 taxa x 100,000 sites: EMBOSS seqret (to
# FASTA) beside this system's converter (to the native format), on the same
# file, for interleaved PHYLIP and for the FASTA, CLUSTAL, MSF and NEXUS
# files seqret writes from it; prints both times and the ratio per format,
# then the time of joining a folder of alignments.
#   cmake --build build --target bench_alignmentconvert
#   bench/convert_vs_seqret.sh [path/to/bench_alignmentconvert]
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bench="${1:-$top/build/bench/bench_alignmentconvert}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
ms() { # the converter's time in one benchmark run (filter $1), in milliseconds
  "$bench" --benchmark_filter="^$1/" --benchmark_format=json |
    /usr/bin/python3 -c 'import json,sys; b=json.load(sys.stdin)["benchmarks"][0]; print(b["real_time"] if not b.get("error_occurred") else "nan")'
}
# The benchmark writes the PHYLIP input on its first run.
VEXA_BENCH_PHYLIP="$work/in.phy" ms Convert/Phylip >/dev/null
best() { # seconds of the fastest of three runs of "$@"; a run over a minute is not repeated
  local best=""
  for _ in 1 2 3; do
    local start end
    start=$(date +%s.%N); "$@" >/dev/null 2>&1; end=$(date +%s.%N)
    best=$(echo "$start $end $best" | awk '{t=$2-$1; if ($3=="" || t<$3) print t; else print $3}')
    # seqret reads the NEXUS file for a quarter of an hour: three of those
    # tell no more than one.
    awk -v t="$best" 'BEGIN { exit !(t > 60) }' && break
  done
  echo "$best"
}
ours_best() { # seconds of the fastest of three benchmark runs
  (for _ in 1 2 3; do "$@"; done) | sort -g | head -1 | awk '{printf "%.3f", $1/1000}'
}
echo "input: $(du -h "$work/in.phy" | cut -f1) interleaved PHYLIP, 1,000 taxa x 100,000 sites; load: $(cut -d' ' -f1-3 /proc/loadavg)"
report() { # format name, seqret seconds, our seconds
  echo "$1: seqret $2 s, VEXA $3 s (whole conversion: reading, converting, writing); ratio seqret / VEXA: $(echo "$2 $3" | awk '{printf "%.2f", $1/$2}'); load $(cut -d' ' -f1 /proc/loadavg)"
}
seqret_s=$(best seqret -sequence "phylip::$work/in.phy" -outseq "fasta::$work/out.fasta" -auto)
report PHYLIP "$seqret_s" "$(VEXA_BENCH_PHYLIP="$work/in.phy" ours_best ms Convert/Phylip)"
for pair in fasta:fas clustal:aln msf:msf nexus:nex; do
  format="${pair%%:*}"; ext="${pair##*:}"
  seqret -sequence "phylip::$work/in.phy" -outseq "$format::$work/in.$ext" -auto >/dev/null 2>&1
  seqret_s=$(best seqret -sequence "$format::$work/in.$ext" -outseq "fasta::$work/out.fasta" -auto)
  report "$format" "$seqret_s" "$(VEXA_BENCH_INPUT="$work/in.$ext" ours_best ms Convert/File)"
  rm -f "$work/in.$ext"
done
"$bench" --benchmark_filter='^Concatenate/Folder'
