#!/usr/bin/python3
"""Writes a random rooted binary tree of N taxa (t1 ... tN) with branch lengths
in Newick form, the same tree for the same N and seed: for tests of what
happens with trees too large to keep in the repository.

Usage: /usr/bin/python3 make_large_tree.py N OUTPUT.nwk [SEED]
"""
import random
import sys


def large_tree(taxa, seed):
    rng = random.Random(seed)
    pool = ["t%d:%.4f" % (i + 1, rng.uniform(0.001, 0.1)) for i in range(taxa)]
    # Joining two random subtrees at a time keeps the tree about log(N) deep.
    while len(pool) > 1:
        i = rng.randrange(len(pool))
        pool[i], pool[-1] = pool[-1], pool[i]
        a = pool.pop()
        j = rng.randrange(len(pool))
        pool[j] = "(%s,%s):%.4f" % (a, pool[j], rng.uniform(0.001, 0.1))
    return pool[0].rsplit(":", 1)[0] + ";\n"


def main():
    taxa = int(sys.argv[1])
    seed = int(sys.argv[3]) if len(sys.argv) > 3 else 1
    with open(sys.argv[2], "w") as out:
        out.write(large_tree(taxa, seed))


if __name__ == "__main__":
    main()
