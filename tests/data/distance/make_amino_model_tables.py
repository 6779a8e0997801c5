#!/usr/bin/python3
"""Writes src/distance/AminoModelTables.cpp: the spectral decompositions of
the Dayhoff (1978) and JTT (1992) models used by the amino-acid distance
engine.

Each model starts from its published 1-PAM mutation probability matrix P:
  - Dayhoff: Dayhoff, Schwartz & Orcutt (1978), Fig. 82 (x 10^4), typed below;
  - JTT: Jones, Taylor & Thornton (1992), P(0.01), as shipped in the notes of
    Debian's paml package (/usr/lib/paml/data/dat/jones.dat).
The rate matrix is Q = P - I with each diagonal set so that the row sums to
zero (the published rows are rounded), taken as reversible under the
model's equilibrium frequencies pi: Pi^1/2 Q Pi^-1/2 is symmetrised and
eigen-decomposed, V[k][a] = sqrt(pi_a) u_k(a), row 0 of V is pi and
lambda_0 = 0. Dayhoff keeps its own scale (0.0100396 expected substitutions
per unit of t); JTT is scaled to exactly 0.01.

The engine's pi and eigenvalues are the model's reference values (PI and
LAMBDA below, in the order the engine lists them). The decomposition must
reproduce them (Dayhoff within 2e-4, JTT within 4 %: no published JTT
matrix gives its eigenvalues more closely); the eigenvectors are then paired
with the reference eigenvalues by rank and written in the reference order.
That moves the rates a little; the eigenvectors are then turned (keeping pi
and the eigenvalues) until the residue pairs the published matrix never
exchanges have rate 0 again, so that no joint probability goes negative.
The expected rates of the tables are then 0.0100396 (Dayhoff) and 0.0100012
(JTT).
Model order: A R N D C Q E G H I L K M F P S T W Y V.
Run: /usr/bin/python3 tests/data/distance/make_amino_model_tables.py, then
scripts/check-format.sh --fix (needs python3-numpy and paml).
"""
import os
import numpy as np

PAML = '/usr/lib/paml/data/dat'

# Fig. 82: column = original residue, row = replacement, in units of 10^-4.
DAYHOFF_PAM1 = """
9867    2    9   10    3    8   17   21    2    6    4    2    6    2   22   35   32    0    2   18
   1 9913    1    0    1   10    0    0   10    3    1   19    4    1    4    6    1    8    0    1
   4    1 9822   36    0    4    6    6   21    3    1   13    0    1    2   20    9    1    4    1
   6    0   42 9859    0    6   53    6    4    1    0    3    0    0    1    5    3    0    0    1
   1    1    0    0 9973    0    0    0    1    1    0    0    0    0    1    5    1    0    3    2
   3    9    4    5    0 9876   27    1   23    1    3    6    4    0    6    2    2    0    0    1
  10    0    7   56    0   35 9865    4    2    3    1    4    1    0    3    4    2    0    1    2
  21    1   12   11    1    3    7 9935    1    0    1    2    1    1    3   21    3    0    0    5
   1    8   18    3    1   20    1    0 9912    0    1    1    0    2    3    1    1    1    4    1
   2    2    3    1    2    1    2    0    0 9872    9    2   12    7    0    1    7    0    1   33
   3    1    3    0    0    6    1    1    4   22 9947    2   45   13    3    1    3    4    2   15
   2   37   25    6    0   12    7    2    2    4    1 9926   20    0    3    8   11    0    1    1
   1    1    0    0    0    2    0    0    0    5    8    4 9874    1    0    1    2    0    0    4
   1    1    1    0    0    0    0    1    2    8    6    0    4 9946    0    2    1    3   28    0
  13    5    2    1    1    8    3    2    5    1    2    2    1    1 9926   12    4    0    0    2
  28   11   34    7   11    4    6   16    2    2    1    7    4    3   17 9840   38    5    2    2
  22    2   13    4    1    3    2    2    1   11    2    8    6    1    5   32 9871    0    2    9
   0    2    0    0    0    0    0    0    0    0    0    0    0    1    0    1    0 9976    1    0
   1    0    3    0    3    0    1    0    4    1    1    0    0   21    0    1    1    2 9945    1
  13    2    1    1    3    2    2    3    3   57   11    1   17    1    3    2   10    0    2 9901
"""

PI = {
    'Dayhoff': [0.087683, 0.040513, 0.040878, 0.047716, 0.032471, 0.037846, 0.050493, 0.089825, 0.032859, 0.035751,
                0.085246, 0.079103, 0.014882, 0.041001, 0.051580, 0.069755, 0.058328, 0.009313, 0.031715, 0.063040],
    'Jtt': [0.077, 0.051, 0.043, 0.052, 0.020, 0.041, 0.062, 0.074, 0.023, 0.052,
            0.091, 0.059, 0.024, 0.040, 0.051, 0.069, 0.059, 0.014, 0.032, 0.066],
}
LAMBDA = {
    'Dayhoff': [-0.00235075, -0.00270199, -0.00293161, -0.00426249, -0.00539598, -0.00714117, -0.00739284,
                -0.00778176, -0.00810032, -0.008753, -0.0104823, -0.0110959, -0.0129862, -0.0134204, -0.015526,
                -0.0165876, -0.0174893, -0.0193328, -0.0220635],
    'Jtt': [-0.00703112, -0.00648434, -0.0060865, -0.00551443, -0.00772664, -0.00864341, -0.0106208, -0.00996555,
            -0.0116718, -0.0122224, -0.0045892, -0.0131037, -0.014048, -0.00317058, -0.00347935, -0.0153117,
            -0.0160212, -0.0179915, -0.0189119],
}
AGREEMENT = {'Dayhoff': 2e-4, 'Jtt': 0.04}


def dayhoff_pam1():
    counts = np.array([[float(x) for x in line.split()] for line in DAYHOFF_PAM1.strip().split('\n')])
    return counts.T / 1e4  # P[a][b]: a replaced by b


def jtt_pam1():
    rows = []
    for line in open(os.path.join(PAML, 'jones.dat')):
        fields = line.split()
        if len(fields) == 21 and fields[0] in ('Ala', 'Arg', 'Asn', 'Asp', 'Cys', 'Gln', 'Glu', 'Gly', 'His', 'Ile',
                                               'Leu', 'Lys', 'Met', 'Phe', 'Pro', 'Ser', 'Thr', 'Trp', 'Tyr', 'Val'):
            rows.append([float(x) for x in fields[1:]])
    assert len(rows) == 20, 'P(0.01) of JTT not found in jones.dat'
    return np.array(rows)


def symmetric_rates(P, pi, rate):
    """Pi^1/2 Q Pi^-1/2 of the reversible Q nearest to P - I: the flux
    pi_a Q_ab is averaged with pi_b Q_ba and the diagonal makes each row of
    Q sum to zero, so that sqrt(pi) is exactly its null vector."""
    flux = pi[:, None] * P
    flux = (flux + flux.T) / 2.0
    np.fill_diagonal(flux, 0.0)
    np.fill_diagonal(flux, -flux.sum(axis=1))
    if rate is not None:
        flux *= rate / -np.trace(flux)
    root = np.sqrt(pi)
    return flux / np.outer(root, root)


def keep_zero_rates(U, values, zeros):
    """Turns the eigenvectors 1..19 (an orthogonal change: the eigenvalues and
    the null vector stay) until S_ab = 0 again for the pairs in zeros."""
    n = len(values)
    free = [(k, l) for k in range(1, n) for l in range(k + 1, n)]
    for _ in range(20 if zeros else 0):
        S = (U * values) @ U.T
        residual = np.array([S[a, b] for a, b in zeros])
        if np.abs(residual).max() < 1e-15:
            break
        # dS_ab for U -> U (I + K), K skew: sum_kl U_ak U_bl K_kl (l_l - l_k)
        J = np.array([[(U[a, k] * U[b, l] + U[a, l] * U[b, k]) * (values[l] - values[k]) for k, l in free]
                      for a, b in zeros])
        step = np.linalg.lstsq(J, -residual, rcond=None)[0]
        K = np.zeros((n, n))
        for (k, l), x in zip(free, step):
            K[k, l], K[l, k] = x, -x
        # the orthogonal factor of I + K keeps U orthonormal
        Uq, _, Vt = np.linalg.svd(np.eye(n) + K)
        U = U @ (Uq @ Vt)
    return U


def model_table(name):
    """(eigenvalues, V) of a model, in the engine's reference order."""
    pi = np.array(PI[name])
    pi = pi / pi.sum()
    P, rate = (dayhoff_pam1(), None) if name == 'Dayhoff' else (jtt_pam1(), 0.01)
    S = symmetric_rates(P, pi, rate)
    w, U = np.linalg.eigh(S)
    order = np.argsort(-w)
    w, U = w[order], U[:, order]
    reference = np.array([0.0] + LAMBDA[name])
    by_rank = np.argsort(-reference, kind='stable')  # reference index of the k-th largest
    assert np.all(np.abs(w[1:] / reference[by_rank[1:]] - 1) < AGREEMENT[name]), name
    values = reference[by_rank]
    zeros = [(a, b) for a in range(20) for b in range(a + 1, 20) if S[a, b] == 0.0]
    U = keep_zero_rates(U, values, zeros)
    V = (U * np.sqrt(pi)[:, None]).T  # V[k][a] = sqrt(pi_a) u_k(a)
    for k in range(20):  # a stable sign: the largest entry of each row positive
        if V[k][np.argmax(np.abs(V[k]))] < 0:
            V[k] = -V[k]
    Q = (V.T * values) @ V / pi[:, None]
    off = ~np.eye(20, dtype=bool)
    assert Q[off].min() > -1e-14, name + ': a negative rate'
    vectors = np.zeros((20, 20))
    vectors[by_rank] = V
    vectors[0] = pi
    return reference, vectors


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = os.path.join(here, '..', '..', '..', 'src', 'distance', 'AminoModelTables.cpp')
    lines = ['// Generated by tests/data/distance/make_amino_model_tables.py; do not edit.',
             '#include "distance/AminoModelTables.h"', '']
    for name in ('Dayhoff', 'Jtt'):
        w, V = model_table(name)
        lines.append('const TAminoModelTable &%sModelTable()' % name)
        lines.append('{')
        lines.append('    static const TAminoModelTable table = {')
        lines.append('        {' + ', '.join('%.9g' % x for x in w) + '},')
        lines.append('        {')
        for row in V:
            lines.append('            {' + ', '.join('%.12e' % x for x in row) + '},')
        lines.append('        }};')
        lines.append('    return table;')
        lines.append('}')
        lines.append('')
    open(out, 'w').write('\n'.join(lines))


if __name__ == "__main__":
    main()
