#!/usr/bin/python3
"""Amino-acid likelihood here against iqtree2's, on the same input.

Simulates 100 taxa x 1,000 sites under LG on a random tree (R phangorn
simSeq, seed fixed) into a temporary folder, times
`iqtree2 -te tree -blfix -m LG+G4{0.64} -nt 1` there (fixed branch lengths and
parameters: it sets up and evaluates the tree) and runs bench_protein_likelihood
on the same files, then prints both times and the ratio, our time of one
evaluation alone, and the parallel branch-length batch on 1, 2 and all cores:
    cmake --build build --target bench_protein_likelihood
    /usr/bin/python3 bench/protein_likelihood_vs_iqtree.py [--bench build/bench/bench_protein_likelihood]
"""
import argparse
import json
import os
import subprocess
import tempfile
import time

SIMULATE = r"""
suppressMessages(library(phangorn))
set.seed(20261215)
tree <- rtree(100, br = function(n) runif(n, 0.02, 0.3))
data <- simSeq(tree, l = 1000, type = "AA", model = "LG")
write.phyDat(data, file.path(commandArgs(TRUE)[1], "aln.fasta"), format = "fasta")
write.tree(tree, file.path(commandArgs(TRUE)[1], "tree.nwk"), digits = 12)
"""


def milliseconds(run):
    return run["real_time"] * {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1000.0}[run["time_unit"]]


def iqtree_ms(folder, repeats):
    best = None
    for k in range(repeats):
        start = time.perf_counter()
        subprocess.run(["iqtree2", "-s", os.path.join(folder, "aln.fasta"), "-st", "AA", "-te",
                        os.path.join(folder, "tree.nwk"), "-blfix", "-m", "LG+G4{0.64}", "-nt", "1", "-pre",
                        os.path.join(folder, "iq%d" % k), "-quiet", "-redo"], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        elapsed = time.perf_counter() - start
        best = elapsed if best is None else min(best, elapsed)
    return best * 1000.0


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser()
    parser.add_argument("--bench", default=os.path.join(here, "..", "build", "bench", "bench_protein_likelihood"))
    parser.add_argument("--repeats", type=int, default=3)
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as folder:
        subprocess.run(["Rscript", "-e", SIMULATE, folder], check=True)
        peer = iqtree_ms(folder, args.repeats)
        with open(os.path.join(folder, "iq0.iqtree")) as f:
            peer_lnl = [line for line in f if line.startswith("Log-likelihood of the tree:")][0].split()[4]
        out = subprocess.run([args.bench, "--benchmark_format=json", "--benchmark_repetitions=%d" % args.repeats,
                              "--benchmark_report_aggregates_only=true"],
                             env=dict(os.environ, VEXA_PROTEIN_BENCH_DIR=folder), check=True,
                             capture_output=True, text=True).stdout
    runs = {r["name"]: r for r in json.loads(out)["benchmarks"] if r.get("aggregate_name") == "median"}
    ours = milliseconds(runs["BM_ProteinSetUpAndLogLikelihood_median"])
    print("100 taxa x 1,000 sites, LG+G4, fixed branch lengths (iqtree2 lnL %s)" % peer_lnl)
    print("iqtree2 (whole run, 1 thread): %9.1f ms" % peer)
    print("ours (set-up and evaluation):  %9.1f ms   ratio ours/iqtree2 %.2f" % (ours, ours / peer))
    print("ours, one evaluation alone:    %9.1f ms" % milliseconds(runs["BM_ProteinLogLikelihood_median"]))
    base = None
    for name, run in sorted(runs.items()):
        if name.startswith("BM_ParallelBranchLengths/"):
            ms = milliseconds(run)
            threads = name.split("/")[1]
            base = base or ms
            print("branch-length batch (3 iterations), %3s threads: %9.1f ms   speed-up %.2f" % (threads, ms, base / ms))


if __name__ == "__main__":
    main()
