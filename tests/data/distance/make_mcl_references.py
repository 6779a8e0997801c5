#!/usr/bin/python3
"""Simulates a nucleotide alignment under a Tamura-Nei model with gamma rates
along a random tree and finds, with SciPy's optimisers, the two shared
transition/transversion rate ratios and the pair distances that maximise the
composite likelihood of all pairs (each pair's likelihood of its proportions of
purine transitions, pyrimidine transitions, transversions and identities).
The expected proportions come from the matrix exponential of the normalised
rate matrix, with gamma rates through its eigenvalues: nothing is shared with
the engine's closed forms.
Run: /usr/bin/python3 tests/data/distance/make_mcl_references.py
 - mcl_simulated.fasta (10 taxa, 800 sites, no gaps)
 - mcl_references.csv: form, alpha, kappa1, kappa2, i, j, distance (i > j, 0-based)"""
import os
import numpy as np
from scipy.linalg import expm
from scipy.optimize import minimize, minimize_scalar

HERE = os.path.dirname(os.path.abspath(__file__))
BASES = 'ATCG'  # the engine's code order
PURINES = {0, 3}


def rate_matrix(k1, k2, pi):
    """Rows sum to 0; one expected substitution per unit of time."""
    Q = np.zeros((4, 4))
    for x in range(4):
        for y in range(4):
            if x == y:
                continue
            if {x, y} == {0, 3}:
                r = k1
            elif {x, y} == {1, 2}:
                r = k2
            else:
                r = 1.0
            Q[x, y] = r * pi[y]
        Q[x, x] = -Q[x].sum()
    return Q / -(pi * np.diag(Q)).sum()


def joint_factory(k1, k2, pi, alpha):
    Q = rate_matrix(k1, k2, pi)
    w, V = np.linalg.eig(Q)
    w, V = w.real, V.real
    Vi = np.linalg.inv(V)

    def joint(d):
        if alpha > 0:
            e = (1.0 - w * d / alpha) ** (-alpha)
        else:
            e = np.exp(w * d)
        P = (V * e) @ Vi
        return pi[:, None] * P
    return joint


def classes(F):
    """Purine transitions, pyrimidine transitions, transversions, identities."""
    p1 = F[0, 3] + F[3, 0]
    p2 = F[1, 2] + F[2, 1]
    same = np.trace(F)
    return np.array([p1, p2, 1.0 - p1 - p2 - same, same])


def simulate(n, sites, seed, k1=3.0, k2=6.0, alpha=1.0):
    rng = np.random.default_rng(seed)
    pi = np.array([0.32, 0.24, 0.18, 0.26])
    Q = rate_matrix(k1, k2, pi)
    rates = rng.gamma(alpha, 1.0 / alpha, sites)
    seqs = {0: rng.choice(4, sites, p=pi)}
    # A random tree: each new node branches off an earlier one.
    for v in range(1, 2 * n - 1):
        parent = int(rng.integers(0, v))
        b = rng.uniform(0.02, 0.15)
        child = np.empty(sites, dtype=int)
        for s in range(sites):
            P = expm(Q * b * rates[s])[seqs[parent][s]]
            child[s] = rng.choice(4, p=P / P.sum())
        seqs[v] = child
    leaves = list(range(2 * n - 1 - n, 2 * n - 1))
    return [seqs[v] for v in leaves]


def fit(n, obs, pi, alpha):
    pairs = [(i, j) for i in range(1, n) for j in range(i)]

    def profile(kk):
        k1, k2 = np.exp(kk)
        joint = joint_factory(k1, k2, pi, alpha)
        total, ds = 0.0, []
        for (i, j) in pairs:
            o = obs[(i, j)]

            def neg(d):
                e = classes(joint(d))
                return -sum(p * np.log(x) for p, x in zip(o, e) if p > 0)
            r = minimize_scalar(neg, bounds=(1e-9, 5.0), method='bounded', options={'xatol': 1e-12})
            total += r.fun
            ds.append(r.x)
        return total, ds

    start = np.log([2.0, 2.0])
    r = minimize(lambda kk: profile(kk)[0], start, method='Nelder-Mead',
                 options={'xatol': 1e-10, 'fatol': 1e-14, 'maxiter': 4000})
    k1, k2 = np.exp(r.x)
    return k1, k2, dict(zip(pairs, profile(r.x)[1]))


def main():
    n, sites = 10, 800
    seqs = simulate(n, sites, seed=20)
    with open(os.path.join(HERE, 'mcl_simulated.fasta'), 'w') as f:
        for k, s in enumerate(seqs):
            f.write('>s%d\n%s\n' % (k + 1, ''.join(BASES[c] for c in s)))
    freqs = np.array([[np.mean(s == b) for b in range(4)] for s in seqs])
    pi = freqs.mean(axis=0)
    obs = {}
    for i in range(1, n):
        for j in range(i):
            F = np.zeros((4, 4))
            for a, b in zip(seqs[i], seqs[j]):
                F[a, b] += 1
            obs[(i, j)] = classes(F / sites)
    with open(os.path.join(HERE, 'mcl_references.csv'), 'w') as f:
        f.write('form,alpha,kappa1,kappa2,i,j,distance\n')
        for form, alpha in (('plain', 0.0), ('gamma', 1.0)):
            k1, k2, ds = fit(n, obs, pi, alpha)
            for (i, j), d in sorted(ds.items()):
                f.write('%s,%g,%.10f,%.10f,%d,%d,%.10f\n' % (form, alpha, k1, k2, i, j, d))
            print(form, k1, k2)


if __name__ == '__main__':
    main()
