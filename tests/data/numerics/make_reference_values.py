#!/usr/bin/python3
"""Writes reference_values.tsv, the expected values of the foundation's
random generator, special functions and statistical tests.

The special functions and tests come from SciPy; the uniform generator has no
peer, so its draws come from the plain transcription below of its published
description (three congruential generators and a 97-entry shuffle table),
kept in exact integers, with the two divisions done as multiplications by
the double reciprocals just as the engine does them.

Run with Debian's interpreter: /usr/bin/python3 make_reference_values.py
Each line: a name, the arguments and the expected value, tab-separated.
"""
import math
import os
import sys

from scipy import special, stats

rows = []


def put(name, *values):
    rows.append("\t".join([name] + [repr(v) if isinstance(v, float) else str(v)
                                     for v in values]))


# --- the uniform generator --------------------------------------------------
M1, IA1, IC1 = 259200, 7141, 54773
M2, IA2, IC2 = 134456, 8121, 28411
M3, IA3, IC3 = 243000, 4561, 51349
RM1, RM2 = 1.0 / M1, 1.0 / M2


def ran1_stream(seed):
    """Draws after seeding with `seed` (the seed word becomes -|seed|)."""
    idum = -abs(seed)
    ix1 = (IC1 - idum) % M1
    ix1 = (IA1 * ix1 + IC1) % M1
    ix2 = ix1 % M2
    ix1 = (IA1 * ix1 + IC1) % M1
    ix3 = ix1 % M3
    r = [0.0] * 98
    for j in range(1, 98):
        ix1 = (IA1 * ix1 + IC1) % M1
        ix2 = (IA2 * ix2 + IC2) % M2
        r[j] = (ix1 + ix2 * RM2) * RM1
    while True:
        ix1 = (IA1 * ix1 + IC1) % M1
        ix2 = (IA2 * ix2 + IC2) % M2
        ix3 = (IA3 * ix3 + IC3) % M3
        j = 1 + (97 * ix3) // M3
        assert 1 <= j <= 97
        value = r[j]
        r[j] = (ix1 + ix2 * RM2) * RM1
        yield value


# Past 97 draws the shuffle table has been refilled, so 250 draws cover it.
for seed, count in ((1, 250), (7, 250), (12345, 40), (2147483647, 40), (0, 40),
                    (-2147483648, 40)):
    stream = ran1_stream(seed)
    for k in range(1, count + 1):
        put("ran1", seed, k, next(stream))


def uran(stream, n):
    while True:
        value = math.floor(n * next(stream))
        if value != n:
            return value


for seed, n in ((3, 2), (3, 10), (99, 1000), (99, 2147483647)):
    stream = ran1_stream(seed)
    for k in range(1, 31):
        put("uran", seed, n, k, uran(stream, n))

for seed, n in ((11, 25), (4242, 7)):
    stream = ran1_stream(seed)
    counts = [0] * n
    for _ in range(n):
        counts[uran(stream, n)] += 1
    for site, count in enumerate(counts):
        put("bootstrap", seed, n, site, count)

# --- special functions -----------------------------------------------------
for x in (1e-300, 1e-10, 1e-5, 0.001, 0.1, 0.5, 0.999, 1.0, 1.001, 1.5, 2.0, 2.5,
          3.0, 7.25, 10.0, 33.3, 100.0, 171.5, 1000.0, 1e5, 1e10, 1e15, 1e100):
    put("gammln", x, float(special.gammaln(x)))

for n in (0, 1, 2, 5, 10, 20, 50, 98, 99, 100, 101, 170, 500, 1000, 100000, 10000000):
    put("factln", n, float(special.gammaln(n + 1.0)))

for a in (0.001, 0.01, 0.5, 1.0, 2.5, 10.0, 100.0, 1000.0, 10000.0):
    xs = {1e-7, 1e-3, 0.5 * a, a, a + 1.0, 2.0 * a, a + 10.0 * math.sqrt(a) + 10.0, 1.0}
    for x in sorted(xs):
        put("gammaq", a, x, float(special.gammaincc(a, x)))

for k, s in ((1, 1e-8), (1, 0.5), (1, 3.841458820694124), (1, 100.0), (2, 10.0),
             (4, 20.0), (8, 2.0), (10, 500.0), (30, 30.0), (120, 150.0), (1000, 1100.0),
             (1000, 800.0), (50000, 50500.0)):
    put("chisq", k, s, float(stats.chi2.sf(s, k)))

for a, b in ((0.5, 0.5), (0.5, 5.0), (1.0, 1.0), (2.5, 10.0), (10.0, 2.5), (60.0, 0.5),
             (500.0, 300.0), (0.01, 50.0), (5000.0, 5000.0)):
    for x in (0.0, 1e-10, 1e-3, 0.1, 0.3, 0.5, 0.62, 0.9, 0.999, 1.0):
        put("betai", a, b, x, float(special.betainc(a, b, x)))

for t in (0.0, 1e-3, 0.5, 1.0, 1.657650899, 1.98, -1.98, 2.617, 3.0, 5.0, 10.0,
          20.0, 50.0, 200.0):
    put("ttest120", t, float(2.0 * stats.t.sf(abs(t), 120)))

# Fisher's exact test, one-tailed in the direction of the sign of ad - bc
# (zero counting as positive), on the table (x1, n1 - x1 / x2, n2 - x2).
for x1, n1, x2, n2 in ((0, 5, 5, 5), (5, 5, 0, 5), (3, 10, 7, 10), (7, 10, 3, 10),
                       (5, 10, 5, 10), (1, 2, 1, 2), (0, 0, 0, 0), (1, 1, 0, 1),
                       (12, 12, 0, 10), (2, 30, 25, 40), (10, 100, 40, 100),
                       (0, 1000, 50, 1000), (500, 1000, 450, 1000),
                       (61, 120, 45, 130), (3, 4000, 20, 5000),
                       (2, 6, 3, 9), (4, 6, 6, 9)):
    a, b, c, d = x1, n1 - x1, x2, n2 - x2
    alternative = "less" if a * d - b * c < 0 else "greater"
    p = stats.fisher_exact([[a, b], [c, d]], alternative=alternative)[1]
    put("fisher", x1, n1, x2, n2, float(p))

# The four-decimal table of the standard normal distribution.
closest = 1.0
for k in range(363):
    phi = float(stats.norm.cdf(k / 100.0))
    scaled = phi * 1e4
    closest = min(closest, abs(scaled - math.floor(scaled) - 0.5))
    put("normaltable", k / 100.0, round(phi, 4))
# A value this close to a rounding half could round either way in another library.
assert closest > 1e-6, closest

out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "reference_values.tsv")
with open(out + ".tmp", "w") as f:
    f.write("# Made by make_reference_values.py; do not edit.\n")
    f.write("\n".join(rows) + "\n")
os.replace(out + ".tmp", out)
print(f"{len(rows)} values written to {out}", file=sys.stderr)
