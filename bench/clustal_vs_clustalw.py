#!/usr/bin/python3
"""The built-in aligner beside clustalw 2.1 on the same simulated inputs:
100 proteins of 300 residues and 500 DNA sequences of 1,000 bases unless
other sets are given as kind:count:length (e.g. protein:40:300).

For each set it writes a FASTA file (the simulation of
tests/data/clustalw/make_peer_references.py), times clustalw's full run with
its default (full dynamic-programming) pairwise stage, and runs bench_clustal
on the same file: the whole run on one thread and on all cores, and the
pairwise stage on 1, 2 and all cores. It prints the times and the ratios.
    cmake --build build --target bench_clustal
    /usr/bin/python3 bench/clustal_vs_clustalw.py [--bench build/bench/bench_clustal] [sets...]
"""
import argparse
import json
import os
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "data", "clustalw"))
from make_peer_references import simulate  # noqa: E402


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bench", default=os.path.join(HERE, "..", "build", "bench", "bench_clustal"))
    parser.add_argument("sets", nargs="*", default=["protein:100:300", "dna:500:1000"])
    args = parser.parse_args()
    for set_text in args.sets:
        kind, n, length = set_text.split(":")
        n, length = int(n), int(length)
        seqs = simulate(kind, n, length, 0.08 if kind == "protein" else 0.05, 99)
        with tempfile.TemporaryDirectory() as tmp:
            fa = os.path.join(tmp, "in.fa")
            with open(fa, "w") as f:
                for i, s in enumerate(seqs):
                    f.write(">s%d\n%s\n" % (i, s))
            start = time.monotonic()
            subprocess.run(["clustalw", "-INFILE=" + fa, "-TYPE=" + ("DNA" if kind == "dna" else "PROTEIN"),
                            "-ALIGN", "-OUTPUT=FASTA", "-OUTFILE=" + os.path.join(tmp, "out.fa"),
                            "-NEWTREE=" + os.path.join(tmp, "out.dnd")], check=True, capture_output=True)
            peer = time.monotonic() - start
            env = dict(os.environ, VEXA_CLUSTAL_BENCH_FASTA=fa, VEXA_CLUSTAL_BENCH_DNA="1" if kind == "dna" else "0")
            out = subprocess.run([args.bench, "--benchmark_format=json"], check=True, capture_output=True,
                                 text=True, env=env).stdout
            results = json.loads(out)["benchmarks"]
            for b in results:
                if b.get("error_occurred"):
                    sys.exit("%s: %s" % (b["name"], b.get("error_message")))
            times = {b["name"].split("/iterations")[0]: b["real_time"] for b in results}
        one = times["BM_ClustalAlign/1"]
        alln = times["BM_ClustalAlign/0"]
        print("%s %d x %d: clustalw %.2f s; here %.2f s on one thread (ratio %.2f), %.2f s on all cores (ratio %.2f)"
              % (kind, n, length, peer, one, one / peer, alln, alln / peer))
        p1 = times["BM_ClustalPairwise/1"]
        print("  pairwise stage: 1 thread %.2f s, 2 threads %.2f s (speed-up %.2f), all cores %.2f s (speed-up %.2f)"
              % (p1, times["BM_ClustalPairwise/2"], p1 / times["BM_ClustalPairwise/2"],
                 times["BM_ClustalPairwise/0"], p1 / times["BM_ClustalPairwise/0"]))


if __name__ == "__main__":
    main()
