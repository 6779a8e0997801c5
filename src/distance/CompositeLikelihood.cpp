/*
 * Fits one divergence per sequence pair and two rate ratios shared by all pairs, by climbing a
 * composite log-likelihood that sums PairTerms over the pairs. The caller fills every pair's
 * proportions and every sequence's frequencies before Estimate, which derives starting values and
 * then alternates UpdatedT on the pairs with UpdateKappas on the shared ratios. Row jobs may run
 * at once, so a job writes only its own row's slots, and the ratios change only between passes.
 * The distance getters scale a pair's fitted t by RateSums, so they are called after Estimate.
 */
#include "distance/CompositeLikelihood.h"

#include <QString>

#include <algorithm>
#include <cmath>

namespace {

// Index order of TFreqs and FPi. A and G are summed as purines, T and C as pyrimidines, so a new
// order must be matched by whoever fills the frequencies.
enum
{
    A = 0,
    T = 1,
    C = 2,
    G = 3
};

// e^(-x t), or (1 + x t / alpha)^(-alpha) with gamma rates, and the factor
// u that its derivatives carry: d/dt = -x g u, d2/dt2 = x^2 c g u^2, and
// likewise in x with t and x exchanged (c = 1 + 1/alpha; 1 without gamma).
struct TDecay
{
    double G = 1.0, U = 1.0;
};

// AAlpha of 0 or less means no gamma rates. As an example, x = 2, t = 0.5 and alpha = 1 give base
// = 2, so g = 0.5, u = 0.5 and dg/dt = -2 * 0.5 * 0.5 = -0.5.
TDecay Decay(double AX, double AT, double AAlpha)
{
    if (AAlpha <= 0.0)
        return {std::exp(-AX * AT), 1.0};
    const double base = 1.0 + AX * AT / AAlpha;
    return {std::pow(base, -AAlpha), 1.0 / base};
}

// The value and its derivatives of one class's expected proportion.
struct TClass
{
    // Dt and Dtt are the derivatives in t, Dk and Dkk those in the one ratio the class depends on;
    // transversions depend on neither ratio and leave them 0.
    double E = 0.0, Dt = 0.0, Dtt = 0.0, Dk = 0.0, Dkk = 0.0;
};

} // namespace

// The pair's model coefficients. E1 = A1 (1 - h1 + h1 g(2) - g(l1)),
// E2 = A2 (1 - h2 + h2 g(2) - g(l2)), EQ = H (1 - g(2)), with
// l1 = 2 (mR k1 + mY), l2 = 2 (mY k2 + mR); without heterogeneous patterns
// mR, mY, A1, A2 and H come from the mean frequencies (then h1 = piY,
// h2 = piR).
struct TCompositeLikelihood::TCoef
{
    double A1 = 0.0, A2 = 0.0, H = 0.0, h1 = 0.0, h2 = 0.0, MR = 0.0, MY = 0.0;
    bool HasR = false, HasY = false;
    // Eligible for the starting ratios (heterogeneous forms only restrict it).
    bool Starts = true;
};

// One slot per unordered pair: 4 sequences need 4 * 3 / 2 = 6, and pair (3, 1) lies at 3 * 2 / 2 +
// 1 = 4.
TCompositeLikelihood::TCompositeLikelihood(int ANoOfSeqs, double ANoOfSites, bool AHetero,
                                           double AAlpha)
    : FN(ANoOfSeqs), FNoOfSites(ANoOfSites), FHetero(AHetero), FAlpha(AAlpha),
      FPairs(static_cast<std::size_t>(ANoOfSeqs) *
             static_cast<std::size_t>(std::max(0, ANoOfSeqs - 1)) / 2),
      FSeqFreqs(static_cast<std::size_t>(std::max(0, ANoOfSeqs)))
{
}

// Both branches agree when the two sequences have the same frequencies. With every frequency at
// 0.25, MR = MY = 0.5, A1 = 0.125 / 0.5 = 0.25, H = 0.5 and h1 = 0.5 / (2 * 0.5) = 0.5.
TCompositeLikelihood::TCoef TCompositeLikelihood::Coef(int I, int J) const
{
    TCoef c;
    if (!FHetero) {
        const double R = FPi[A] + FPi[G], Y = FPi[T] + FPi[C];
        c.MR = R;
        c.MY = Y;
        // A missing purine or pyrimidine class would divide by zero; its coefficients stay 0
        // instead and PairTerms leaves the class out.
        c.HasR = R > 0.0;
        c.HasY = Y > 0.0;
        c.A1 = c.HasR ? 2.0 * FPi[A] * FPi[G] / R : 0.0;
        c.A2 = c.HasY ? 2.0 * FPi[T] * FPi[C] / Y : 0.0;
        c.H = 2.0 * R * Y;
        c.h1 = c.HasR ? c.H / (2.0 * R) : 0.0;
        c.h2 = c.HasY ? c.H / (2.0 * Y) : 0.0;
        return c;
    }
    const TFreqs &fi = FSeqFreqs[static_cast<std::size_t>(I)];
    const TFreqs &fj = FSeqFreqs[static_cast<std::size_t>(J)];
    const double Ri = fi[A] + fi[G], Yi = fi[T] + fi[C], Rj = fj[A] + fj[G], Yj = fj[T] + fj[C];
    c.MR = (Ri + Rj) / 2.0;
    c.MY = (Yi + Yj) / 2.0;
    c.HasR = c.MR > 0.0;
    c.HasY = c.MY > 0.0;
    c.H = Yi * Rj + Yj * Ri;
    const double ag = fj[A] * fi[G] + fi[A] * fj[G];
    const double tc = fj[T] * fi[C] + fi[T] * fj[C];
    c.A1 = c.HasR ? ag / c.MR : 0.0;
    c.A2 = c.HasY ? tc / c.MY : 0.0;
    c.h1 = c.HasR ? c.H / (2.0 * c.MR) : 0.0;
    c.h2 = c.HasY ? c.H / (2.0 * c.MY) : 0.0;
    c.Starts = ag > 0.0 && tc > 0.0 && c.H > 0.0;
    return c;
}

// Sums p ln E over the three kinds of change and the identities; the second derivative of one such
// term is p (E'' - E'^2 / E) / E. Mixed derivatives are not formed, because t, k1 and k2 each get
// a Newton step of their own.
TCompositeLikelihood::TTerms TCompositeLikelihood::PairTerms(int I, int J, double AT, double AK1,
                                                             double AK2) const
{
    const TPair &p = Pair(I, J);
    const TCoef c = Coef(I, J);
    const double cg = FAlpha > 0.0 ? 1.0 + 1.0 / FAlpha : 1.0;
    const TDecay g2 = Decay(2.0, AT, FAlpha);

    // Transitions of one kind; AM is the factor of k in the rate l = 2 (AM k + 1 - AM).
    auto transitions = [&](double AA, double Ah, double AM, double AOther, double AK, bool AHas) {
        TClass x;
        if (!AHas)
            return x;
        const double l = 2.0 * (AM * AK + AOther);
        const TDecay gl = Decay(l, AT, FAlpha);
        x.E = AA * (1.0 - Ah + Ah * g2.G - gl.G);
        x.Dt = AA * (-2.0 * Ah * g2.G * g2.U + l * gl.G * gl.U);
        x.Dtt = AA * (4.0 * Ah * cg * g2.G * g2.U * g2.U - l * l * cg * gl.G * gl.U * gl.U);
        // A change in k reaches g through l, hence one factor dl in the first derivative and two
        // in the second.
        const double dl = 2.0 * AM;
        x.Dk = AA * AT * gl.G * gl.U * dl;
        x.Dkk = -AA * AT * AT * cg * gl.G * gl.U * gl.U * dl * dl;
        return x;
    };
    const TClass e1 = transitions(c.A1, c.h1, c.MR, c.MY, AK1, c.HasR);
    const TClass e2 = transitions(c.A2, c.h2, c.MY, c.MR, AK2, c.HasY);
    TClass eq;
    eq.E = c.H * (1.0 - g2.G);
    eq.Dt = c.H * 2.0 * g2.G * g2.U;
    eq.Dtt = -c.H * 4.0 * cg * g2.G * g2.U * g2.U;

    TTerms r;
    const double pid = 1.0 - p.P1 - p.P2 - p.Q;
    // Identities get what the three classes leave of 1, so these values are complete only after
    // all three add calls.
    double eid = 1.0, eidT = 0.0, eidTT = 0.0, eidK1 = 0.0, eidK11 = 0.0, eidK2 = 0.0, eidK22 = 0.0;
    auto add = [&](const TClass &x, double AP, int AKappa) {
        // A class with no expected share, as at t = 0, has no logarithm; the negated test also
        // drops a value that is not a number.
        if (!(x.E > 0.0))
            return;
        eid -= x.E;
        eidT -= x.Dt;
        eidTT -= x.Dtt;
        if (AKappa == 1) {
            eidK1 -= x.Dk;
            eidK11 -= x.Dkk;
        } else if (AKappa == 2) {
            eidK2 -= x.Dk;
            eidK22 -= x.Dkk;
        }
        // An unobserved class adds no term of its own, yet its expected share must still come off
        // the identities, so this test follows the subtraction.
        if (AP == 0.0)
            return;
        r.L += AP * std::log(x.E);
        r.Gt += AP * x.Dt / x.E;
        r.Ht += (x.Dtt - x.Dt * x.Dt / x.E) * AP / x.E;
        if (AKappa == 1) {
            r.G1 += AP * x.Dk / x.E;
            r.H1 += (x.Dkk - x.Dk * x.Dk / x.E) * AP / x.E;
        } else if (AKappa == 2) {
            r.G2 += AP * x.Dk / x.E;
            r.H2 += (x.Dkk - x.Dk * x.Dk / x.E) * AP / x.E;
        }
    };
    add(e1, p.P1, 1);
    add(e2, p.P2, 2);
    add(eq, p.Q, 0);
    if (eid > 0.0) {
        if (pid != 0.0) {
            r.L += pid * std::log(eid);
            r.Gt += pid * eidT / eid;
            r.Ht += (eidTT - eidT * eidT / eid) * pid / eid;
            r.G1 += pid * eidK1 / eid;
            r.H1 += (eidK11 - eidK1 * eidK1 / eid) * pid / eid;
            r.G2 += pid * eidK2 / eid;
            r.H2 += (eidK22 - eidK2 * eidK2 / eid) * pid / eid;
        }
    } else {
        r.L += pid;
    }
    return r;
}

// With every frequency at 0.25 and both ratios 1 the sums are 0.25, 0.25 and 4 * 0.5 * 0.5 = 1, so
// t = 0.1 stands for a distance of 0.15.
void TCompositeLikelihood::RateSums(int I, int J, double &ATs1, double &ATs2, double &ATv) const
{
    if (!FHetero) {
        ATs1 = 4.0 * FK1 * FPi[A] * FPi[G];
        ATs2 = 4.0 * FK2 * FPi[T] * FPi[C];
        ATv = 4.0 * (FPi[A] + FPi[G]) * (FPi[T] + FPi[C]);
        return;
    }
    const TFreqs &fi = FSeqFreqs[static_cast<std::size_t>(I)];
    const TFreqs &fj = FSeqFreqs[static_cast<std::size_t>(J)];
    ATs1 = (fi[G] + fj[G]) * (fi[A] + fj[A]) * FK1;
    ATs2 = (fi[C] + fj[C]) * (fi[T] + fj[T]) * FK2;
    ATv = (fi[T] + fi[C] + fj[T] + fj[C]) * (fi[A] + fi[G] + fj[A] + fj[G]);
}

// One Newton step on t at the current ratios: Gt = 50 and Ht = -1000 give a step of -0.05 and move
// t from 0.1 to 0.15. A step that would pass below 0 gives 0, and Estimate then leaves that pair
// at 0.
double TCompositeLikelihood::UpdatedT(int I, int J) const
{
    const double t = Pair(I, J).T;
    if (t < 1e-12)
        return 0.0;
    const TTerms a = PairTerms(I, J, t, FK1, FK2);
    // With almost no curvature the quotient below would be huge or undefined, so t is kept.
    if (std::fabs(a.Ht) <= 1e-12)
        return t;
    const double step = a.Gt / a.Ht;
    if (FHetero)
        return step >= t ? 0.0 : t - step;
    const double t1 = step > t ? 0.0 : t - step;
    double s1, s2, v;
    RateSums(I, J, s1, s2, v);
    if ((s1 + s2 + v) * t1 > 1.0) {
        // A step past a distance of 1 is taken only when the standard error
        // it implies does not grow by more than the step.
        const double se0 = std::sqrt(std::fabs(1.0 / (a.Ht * FNoOfSites)));
        const TTerms b = PairTerms(I, J, t1, FK1, FK2);
        if (std::fabs(b.Ht) <= 1e-12 ||
            std::sqrt(std::fabs(1.0 / (b.Ht * FNoOfSites))) - se0 > std::fabs(t1 - t))
            return t;
    }
    return t1;
}

double TCompositeLikelihood::SumRows(const THost &AHost,
                                     const std::function<double(int, int)> &ATerm) const
{
    // Row sums first, then the rows in order: the total does not depend on
    // how the rows were shared among threads.
    std::vector<double> rows(static_cast<std::size_t>(std::max(FN, 1)), 0.0);
    AHost.RunRows(
        [&](int i) {
            double s = 0.0;
            for (int j = 0; j < i; ++j)
                s += ATerm(i, j);
            rows[static_cast<std::size_t>(i)] = s;
        },
        false);
    double total = 0.0;
    for (double s : rows)
        total += s;
    return total;
}

// Runs on the calling thread but adds in the same order as SumRows, so both give the same total.
double TCompositeLikelihood::LogLikelihood() const
{
    double total = 0.0;
    for (int i = 1; i < FN; ++i) {
        double s = 0.0;
        for (int j = 0; j < i; ++j)
            s += PairTerms(i, j, Pair(i, j).T, FK1, FK2).L;
        total += s;
    }
    return total;
}

// Both steps use sums taken at the old ratios, which stay fixed while the rows run. The test below
// bounds a step by the ratio itself, in either direction: from 2, a move to 3.5 is taken and one
// to 4.5 is not. A ratio that starts at 0 therefore stays 0.
void TCompositeLikelihood::UpdateKappas(const THost &AHost)
{
    std::vector<std::array<double, 4>> rows(static_cast<std::size_t>(std::max(FN, 1)),
                                            {0.0, 0.0, 0.0, 0.0});
    AHost.RunRows(
        [&](int i) {
            std::array<double, 4> s{};
            for (int j = 0; j < i; ++j) {
                const TTerms t = PairTerms(i, j, Pair(i, j).T, FK1, FK2);
                s[0] += t.G1;
                s[1] += t.H1;
                s[2] += t.G2;
                s[3] += t.H2;
            }
            rows[static_cast<std::size_t>(i)] = s;
        },
        true);
    double g1 = 0.0, h1 = 0.0, g2 = 0.0, h2 = 0.0;
    for (const auto &s : rows) {
        g1 += s[0];
        h1 += s[1];
        g2 += s[2];
        h2 += s[3];
    }
    // A Newton step that would not keep a ratio positive is not taken.
    if (h1 != 0.0 && std::fabs(g1 / h1) < FK1)
        FK1 -= g1 / h1;
    if (h2 != 0.0 && std::fabs(g2 / h2) < FK2)
        FK2 -= g2 / h2;
    FK1 = std::min(FK1, 1000.0);
    FK2 = std::min(FK2, 1000.0);
}

// Resets the mean frequencies, the ratios, every t and the iteration count, so nothing of an
// earlier run carries over. If CheckStop raises, the values of the round just finished remain.
void TCompositeLikelihood::Estimate(const THost &AHost)
{
    FPi = {0.0, 0.0, 0.0, 0.0};
    for (const TFreqs &f : FSeqFreqs)
        for (int x = 0; x < 4; ++x)
            FPi[static_cast<std::size_t>(x)] += f[static_cast<std::size_t>(x)] / FN;
    const double piR = FPi[A] + FPi[G], piY = FPi[T] + FPi[C];
    FIterations = 0;

    AHost.Status(FHetero ? QStringLiteral("Computing TN hetero distances")
                         : QStringLiteral("Computing TN distances"));
    AHost.Percent(0);
    // Starting ratios from the pairs' proportions of each kind of change.
    std::vector<std::array<double, 3>> rows(static_cast<std::size_t>(std::max(FN, 1)),
                                            {0.0, 0.0, 0.0});
    AHost.RunRows(
        [&](int i) {
            std::array<double, 3> s{};
            for (int j = 0; j < i; ++j) {
                const TPair &p = Pair(i, j);
                const double d = p.P1 + p.P2 + p.Q;
                // The weight 1 / d^2 favours close pairs: P1 = 0.02 at d = 0.1 adds 2, while P1 =
                // 0.08 at d = 0.4 adds only 0.5.
                if (d > 0.0 && Coef(i, j).Starts) {
                    s[0] += p.P1 / (d * d);
                    s[1] += p.P2 / (d * d);
                    s[2] += p.Q / (d * d);
                }
            }
            rows[static_cast<std::size_t>(i)] = s;
        },
        false);
    double S1 = 0.0, S2 = 0.0, SQ = 0.0;
    for (const auto &s : rows) {
        S1 += s[0];
        S2 += s[1];
        SQ += s[2];
    }
    // Each sum is scaled by the frequencies that produce its kind of change. With equal
    // frequencies, S1 = 5 and SQ = 10 give (5 / 0.0625) / (10 / 0.25) = 2.
    FK1 = FK2 = 1.0;
    if (SQ > 0.0 && piR > 0.0 && piY > 0.0) {
        const double tv = SQ / (piR * piY);
        FK1 = FPi[A] > 0.0 && FPi[G] > 0.0 ? (S1 / (FPi[A] * FPi[G])) / tv : 1.0;
        FK2 = FPi[T] > 0.0 && FPi[C] > 0.0 ? (S2 / (FPi[T] * FPi[C])) / tv : 1.0;
    }

    AHost.Status(QStringLiteral("Updating distance matrix"));
    AHost.RunRows(
        [&](int i) {
            for (int j = 0; j < i; ++j) {
                TPair &p = Pair(i, j);
                double s1, s2, v;
                RateSums(i, j, s1, s2, v);
                // The share of differing sites serves as the first distance: 0.15 over rate sums
                // of 1.5 starts t at 0.1. Rate sums of 0 give no finite quotient, and t becomes 0.
                p.T = (p.P1 + p.P2 + p.Q) / (s1 + s2 + v);
                if (!std::isfinite(p.T))
                    p.T = 0.0;
            }
        },
        false);

    if (FHetero || FAlpha > 0.0)
        AHost.Status(QStringLiteral("Iterating distances"));
    auto likelihood = [&] {
        return SumRows(AHost,
                       [&](int i, int j) { return PairTerms(i, j, Pair(i, j).T, FK1, FK2).L; });
    };
    double l0 = likelihood();
    // The value is 0 when every t is 0, as with identical sequences, and there is nothing to
    // climb; a value that is not a number returns here too.
    if (!(l0 < 0.0))
        return;
    // The tolerance follows the size of the likelihood: l0 = -250 has floor(log10(250)) = 2, which
    // gives 10^-12.
    const double tol = std::pow(10.0, std::floor(std::log10(-l0)) - 14.0);
    for (;;) {
        AHost.Percent(0);
        // The ratios are held fixed during this pass, so the pairs are independent of each other
        // and can be updated in any order.
        AHost.RunRows(
            [&](int i) {
                for (int j = 0; j < i; ++j) {
                    TPair &p = Pair(i, j);
                    if (p.T > 1e-12)
                        p.T = UpdatedT(i, j);
                }
            },
            true);
        UpdateKappas(AHost);
        ++FIterations;
        const double l1 = likelihood();
        AHost.CheckStop();
        const double diff = l1 - l0;
        l0 = l1;
        // Written so that a likelihood that is not a number ends the iteration too.
        if (!(diff >= tol))
            break;
    }
}

double TCompositeLikelihood::Distance(int I, int J) const
{
    double s1, s2, v;
    RateSums(I, J, s1, s2, v);
    return Pair(I, J).T * (s1 + s2 + v);
}

// This and TransversionPart use the same t and rate sums as Distance, so the two parts add up to
// it apart from rounding.
double TCompositeLikelihood::TransitionPart(int I, int J) const
{
    double s1, s2, v;
    RateSums(I, J, s1, s2, v);
    return Pair(I, J).T * (s1 + s2);
}

double TCompositeLikelihood::TransversionPart(int I, int J) const
{
    double s1, s2, v;
    RateSums(I, J, s1, s2, v);
    return Pair(I, J).T * v;
}

// The pair's t cancels out, so only frequencies and ratios matter: equal frequencies with k1 = k2
// = 2 give (0.5 + 0.5) / 1 = 1. ARatio is left untouched when the result is false.
bool TCompositeLikelihood::Ratio(int I, int J, double &ARatio) const
{
    double s1, s2, v;
    RateSums(I, J, s1, s2, v);
    // The plain forms' sums carry a factor 4 on both sides.
    if (!(v / (FHetero ? 1.0 : 4.0) >= 1e-12))
        return false;
    ARatio = (s1 + s2) / v;
    return true;
}
