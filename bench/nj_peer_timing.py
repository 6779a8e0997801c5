#!/usr/bin/python3
"""Times quicktree's neighbor joining on the matrices of bench/nj.cpp.

Writes the same random matrices (500, 1,000 and 2,000 taxa) as PHYLIP files
into a temporary folder, runs `quicktree -in m -out t` on each (best of
three) and prints the seconds, to set beside `bench_nj`:
    cmake --build build --target bench_nj && build/bench/bench_nj
    /usr/bin/python3 bench/nj_peer_timing.py
"""
import os
import subprocess
import sys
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


def main():
    sizes = [int(a) for a in sys.argv[1:]] or [500, 1000, 2000]
    with tempfile.TemporaryDirectory() as folder:
        for n in sizes:
            path = os.path.join(folder, "m%d.phy" % n)
            write_matrix(path, n)
            best = None
            for _ in range(3):
                start = time.perf_counter()
                subprocess.run(["quicktree", "-in", "m", "-out", "t", path], check=True,
                               stdout=subprocess.DEVNULL)
                elapsed = time.perf_counter() - start
                best = elapsed if best is None else min(best, elapsed)
            print("quicktree NJ %5d taxa: %8.1f ms" % (n, best * 1000.0))


if __name__ == "__main__":
    main()
