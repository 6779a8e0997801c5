#!/usr/bin/python3
"""Neighbor joining here against quicktree's, on the same random matrices.

Writes the matrices of bench/nj.cpp (2,000 and 5,000 taxa unless sizes are
given) as PHYLIP files into a temporary folder, times `quicktree -in m -out t`
on each and runs `bench_nj` for the same size, then prints both times and
the ratio:
    cmake --build build --target bench_nj
    /usr/bin/python3 bench/nj_peer_timing.py [--bench build/bench/bench_nj] [sizes...]
"""
import argparse
import json
import os
import subprocess
import tempfile
import time

MASK = (1 << 64) - 1


def write_matrix(path, n):
    rows = [[0] * n for _ in range(n)]
    x = 20261215
    for i in range(n):
        for j in range(i + 1, n):
            x = (x * 6364136223846793005 + 1442695040888963407) & MASK
            rows[i][j] = rows[j][i] = 100000 + (x >> 33) % 900000
    with open(path, "w") as f:
        f.write("%5d\n" % n)
        for i in range(n):
            cells = " ".join("%d.%06d" % divmod(v, 1000000) for v in rows[i])
            f.write("%-10s%s\n" % ("T%d" % i, cells))


def quicktree_ms(path, repeats):
    best = None
    for _ in range(repeats):
        start = time.perf_counter()
        subprocess.run(["quicktree", "-in", "m", "-out", "t", path], check=True, stdout=subprocess.DEVNULL)
        elapsed = time.perf_counter() - start
        best = elapsed if best is None else min(best, elapsed)
    return best * 1000.0


def milliseconds(run):
    """The wall-clock time of one run in a benchmark's JSON report."""
    return run["real_time"] * {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1000.0}[run["time_unit"]]


def peer_timing_arguments(bench, sizes):
    """--bench (the benchmark program, by default in build/bench) and the taxa counts."""
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser()
    parser.add_argument("--bench", default=os.path.join(here, "..", "build", "bench", bench))
    parser.add_argument("sizes", nargs="*", type=int, default=sizes)
    return parser.parse_args()


def our_ms(bench, n):
    out = subprocess.run([bench, "--benchmark_filter=^Join/NeighborJoining/%d$" % n, "--benchmark_format=json"],
                         check=True, capture_output=True, text=True).stdout
    runs = [b for b in json.loads(out)["benchmarks"] if b.get("run_type", "iteration") == "iteration"]
    return min(milliseconds(b) for b in runs)


def main():
    args = peer_timing_arguments("bench_nj", [2000, 5000])
    with tempfile.TemporaryDirectory() as folder:
        for n in args.sizes:
            path = os.path.join(folder, "m%d.phy" % n)
            write_matrix(path, n)
            peer = quicktree_ms(path, 3 if n <= 2000 else 1)
            ours = our_ms(args.bench, n)
            print("NJ %5d taxa: quicktree %9.1f ms, VEXA %9.1f ms, quicktree/VEXA %.1fx" % (n, peer, ours, peer / ours))


if __name__ == "__main__":
    main()
