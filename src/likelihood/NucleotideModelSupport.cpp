/*
 * Numerical groundwork for the nucleotide models. Base composition and pair counts taken from the
 * sequences lead to starting values for the two transition rates, which Newton steps then improve,
 * either on a plain function or on the likelihood of a tree. The remaining routines give the TN93
 * transition probabilities in three forms: a filled matrix for one branch length, a sum of four
 * exponential terms, and an eigen decomposition. All three use the same scaling, which makes the
 * mean substitution rate 1, so they must be changed together.
 */
#include "likelihood/NucleotideModelSupport.h"

#include "foundation/ResidueCodes.h"
#include "likelihood/MLTree.h"
#include "likelihood/MatrixRoutines.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// These values index the frequency arrays and the 4 x 4 matrices below, so they must agree with
// the states NucleotideStateIndex returns.
enum : int
{
    A = 0,
    T = 1,
    C = 2,
    G = 3
};

} // namespace

// Sites count from 1 and index the weights directly, while the sequence characters are read at s -
// 1. Without weights each site counts once.
int NucleotideSiteWeight(const TSiteWeights *AWeights, int s)
{
    return AWeights ? (*AWeights)[s] : 1;
}

bool IsTransition(int i, int j)
{
    return (i == A && j == G) || (i == G && j == A) || (i == T && j == C) || (i == C && j == T);
}

void CountBaseFrequencies(const QStringList &ASeqs, const TSiteWeights *AWeights, double AFreq[4])
{
    // Weighted counts of the four bases, and of the ambiguity codes by the
    // set of bases each allows (bit k for state k).
    double definite[4] = {0.0, 0.0, 0.0, 0.0};
    std::array<double, 16> ambiguous{};
    bool anyAmbiguous = false;
    // The first sequence sets the length for all; the others must be at least as long.
    const int sites = ASeqs.isEmpty() ? 0 : static_cast<int>(ASeqs.first().size());
    for (int s = 1; s <= sites; ++s) {
        const int w = NucleotideSiteWeight(AWeights, s);
        if (w == 0)
            continue;
        for (const QString &seq : ASeqs) {
            const QChar c = seq[s - 1];
            const int state = NucleotideStateIndex(c);
            if (state >= 0) {
                definite[state] += w;
                continue;
            }
            // N, gaps and unknown characters say nothing of the composition.
            const std::uint8_t bits = NucleotideCharToBitCode(c);
            if (bits != NucBitMissing && bits != 15) {
                ambiguous[bits] += w;
                anyAmbiguous = true;
            }
        }
    }
    double total = 0.0;
    for (const double n : definite)
        total += n;
    for (const double n : ambiguous)
        total += n;
    // With definite bases only, these proportions are final; otherwise they are replaced after the
    // rounds below.
    for (int k = 0; k < 4; ++k)
        AFreq[k] = definite[k] / total;
    if (!anyAmbiguous)
        return;
    // An ambiguity code is one base of unknown identity: its weight is shared
    // among the bases it allows in proportion to their frequencies, repeated
    // until the shares settle (the most likely composition given the codes).
    // Left out, or split evenly, the codes would bias the composition.
    double p[4] = {0.25, 0.25, 0.25, 0.25};
    // Example: 3 A, 1 G and 4 R, total 8. The first round splits R evenly and gives A (3 + 2) / 8
    // = 0.625; the second gives A 4 * 0.625 = 2.5 of the R and so 0.6875; the rounds settle at
    // 0.75, the 3 to 1 ratio of the definite bases.
    for (int round = 0; round < 1000; ++round) {
        double next[4] = {definite[0], definite[1], definite[2], definite[3]};
        for (int bits = 1; bits < 16; ++bits) {
            if (ambiguous[bits] == 0.0)
                continue;
            double allowed = 0.0;
            for (int k = 0; k < 4; ++k)
                if (bits & (1 << k))
                    allowed += p[k];
            if (!(allowed > 0.0))
                continue;
            for (int k = 0; k < 4; ++k)
                if (bits & (1 << k))
                    next[k] += ambiguous[bits] * p[k] / allowed;
        }
        double change = 0.0;
        for (int k = 0; k < 4; ++k) {
            next[k] /= total;
            change = std::max(change, std::fabs(next[k] - p[k]));
            p[k] = next[k];
        }
        if (change < 1e-15)
            break;
    }
    for (int k = 0; k < 4; ++k)
        AFreq[k] = p[k];
}

// Pairs each sequence with its successor in AOrder, the last with the first: an order of three
// gives the pairs 0-1, 1-2 and 2-0. Rows hold the state of the first sequence and columns that of
// the second, so a matrix need not be symmetric. Sites where either state is not definite are left
// out.
std::vector<TDoubleMatrix> NeighbourPairCounts(const QStringList &ASeqs,
                                               const TSiteWeights *AWeights,
                                               const std::vector<int> &AOrder)
{
    const int n = static_cast<int>(AOrder.size());
    const int sites = ASeqs.isEmpty() ? 0 : static_cast<int>(ASeqs.first().size());
    std::vector<TDoubleMatrix> pairs(n);
    for (int o = 0; o < n; ++o) {
        CreateMatrix(pairs[o], 4);
        const QString &first = ASeqs[AOrder[o]];
        const QString &second = ASeqs[AOrder[(o + 1) % n]];
        for (int s = 1; s <= sites; ++s) {
            const int w = NucleotideSiteWeight(AWeights, s);
            if (w == 0)
                continue;
            const int x = NucleotideStateIndex(first[s - 1]);
            const int y = NucleotideStateIndex(second[s - 1]);
            if (x >= 0 && y >= 0)
                pairs[o][x][y] += w;
        }
    }
    return pairs;
}

TPairProportions PairProportions(const TDoubleMatrix &F)
{
    TPairProportions result;
    double q = 0.0;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            result.N += F[i][j];
            if (i != j && !IsTransition(i, j))
                q += F[i][j];
        }
    // Without a comparable site N stays 0 and nothing is divided; StartingRateSums skips such a
    // pair by testing N.
    if (result.N > 0.0) {
        result.P1 = (F[A][G] + F[G][A]) / result.N;
        result.P2 = (F[T][C] + F[C][T]) / result.N;
        result.Q = q / result.N;
    }
    return result;
}

// Inverts the TN93 formulas for each pair. 1 - c3 estimates the e of FillTN93Matrix, 1 - c1 its eR
// and 1 - c2 its eY, so a1 and a2 are the two kappas times the -log(1 - c3) summed in V, and K1 /
// V and K2 / V estimate the kappas. With equal frequencies, P1 = 0.1 and Q = 0.1, c1 is 0.5 and c3
// is 0.2; a1 is then about 1.163 against 0.223 in V, a kappa of about 5.2.
TStartingRateSums StartingRateSums(const std::vector<TDoubleMatrix> &APairs, const double AFreq[4],
                                   double AMinCount)
{
    const double fA = AFreq[A], fT = AFreq[T], fC = AFreq[C], fG = AFreq[G];
    const double fR = fA + fG;
    const double fY = fT + fC;
    TStartingRateSums sums;
    for (const TDoubleMatrix &F : APairs) {
        const TPairProportions p = PairProportions(F);
        if (p.N == 0.0 || p.N < AMinCount || !(fA * fG > 0.0) || !(fT * fC > 0.0))
            continue;
        const double c1 = fR / (fA * fG) * p.P1 / 2.0 + p.Q / (2.0 * fR);
        const double c2 = fY / (fT * fC) * p.P2 / 2.0 + p.Q / (2.0 * fY);
        const double c3 = p.Q / (2.0 * fR * fY);
        // A pair this divergent has no finite logarithm, so it is left out of all three sums.
        if (!(c1 < 1.0 && c2 < 1.0 && c3 < 1.0))
            continue;
        const double a1 = -(std::log(1.0 - c1) - fY * std::log(1.0 - c3)) / fR;
        const double a2 = -(std::log(1.0 - c2) - fR * std::log(1.0 - c3)) / fY;
        if (a1 > 0.0)
            sums.K1 += a1;
        if (a2 > 0.0)
            sums.K2 += a2;
        sums.V += -std::log(1.0 - c3);
    }
    return sums;
}

// One Newton step towards a maximum of ASum, with derivatives from central differences. On entry L
// must be ASum(x0) and x0 must be positive. The step stays between half and twice x0: from x0 = 4,
// s = 3 gives 2 and s = -5 gives 8. If the sum falls, x0 is returned and L is unchanged.
double StartingNewtonStep(double x0, double &L, const std::function<double(double)> &ASum)
{
    const double h = x0 / 1000.0;
    const double Lp = ASum(x0 + h);
    const double Lm = ASum(x0 - h);
    const double d1 = (Lp - Lm) / (2.0 * h);
    const double d2 = (Lp - 2.0 * L + Lm) / (h * h);
    double x = x0;
    if (std::fabs(d2) > 0.0) {
        const double s = d1 / d2;
        if (s > x0 / 2.0)
            x = x0 / 2.0;
        else if (s < -x0)
            x = 2.0 * x0;
        else
            x = x0 - s;
    }
    const double Lnew = ASum(x);
    if (Lnew < L)
        return x0;
    L = Lnew;
    return x;
}

// One Newton step on a parameter of the tree's model. On entry ATree.LogL must be the log
// likelihood at the current value, because L0 is taken from it and not recomputed. The parameter
// is changed in place for every trial, and the probability matrices are rebuilt each time before
// the likelihood is read.
void TreeNewtonStep(TMLTree &ATree, double &AParameter, double &h, int ACurvature)
{
    const auto set = [&](double AValue) {
        AParameter = AValue;
        ATree.ComputeProbMatrices();
    };
    const double L0 = ATree.LogL;
    const double x0 = AParameter;
    const double hUsed = h;
    const double kept = ACurvature >= 0 ? ATree.Model->KeptCurvature(ACurvature) : 0.0;
    set(x0 + h);
    const double Lp = ATree.ComputeLogLikelihood();
    double d1 = 0.0, d2 = kept;
    // A negative kept curvature supplies the second derivative, so the slope follows from the
    // upper point alone and the evaluation at x0 - h is saved.
    if (kept < 0.0) {
        d1 = SlopeFromCurvature(L0, Lp, h, kept);
    } else {
        set(x0 - h);
        const double Lm = ATree.ComputeLogLikelihood();
        d1 = (Lp - Lm) / (2.0 * h);
        d2 = (Lp - 2.0 * L0 + Lm) / (h * h);
    }
    double s = 0.0;
    if (d2 < 0.0) {
        s = d1 / d2;
        // A step of more than three standard errors is not trusted as far
        // as it goes, but its direction is: refusing it outright left a
        // parameter that started far from its optimum where it was.
        const double sigma = std::sqrt(-1.0 / d2);
        // With d2 = -4 sigma is 0.5, so s stays within -1.5 and 1.5.
        s = std::clamp(s, -3.0 * sigma, 3.0 * sigma);
    } else if (d1 > 0.0 || d1 < 0.0) {
        // Not near a maximum: climb the slope within the halving and doubling
        // limits below.
        s = d1 > 0.0 ? -x0 : x0;
    }
    // The step is subtracted, so a negative s raises the parameter. In the climbing case s = -x0
    // doubles it and s = x0 is cut to halving.
    double value = x0 - s;
    if (s > x0 / 2.0)
        value = x0 / 2.0;
    else if (s < -x0)
        value = 2.0 * x0;
    set(value);
    ATree.LogL = ATree.ComputeLogLikelihood();
    // NAN tells the model that this step reused a curvature and measured none. The call comes
    // before a worse value is undone, so it receives the trial value with its own likelihood.
    if (ACurvature >= 0)
        ATree.Model->NoteCurvature(ACurvature, kept < 0.0 ? NAN : d2, x0, hUsed, L0, Lp, value,
                                   ATree.LogL);
    // A step that lowers the likelihood is undone; matrices and LogL are recomputed, so the tree
    // again matches x0.
    if (L0 > ATree.LogL) {
        set(x0);
        ATree.LogL = ATree.ComputeLogLikelihood();
    } else if (std::fabs(s) > 0.0 && std::fabs(s) / 2.0 < h) {
        // The difference width only ever shrinks, to half the step: with h = 0.1 and s = 0.04 it
        // becomes 0.02.
        h = std::fabs(s) / 2.0;
    }
}

void FillTN93Matrix(TDoubleMatrix &P, const double AFreq[4], double AKappa1, double AKappa2,
                    double b, double AGamma)
{
    const double fA = AFreq[A], fT = AFreq[T], fC = AFreq[C], fG = AFreq[G];
    const double fR = fA + fG;
    const double fY = fT + fC;
    // Dividing by S makes b the expected number of substitutions per site. With equal frequencies
    // and both kappas 1, S is 1.5 and e is exp(-4b/3).
    const double S = 4.0 * (fR * fY + fT * fC * AKappa2 + fA * fG * AKappa1);
    const double scaled = 2.0 * b / S;
    const auto E = [&](double x) {
        // With a gamma shape the exponential is replaced by its mean over gamma-distributed rates
        // of mean 1.
        return AGamma > 0.0 ? std::exp(AGamma * std::log(AGamma / (AGamma + x * scaled)))
                            : std::exp(-x * scaled);
    };
    const double e = E(1.0);
    const double eR = E(fR * AKappa1 + fY);
    const double eY = E(fY * AKappa2 + fR);
    const double wR = (fY * e + fR - eR) / fR;
    const double wY = (fR * e + fY - eY) / fY;
    // Fills the transversion value everywhere off the diagonal; the four transition cells are
    // overwritten next, so this loop must come first.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            if (i != j)
                P[i][j] = AFreq[j] * (1.0 - e);
    P[A][G] = fG * wR;
    P[G][A] = fA * wR;
    P[T][C] = fC * wY;
    P[C][T] = fT * wY;
    for (int i = 0; i < 4; ++i) {
        double rest = 0.0;
        for (int j = 0; j < 4; ++j)
            if (j != i)
                rest += P[i][j];
        // Taking the diagonal as the remainder makes each row sum to 1.
        P[i][i] = 1.0 - rest;
    }
}

// Splits the matrix of FillTN93Matrix without gamma so that P(t) is the sum over m of
// exp(AValues[m] * t) * ATerms[m]. The terms do not depend on t and can serve every branch length.
bool TN93ProbabilityTerms(const double AFreq[4], double AKappa1, double AKappa2, double AValues[4],
                          double ATerms[4][4][4])
{
    const double fA = AFreq[A], fT = AFreq[T], fC = AFreq[C], fG = AFreq[G];
    const double fR = fA + fG;
    const double fY = fT + fC;
    const double S = 4.0 * (fR * fY + fT * fC * AKappa2 + fA * fG * AKappa1);
    // Written as negated comparisons so that NaN is refused too; fR and fY are divisors below.
    if (!(fR > 0.0) || !(fY > 0.0) || !(S > 0.0) || !std::isfinite(S))
        return false;
    // Terms: 0 constant, 1 e, 2 eR, 3 eY.
    AValues[0] = 0.0;
    AValues[1] = -2.0 / S;
    AValues[2] = -2.0 * (fR * AKappa1 + fY) / S;
    AValues[3] = -2.0 * (fY * AKappa2 + fR) / S;
    for (int m = 0; m < 4; ++m)
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                ATerms[m][i][j] = 0.0;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            if (i != j) {
                ATerms[0][i][j] = AFreq[j];
                ATerms[1][i][j] = -AFreq[j];
            }
    // Within purines and within pyrimidines: f_j w, w = (f_other e + f_own - e_own) / f_own.
    const auto within = [&](int i, int j, double AOwn, double AOther, int ATerm) {
        ATerms[0][i][j] = AFreq[j];
        ATerms[1][i][j] = AFreq[j] * AOther / AOwn;
        ATerms[ATerm][i][j] = -AFreq[j] / AOwn;
    };
    within(A, G, fR, fY, 2);
    within(G, A, fR, fY, 2);
    within(T, C, fY, fR, 3);
    within(C, T, fY, fR, 3);
    for (int i = 0; i < 4; ++i)
        for (int m = 0; m < 4; ++m) {
            double rest = 0.0;
            for (int j = 0; j < 4; ++j)
                if (j != i)
                    rest += ATerms[m][i][j];
            // At t = 0 the four terms must add up to the identity, so only the constant term
            // carries the 1.
            ATerms[m][i][i] = (m == 0 ? 1.0 : 0.0) - rest;
        }
    return true;
}

// Finds U, V and the eigenvalues with P(t) = U diag(exp(value * t)) V, both 4 x 4 by rows. On
// false the three outputs are untouched, since they are assigned only after the decomposition has
// succeeded.
bool TN93SpectralForm(const double AFreq[4], double AKappa1, double AKappa2,
                      std::vector<double> &AValues, std::vector<double> &AU,
                      std::vector<double> &AV)
{
    double total = 0.0;
    for (int i = 0; i < 4; ++i) {
        // A zero frequency would be a divisor when the eigenvectors are scaled back.
        if (!(AFreq[i] > 0.0))
            return false;
        total += AFreq[i];
    }
    if (std::fabs(total - 1.0) > 1e-12)
        return false;
    const double fR = AFreq[A] + AFreq[G];
    const double fY = AFreq[T] + AFreq[C];
    const double unit =
        2.0 / (4.0 * (fR * fY + AFreq[T] * AFreq[C] * AKappa2 + AFreq[A] * AFreq[G] * AKappa1));
    // Symmetrised rate matrix sqrt(f_i) Q_ij / sqrt(f_j) = r_ij sqrt(f_i f_j).
    TDoubleMatrix sym, vectors;
    CreateMatrix(sym, 4);
    CreateMatrix(vectors, 4);
    for (int i = 0; i < 4; ++i) {
        double row = 0.0;
        for (int j = 0; j < 4; ++j) {
            if (i == j)
                continue;
            const double r = (i == A && j == G) || (i == G && j == A) ? AKappa1
                             : IsTransition(i, j)                     ? AKappa2
                                                                      : 1.0;
            sym[i][j] = r * unit * std::sqrt(AFreq[i] * AFreq[j]);
            // The row sum uses the unsymmetrised rates, because the symmetrising leaves the
            // diagonal as it was.
            row += r * unit * AFreq[j];
        }
        sym[i][i] = -row;
    }
    std::vector<double> values;
    if (JacobiEigen(sym, 0, 3, 100, 1e-14, vectors, values) != MatrixStatusOk)
        return false;
    AValues.assign(values.begin(), values.begin() + 4);
    AU.assign(16, 0.0);
    AV.assign(16, 0.0);
    for (int i = 0; i < 4; ++i)
        for (int m = 0; m < 4; ++m) {
            // Undoes the symmetrising: U is divided and V multiplied by sqrt(f_i), so U V stays
            // the identity. For f_i = 0.25 the entries are doubled in U and halved in V.
            AU[i * 4 + m] = vectors[i][m] / std::sqrt(AFreq[i]);
            AV[m * 4 + i] = vectors[i][m] * std::sqrt(AFreq[i]);
        }
    return true;
}
