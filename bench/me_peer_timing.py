#!/usr/bin/python3
"""The minimum-evolution search here against ape's fastme.ols, on the same matrices.

Writes the random matrices of bench/nj.cpp (1,000 and 2,000 taxa unless sizes
are given) as PHYLIP files, times `fastme.ols(X, nni = TRUE)` from R's ape on
each and keeps its tree, then runs `bench_me` on the same files. Prints both
times, the ratio and both trees' least-squares lengths (the peer's tree fitted
by the same code as ours, so the lengths are comparable):
    cmake --build build --target bench_me
    /usr/bin/python3 bench/me_peer_timing.py [--bench build/bench/bench_me] [sizes...]
"""
import json
import os
import subprocess
import tempfile

from nj_peer_timing import milliseconds, peer_timing_arguments, write_matrix

R_SCRIPT = r"""
suppressMessages(library(ape))
args <- commandArgs(trailingOnly = TRUE)
m <- as.matrix(read.table(args[1], skip = 1, row.names = 1))
colnames(m) <- rownames(m)
x <- as.dist(m)
seconds <- system.time(tree <- fastme.ols(x, nni = TRUE))[["elapsed"]]
write.tree(tree, args[2])
cat(seconds * 1000, "\n")
"""


def main():
    args = peer_timing_arguments("bench_me", [1000, 2000])
    with tempfile.TemporaryDirectory() as folder:
        script = os.path.join(folder, "fastme.R")
        with open(script, "w") as f:
            f.write(R_SCRIPT)
        peer = {}
        for n in args.sizes:
            matrix = os.path.join(folder, "m%d.phy" % n)
            write_matrix(matrix, n)
            out = subprocess.run(["Rscript", script, matrix, os.path.join(folder, "ape_m%d.nwk" % n)],
                                 check=True, capture_output=True, text=True).stdout
            peer[n] = float(out.split()[-1])
        sizes = "|".join(str(n) for n in args.sizes)
        out = subprocess.run([args.bench, "--benchmark_filter=^MinimumEvolution/(%s)/" % sizes,
                              "--benchmark_format=json"], check=True, capture_output=True, text=True,
                             env=dict(os.environ, VEXA_ME_PEER_DIR=folder)).stdout
        for b in json.loads(out)["benchmarks"]:
            n = int(b["name"].split("/")[1])
            ours = milliseconds(b)
            print("ME %5d taxa: ape fastme.ols %9.1f ms, VEXA %9.1f ms, fastme.ols/VEXA %.1fx; "
                  "least-squares length ape %.6f, VEXA %.6f" % (n, peer[n], ours, peer[n] / ours,
                                                               b["peer_length"], b["length"]))


if __name__ == "__main__":
    main()
