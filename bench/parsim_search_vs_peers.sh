#!/usr/bin/env bash
# The branch-and-bound search on 14, 15 and 16 taxa (200 sites) beside
# PHYLIP dnapenny (penny's branch and bound for DNA) and phangorn's bab, and a
# 100-replicate MP bootstrap of 50 taxa x 2,000 sites on 1, 2 and all cores
# beside phangorn's bootstrap.phyDat with pratchet and PHYLIP seqboot +
# dnapars, all on the same simulated alignments (phangorn simSeq on random
# trees, fixed seed). Prints lengths, seconds and each peer's time over ours.
# Run from the repository after building the benchmarks (cmake --build build
# --target bench_parsim_search); needs r-cran-ape, r-cran-phangorn and phylip.
# Each peer run gets VEXA_PEER_TIMEOUT seconds (default 1800).
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${VEXA_BUILD_DIR:-$top/build}"
limit="${VEXA_PEER_TIMEOUT:-1800}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

Rscript - "$work" <<'R'
suppressMessages({ library(ape); library(phangorn) })
out <- commandArgs(TRUE)[1]
set.seed(1416)
write_phy <- function(n, l, scale, file) {
  tree <- rtree(n, rooted = FALSE, tip.label = sprintf("T%d", 0:(n - 1)), br = function(k) runif(k, 0.01, 0.08) * scale)
  sim <- simSeq(tree, l = l, type = "DNA", Q = c(1, 3, 1, 1, 3, 1), bf = c(0.3, 0.2, 0.2, 0.3))
  m <- toupper(as.character(sim))
  m <- m[order(as.integer(sub("^T", "", rownames(m)))), ]
  writeLines(c(sprintf("%5d %5d", nrow(m), ncol(m)), sprintf("%-10s%s", rownames(m), apply(m, 1, paste, collapse = ""))),
             file.path(out, file))
}
# Branches three times as long as the bootstrap's: with less signal the
# search must visit many partial trees, so its time says something.
for (n in 14:16) write_phy(n, 200, 3, sprintf("bb%d.phy", n))
write_phy(50, 2000, 1, "boot50.phy")
R

VEXA_PARSIM_BENCH_DIR="$work" "$build/bench/bench_parsim_search" --benchmark_format=json > "$work/vexa.json" 2> /dev/null

: > "$work/peers.txt"
# bab starts from an NJ tree: left to find its own first bound, phangorn
# 2.11 answers no tree at all on some of these alignments.
# name, length, seconds ('>limit' when cut off, 'failed' when the peer failed)
timed() {
  local name="$1"; shift
  local start end status=0
  start=$(date +%s.%N)
  timeout "$limit" "$@" > "$work/peer.out" 2> "$work/peer.err" || status=$?
  end=$(date +%s.%N)
  if [[ $status -eq 0 ]]; then
    printf '%s\t%s\t%s\n' "$name" "$(tail -1 "$work/peer.out")" "$(echo "$end - $start" | bc)" >> "$work/peers.txt"
  elif [[ $status -eq 124 ]]; then
    printf '%s\t-\t>%s\n' "$name" "$limit" >> "$work/peers.txt"
  else
    printf '%s\t-\tfailed\n' "$name" >> "$work/peers.txt"
    sed 's/^/  /' "$work/peer.err" | tail -3 >&2
  fi
}

for n in 14 15 16; do
  mkdir -p "$work/penny$n"
  cp "$work/bb$n.phy" "$work/penny$n/infile"
  timed "dnapenny bb$n" bash -c "cd '$work/penny$n' && printf 'Y\n' | phylip dnapenny > /dev/null 2>&1 &&
    sed -n 's/.*requires a total of *\([0-9.]*\).*/\1/p' outfile | head -1"
  timed "phangorn bab bb$n" Rscript -e "suppressMessages(library(phangorn));
    d <- read.phyDat('$work/bb$n.phy', format = 'phylip', type = 'DNA');
    b <- bab(d, tree = nj(dist.hamming(d)), trace = 0); if (inherits(b, 'multiPhylo')) b <- b[[1]];
    cat(parsimony(b, d), '\n')"
done

mkdir -p "$work/boot"
cp "$work/boot50.phy" "$work/boot/infile"
timed "seqboot + dnapars x100" bash -c "cd '$work/boot' && printf 'R\n100\nY\n13\n' | phylip seqboot > /dev/null 2>&1 &&
  mv outfile infile && printf 'M\nD\n100\n13\n1\nY\n' | phylip dnapars > /dev/null 2>&1 &&
  sed -n 's/.*requires a total of *\([0-9.]*\).*/\1/p' outfile | head -1"
timed "phangorn bootstrap x100" Rscript -e "suppressMessages(library(phangorn));
  d <- read.phyDat('$work/boot50.phy', format = 'phylip', type = 'DNA');
  b <- bootstrap.phyDat(d, function(x) pratchet(x, trace = 0, minit = 5, k = 2, all = FALSE), bs = 100);
  cat(length(b), '\n')"

/usr/bin/python3 - "$work" <<'PY'
import json, sys
work = sys.argv[1]
ours = {}
rows = []
for b in json.load(open(work + "/vexa.json"))["benchmarks"]:
    seconds = b["real_time"] / 1000.0
    arg = b["name"].split("/")[1]
    if b["name"].startswith("BM_BranchBound"):
        key = "bb" + arg
        rows.append(("VEXA branch-and-bound " + key, "%d (%d trees)" % (b["length"], b["trees"]), seconds, ""))
        ours[key] = seconds
    else:
        threads = int(b["threads"])
        rows.append(("VEXA MP bootstrap x100, %d threads" % threads, int(b["length"]), seconds, ""))
        ours.setdefault("boot1", seconds)
        ours["boot"] = seconds
        if threads == 1:
            ours["boot1"] = seconds
        if threads == 2:
            ours["boot2"] = seconds
for line in open(work + "/peers.txt"):
    name, length, seconds = line.rstrip("\n").split("\t")
    if " bb" in name:
        refs = [("", ours[name.split()[-1]])]
    else:
        refs = [("1 thread", ours["boot1"]), ("2 threads", ours["boot2"]), ("all", ours["boot"])]
    ratios = []
    for label, t in refs:
        if seconds == "failed":
        ratios.append("-")
    elif seconds.startswith(">"):
            ratios.append("> %.1f%s" % (float(seconds[1:]) / t, " " + label if label else ""))
        else:
            ratios.append("%.1f%s" % (float(seconds) / t, " " + label if label else ""))
    rows.append((name, length, seconds, ", ".join(ratios)))
print("%-40s %16s %12s   %s" % ("program", "length", "seconds", "peer time / ours"))
for name, length, seconds, ratio in rows:
    try:
        seconds = "%.3f" % float(seconds)
    except ValueError:
        pass
    print("%-40s %16s %12s   %s" % (name, length, seconds, ratio))
PY
