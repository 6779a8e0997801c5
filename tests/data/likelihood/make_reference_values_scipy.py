#!/usr/bin/python3
"""Writes the SciPy reference values of the discrete gamma rates, a second
peer beside make_reference_values.R:
  gamma_table_scipy.tsv  percentile-bin values of the mean-one gamma
                         distribution (scipy.stats.gamma.ppf) on part of the
                         grid of shapes;
  gamma_means_scipy.tsv  exact category means (ppf for the boundaries, the
                         regularised incomplete gamma of shape + 1 for the means).
Run with Debian's interpreter: /usr/bin/python3 make_reference_values_scipy.py
Same line layout as the R files: TAB-separated fields, values separated by blanks.
"""
import os

import numpy as np
from scipy import special, stats

here = os.path.dirname(os.path.abspath(__file__))


def fmt(values):
    return " ".join(repr(float(v)) for v in np.atleast_1d(values))


def bin_values(a):
    def q(p):
        return stats.gamma.ppf(p, a, scale=1.0 / a)
    v = np.zeros(100)
    v[0] = q(0.0025) / 2 + (q(0.005) + q(0.01)) / 4
    for i in range(1, 99):
        v[i] = (q(i / 100) + q((i + 1) / 100)) / 2
    v[99] = 100 - v[:99].sum()
    return v


def exact_means(a, n):
    cuts = stats.gamma.ppf(np.arange(n + 1) / n, a, scale=1.0 / a)
    upper = special.gammainc(a + 1, cuts * a)
    upper[-1] = 1.0
    return n * np.diff(upper)


with open(os.path.join(here, "gamma_table_scipy.tsv"), "w") as out:
    out.write("# grid index g\talpha = 0.04 * 2^(g/8)\tbin values 0..99\n")
    for g in sorted(set(list(range(0, 97, 8)) + [40, 99])):
        a = 0.04 * 2 ** (g / 8)
        out.write(f"{g}\t{fmt(a)}\t{fmt(bin_values(a))}\n")

with open(os.path.join(here, "gamma_means_scipy.tsv"), "w") as out:
    out.write("# alpha\tn\texact category means\n")
    for a in [0.01, 0.04, 0.05, 0.1, 0.25, 0.32, 0.5, 0.75, 1, 1.28, 2, 3.7, 5, 10.24, 20, 50, 100, 200, 500, 1000, 5000]:
        for n in [1, 2, 4, 5, 8, 10, 16]:
            out.write(f"{fmt(a)}\t{n}\t{fmt(exact_means(a, n))}\n")
