#!/usr/bin/env bash
# The heuristic parsimony search beside PHYLIP dnapars and phangorn's
# pratchet on one simulated alignment of 300 sequences and 5,000 sites
# (phangorn simSeq on a random tree, fixed seed): tree lengths and seconds
# side by side, with the ratio of each peer's time to ours. Run from the
# repository after building the benchmarks (cmake --build build --target
# bench_parsimony); needs r-cran-ape, r-cran-phangorn and phylip. dnapars is
# given VEXA_DNAPARS_TIMEOUT seconds (default 3600); set it to 0 to skip it.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${VEXA_BUILD_DIR:-$top/build}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

Rscript - "$work/aln.phy" <<'R'
suppressMessages({ library(ape); library(phangorn) })
out <- commandArgs(TRUE)[1]
set.seed(300)
tree <- rtree(300, rooted = FALSE, tip.label = sprintf("T%d", 0:299), br = function(k) runif(k, 0.005, 0.06))
sim <- simSeq(tree, l = 5000, type = "DNA", Q = c(1, 3, 1, 1, 3, 1), bf = c(0.3, 0.2, 0.2, 0.3))
m <- toupper(as.character(sim))
writeLines(c(sprintf("%5d %5d", nrow(m), ncol(m)), sprintf("%-10s%s", rownames(m), apply(m, 1, paste, collapse = ""))), out)
R

VEXA_PARSIMONY_ALIGNMENT="$work/aln.phy" "$build/bench/bench_parsimony" --benchmark_filter=BM_ParsimonySearch \
  --benchmark_format=json > "$work/vexa.json" 2> /dev/null

Rscript - "$work/aln.phy" > "$work/pratchet.txt" <<'R'
suppressMessages({ library(ape); library(phangorn) })
d <- read.phyDat(commandArgs(TRUE)[1], format = "phylip", type = "DNA")
t <- system.time(tr <- pratchet(d, trace = 0))
cat(sprintf("pratchet %s\t%d\t%.3f\n", packageVersion("phangorn"), as.integer(parsimony(tr, d)), t[["elapsed"]]))
R

timeout_s="${VEXA_DNAPARS_TIMEOUT:-3600}"
: > "$work/dnapars.txt"
if [ "$timeout_s" != 0 ] && command -v phylip > /dev/null; then
  mkdir "$work/dnapars"
  cp "$work/aln.phy" "$work/dnapars/infile"
  start=$(date +%s.%N)
  if (cd "$work/dnapars" && printf 'Y\n' | timeout "$timeout_s" phylip dnapars > /dev/null 2>&1); then
    end=$(date +%s.%N)
    steps=$(sed -n 's/.*requires a total of *\([0-9]*\).*/\1/p' "$work/dnapars/outfile" | head -1)
    printf 'dnapars 3.697\t%s\t%s\n' "$steps" "$(echo "$end - $start" | bc)" > "$work/dnapars.txt"
  else
    printf 'dnapars 3.697\t-\t>%s\n' "$timeout_s" > "$work/dnapars.txt"
  fi
fi

/usr/bin/python3 - "$work" <<'PY'
import json, sys
work = sys.argv[1]
rows = []
for b in json.load(open(work + "/vexa.json"))["benchmarks"]:
    level, reps = b["name"].split("/")[1:3]
    rows.append(("VEXA TBR level %s, %s starts" % (level, reps), int(b["length"]), b["real_time"] / 1000.0))
ours = rows[-1]
for f in ("pratchet.txt", "dnapars.txt"):
    for line in open(work + "/" + f):
        name, length, seconds = line.rstrip("\n").split("\t")
        rows.append((name, None if length == "-" else int(length), seconds))
print("%-32s %12s %12s %18s" % ("program", "tree length", "seconds", "peer time / ours"))
for name, length, seconds in rows:
    ratio = ""
    if not name.startswith("VEXA"):
        try:
            ratio = "%.1f" % (float(seconds) / ours[2])
        except ValueError:
            ratio = "> %.1f" % (float(seconds.lstrip(">")) / ours[2])
    try:
        seconds = "%.3f" % float(seconds)
    except ValueError:
        pass
    print("%-32s %12s %12s %18s" % (name, "-" if length is None else length, seconds, ratio))
PY
