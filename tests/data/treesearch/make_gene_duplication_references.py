#!/usr/bin/python3
"""Writes random rooted gene trees and the duplication events that python3-ete3's
species-overlap algorithm finds in them:
  gene_duplications.tsv: tree, n, species, pairs, duplications
where species lists the species of genes 0..n-1 (comma-separated), pairs the
node array (internal node n+k joins des1 and des2 of pair k, written
"des1 des2" and separated by commas; the root is last) and duplications the
internal nodes (n..2n-2) that ete3 marks as duplications (comma-separated).
Needs python3-ete3. Run from anywhere:
  /usr/bin/python3 tests/data/treesearch/make_gene_duplication_references.py
"""
import os
import random

from ete3 import PhyloTree

HERE = os.path.dirname(os.path.abspath(__file__))
rng = random.Random(20261217)


def random_gene_tree(n, species_pool):
    species = [rng.choice(species_pool) for _ in range(n)]
    clusters = list(range(n))
    pairs = []
    while len(clusters) > 1:
        a, b = rng.sample(clusters, 2)
        clusters.remove(a)
        clusters.remove(b)
        pairs.append((a, b))
        clusters.append(n + len(pairs) - 1)
    return species, pairs


def newick(n, species, pairs, node):
    if node < n:
        return "%s_g%d" % (species[node], node)
    a, b = pairs[node - n]
    return "(%s,%s)" % (newick(n, species, pairs, a), newick(n, species, pairs, b))


rows = []
for t in range(40):
    n = rng.randint(4, 30)
    pool = ["sp%d" % i for i in range(rng.randint(2, 10))]
    species, pairs = random_gene_tree(n, pool)
    tree = PhyloTree(newick(n, species, pairs, 2 * n - 2) + ";", sp_naming_function=lambda name: name.split("_")[0])
    tree.get_descendant_evol_events()
    by_leaves = {}
    for node in tree.traverse():
        if not node.is_leaf():
            by_leaves[frozenset(int(leaf.name.split("_g")[1]) for leaf in node.get_leaves())] = node.evoltype

    below = {}
    duplications = []
    for k, (a, b) in enumerate(pairs):
        leaves = set()
        for child in (a, b):
            leaves |= below[child] if child >= n else {child}
        below[n + k] = leaves
        if by_leaves[frozenset(leaves)] == "D":
            duplications.append(n + k)
    rows.append("%d\t%d\t%s\t%s\t%s" % (t, n, ",".join(species), ",".join("%d %d" % p for p in pairs),
                                      ",".join(str(d) for d in duplications)))

with open(os.path.join(HERE, "gene_duplications.tsv"), "w") as out:
    out.write("# written by make_gene_duplication_references.py: python3-ete3 species overlap\n")
    out.write("# tree\tn\tspecies\tpairs\tduplications\n")
    out.write("\n".join(rows) + "\n")
