#!/usr/bin/python3
"""Rate pairs with tied values and SciPy's Spearman coefficient of each list,
the reference of the rate-correlation test's ranks:
  spearman_ties.tsv   list number, x, y (one pair a line), then one line
                      "rho", list number, SciPy's spearmanr value
Ties are exact and other values lie far apart, so average ranks are
unambiguous. Needs: python3-scipy. Run from anywhere:
  /usr/bin/python3 tests/data/divtime/spearman_ties.py
"""
import os
import random

from scipy.stats import spearmanr

here = os.path.dirname(os.path.abspath(__file__))
rng = random.Random(20261215)
lists = []
for size, levels in ((12, 4), (30, 6), (25, 25), (40, 3)):
    xs = [round(0.1 * rng.randint(1, levels), 3) for _ in range(size)]
    ys = [round(x * rng.uniform(0.5, 1.5) if rng.random() < 0.6 else 0.1 * rng.randint(1, levels), 1)
          for x in xs]
    ys = [y if y != 0 else 0.1 for y in ys]
    lists.append((xs, ys))
# Negative rates count like positive ones; one list holds some.
lists.append(([-0.5, 0.3, 0.3, 1.2, -0.5, 2.0, 0.7], [0.3, 0.3, -0.1, 0.9, 0.4, 0.4, 1.1]))
with open(os.path.join(here, "spearman_ties.tsv"), "w") as out:
    for k, (xs, ys) in enumerate(lists, start=1):
        for x, y in zip(xs, ys):
            out.write("%d\t%r\t%r\n" % (k, x, y))
        out.write("rho\t%d\t%.15f\n" % (k, spearmanr(xs, ys).statistic))
