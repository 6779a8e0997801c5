/*
 * Turns the 4 by 4 table of site counts of one sequence pair into a distance and, where the
 * formula has one, its analytical variance. NucPairDistance picks the formula for the model. The
 * formulas first reduce the counts to proportions, either folded over both directions or kept
 * apart for the two sequences, then check their logarithm or power arguments before writing a
 * result. A formula that cannot be evaluated returns a failure value instead of raising, and
 * NucPairFailureCode and NucPairFailureMessage turn that value into a number and a text for the
 * user. No state is kept between calls.
 */
#include "distance/NucDistFormulas.h"

#include "distance/NucPairCounts.h"
#include "foundation/ErrorMessages.h"

#include <cmath>
#include <initializer_list>

namespace {

// Row and column indices into the count table N; they have to agree with the sequence coding. The
// purines A and G are the first and last index, so transitions are not neighbouring cells.
constexpr int A = 0, T = 1, C = 2, G = 3;

// The values of a whole distance, of its transitional and transversional
// parts and of their ratio; which one a pair yields is the component.
enum class TPart
{
    Whole,
    Ts,
    Tv,
    Ratio,
    Unknown
};

// A component without a part becomes Unknown rather than an error here. The formulas that take a
// part report it, while those without one, such as Jukes-Cantor or LogDet, never see the
// component.
TPart PartOf(TDistType AComponent)
{
    switch (AComponent) {
    case gdNone:
    case gdAll:
        return TPart::Whole;
    case gdNucTsOnly:
        return TPart::Ts;
    case gdNucTvOnly:
        return TPart::Tv;
    case gdNucRatioTsTv:
        return TPart::Ratio;
    default:
        return TPart::Unknown;
    }
}

// The list alternates a coefficient and its proportion and ends with the number of sites, so its
// length has to be odd. The coefficients are the partial derivatives of the distance by each
// proportion.
double Delta(std::initializer_list<double> AValues)
{
    return DeltaVarianceOf(AValues.begin(), static_cast<int>(AValues.size()));
}

// Proportions of the folded table.
struct TFolded
{
    double L;
    double P1, P2, P, Q; // purine and pyrimidine transitions, transitions, transversions
    double g[4];         // base frequencies over both sequences
};

// Adds each cell to its mirror image, so swapping the two sequences changes nothing. With L = 100,
// three A-G and two G-A sites give P1 = 0.05. L must not be zero, as every proportion is divided
// by it.
TFolded Fold(const TNucPairCounts &C0)
{
    TFolded f{};
    const auto &N = C0.N;
    f.L = C0.L;
    auto pair = [&](int x, int y) { return N[x][y] + N[y][x]; };
    f.P1 = pair(A, G) / f.L;
    f.P2 = pair(T, C) / f.L;
    f.P = f.P1 + f.P2;
    f.Q = (pair(A, T) + pair(A, C) + pair(G, T) + pair(G, C)) / f.L;
    for (int k = 0; k < 4; ++k) {
        // A site where both sequences show base k contributes it twice and a differing site once,
        // hence the division by 2L. With L = 100, 20 identical sites and 10 differing ones that
        // involve k give (40 + 10) / 200 = 0.25.
        double s = 2.0 * N[k][k];
        for (int i = 0; i < 4; ++i)
            if (i != k)
                s += pair(k, i);
        f.g[k] = s / (2.0 * f.L);
    }
    return f;
}

// Frequencies of the unfolded table, for the heterogeneous forms.
struct THetero
{
    double L;
    double P1, P2, P, Q;
    double g1[4], g2[4], gm[4];
    double gR1, gY1, gR2, gY2, gRm, gYm;
};

// Row sums give the base frequencies of the first sequence (g1) and column sums those of the
// second (g2). They stay separate because the heterogeneous forms multiply one by the other; gm
// holds their mean.
THetero Unfolded(const TNucPairCounts &C0)
{
    THetero h{};
    const auto &N = C0.N;
    h.L = C0.L;
    for (int k = 0; k < 4; ++k) {
        double row = 0.0, col = 0.0;
        for (int m = 0; m < 4; ++m) {
            row += N[k][m];
            col += N[m][k];
        }
        h.g1[k] = row / h.L;
        h.g2[k] = col / h.L;
        h.gm[k] = (h.g1[k] + h.g2[k]) / 2.0;
    }
    h.P1 = (N[A][G] + N[G][A]) / h.L;
    h.P2 = (N[T][C] + N[C][T]) / h.L;
    h.P = h.P1 + h.P2;
    h.Q = (N[A][T] + N[T][A] + N[A][C] + N[C][A] + N[G][T] + N[T][G] + N[G][C] + N[C][G]) / h.L;
    h.gR1 = h.g1[A] + h.g1[G];
    h.gY1 = h.g1[T] + h.g1[C];
    h.gR2 = h.g2[A] + h.g2[G];
    h.gY2 = h.g2[T] + h.g2[C];
    h.gRm = (h.gR1 + h.gR2) / 2.0;
    h.gYm = (h.gY1 + h.gY2) / 2.0;
    return h;
}

// Refers directly to the caller's variables, so an assignment to D or V is the output itself. Var
// says whether the caller wants the variance; a formula that has none leaves V as it was.
struct TResult
{
    double &D;
    double &V;
    bool Var;
};

TNucPairFailure PDistance(const TNucPairCounts &C0, TPart APart, bool ACountsOfDiffs, TResult R)
{
    const TFolded f = Fold(C0);
    const double L = f.L, P = f.P, Q = f.Q;
    double d = 0.0, v = 0.0;
    switch (APart) {
    case TPart::Whole:
        d = P + Q;
        v = (1.0 - P - Q) * (P + Q) / L;
        break;
    case TPart::Ts:
        d = P;
        v = P * (1.0 - P) / L;
        break;
    case TPart::Tv:
        d = Q;
        v = Q * (1.0 - Q) / L;
        break;
    case TPart::Ratio:
        if (Q <= 0.0)
            return TNucPairFailure::RatioNoTransversions;
        d = P / Q;
        // The coefficients are the derivatives of P / Q by P and by Q, that is 1 / Q and -P / Q^2.
        v = Delta({1.0 / Q, P, -P / (Q * Q), Q, L});
        break;
    case TPart::Unknown:
        return TNucPairFailure::UnknownComponent;
    }
    // Going from proportions to counts multiplies the distance by L and so its variance by L
    // squared: 0.15 becomes 30 and 0.0006375 becomes 25.5 for L = 200. The ratio does not depend
    // on L and stays as it is.
    if (ACountsOfDiffs && APart != TPart::Ratio) {
        d *= L;
        v *= L * L;
    }
    R.D = d;
    if (R.Var)
        R.V = v;
    return TNucPairFailure::None;
}

TNucPairFailure JukesCantor(const TNucPairCounts &C0, const TNucFormulaOptions &O, TResult R)
{
    const double L = C0.L;
    const double p = C0.Nd / L;
    // The argument w reaches zero at p = 0.75, where the logarithm has no value; at this limit w
    // is still about 0.013. A NaN p passes the comparison and is caught by the finiteness test in
    // NucPairDistance.
    if (p > 0.74)
        return TNucPairFailure::JukesCantor;
    const double w = 1.0 - 4.0 * p / 3.0;
    if (O.IsGamma) {
        // The power form replaces the logarithm when rates vary between sites, and needs InvAlpha
        // to be 1 / Alpha. For p = 0.3, w is 0.6: the gamma form with Alpha = 1 gives 0.75 * (1 /
        // 0.6 - 1) = 0.5, the logarithmic one about 0.383.
        R.D = 0.75 * O.Alpha * (std::pow(w, -O.InvAlpha) - 1.0);
        if (R.Var)
            R.V = p * (1.0 - p) * std::pow(w, -2.0 * (O.InvAlpha + 1.0)) / L;
    } else {
        R.D = -0.75 * std::log(w);
        if (R.Var)
            R.V = p * (1.0 - p) / (w * w * L);
    }
    return TNucPairFailure::None;
}

// The transitional and transversional parts add up to the whole. With P = Q = 0.1, w1 = 0.7 and w2
// = 0.8, so the whole is about 0.2341, made of 0.1226 transitional and 0.1116 transversional, and
// the ratio is about 1.098.
TNucPairFailure Kimura2Parameter(const TNucPairCounts &C0, const TNucFormulaOptions &O, TPart APart,
                                 TResult R)
{
    if (APart == TPart::Unknown)
        return TNucPairFailure::UnknownComponent;
    const TFolded f = Fold(C0);
    const double L = f.L, P = f.P, Q = f.Q;
    const double w1 = 1.0 - 2.0 * P - Q;
    const double w2 = 1.0 - 2.0 * Q;
    // Both arguments have to stay clearly positive before any logarithm or negative power is
    // taken; pairs near saturation are refused rather than given huge values.
    if (w1 < 0.01 || w2 < 0.01)
        return TNucPairFailure::Kimura;
    // Without transversions w2 is 1, so the logarithm or power term that the ratio divides by
    // would be zero.
    if (APart == TPart::Ratio && Q <= 0.0)
        return TNucPairFailure::RatioNoTransversions;
    double d = 0.0, v = 0.0;
    if (!O.IsGamma) {
        const double c1 = 1.0 / w1, c2 = 1.0 / w2;
        const double l1 = std::log(w1), l2 = std::log(w2);
        switch (APart) {
        case TPart::Whole:
            d = -0.5 * l1 - 0.25 * l2;
            // c1 is the derivative of the distance by P and the mean of c1 and c2 the one by Q.
            // The cases below follow the same pattern for their own part.
            v = Delta({c1, P, (c1 + c2) / 2.0, Q, L});
            break;
        case TPart::Ts:
            d = -0.5 * l1 + 0.25 * l2;
            v = Delta({c1, P, (c1 - c2) / 2.0, Q, L});
            break;
        case TPart::Tv:
            d = -0.5 * l2;
            v = Q * (1.0 - Q) / (w2 * w2 * L);
            break;
        default:
            // The ratio of the two parts above with the common factor cancelled: (-l1 / 2 + l2 /
            // 4) / (-l2 / 2) = l1 / l2 - 0.5.
            d = l1 / l2 - 0.5;
            v = Delta({-2.0 / (w1 * l2), P, 2.0 * l1 / (w2 * l2 * l2) - 1.0 / (w1 * l2), Q, L});
            break;
        }
    } else {
        const double a = O.Alpha, ia = O.InvAlpha;
        const double w1g = std::pow(w1, -ia);
        const double w2g = std::pow(w2, -ia);
        // A very small Alpha makes the exponent so large that the power overflows although w1 and
        // w2 passed their limits: 0.01 to the power -200 is beyond a double. This gets its own
        // failure, whose message points to the options.
        if (!std::isfinite(w1g) || !std::isfinite(w2g))
            return TNucPairFailure::KimuraGamma;
        // One power lower than w1g and w2g, because these are the derivative factors. They take
        // the place of 1 / w1 and 1 / w2 in the variances of the logarithmic form.
        const double c1 = std::pow(w1, -ia - 1.0), c2 = std::pow(w2, -ia - 1.0);
        switch (APart) {
        case TPart::Whole:
            // The constant 1.5 is the value of w1g + 0.5 * w2g for an identical pair, so that such
            // a pair gets distance 0. The constants of the other parts do the same.
            d = (a / 2.0) * (w1g + 0.5 * w2g - 1.5);
            v = Delta({c1, P, (c1 + c2) / 2.0, Q, L});
            break;
        case TPart::Ts:
            d = (a / 2.0) * (w1g - 0.5 * w2g - 0.5);
            v = Delta({c1, P, (c1 - c2) / 2.0, Q, L});
            break;
        case TPart::Tv:
            d = (a / 2.0) * (w2g - 1.0);
            v = c2 * c2 * Q * (1.0 - Q) / L;
            break;
        default: {
            const double e = w2g - 1.0;
            d = (w1g - 1.0) / e - 0.5;
            v = Delta({2.0 * c1 / (a * e), P,
                       ((c1 - c2) * e - (2.0 * w1g - w2g - 1.0) * c2) / (a * e * e), Q, L});
            break;
        }
        }
    }
    R.D = d;
    if (R.Var)
        R.V = v;
    return TNucPairFailure::None;
}

TNucPairFailure TajimaNei(const TNucPairCounts &C0, const TNucFormulaOptions &O, TResult R)
{
    const double L = C0.L;
    // An identical pair gets 0 before b is worked out. Otherwise a pair made of a single base
    // would have b = 0 and fail below. V is set here even if no variance was asked for.
    if (C0.Nd == 0.0) {
        R.D = 0.0;
        R.V = 0.0;
        return TNucPairFailure::None;
    }
    const double p = C0.Nd / L;
    // The heterogeneous form scales p by the chance that two bases drawn from the two separate
    // compositions differ (b1), but multiplies the result by b from the mean composition. It
    // writes no variance.
    if (O.IsHetero) {
        const THetero h = Unfolded(C0);
        double b1 = 1.0, b = 1.0;
        for (int k = 0; k < 4; ++k) {
            b1 -= h.g1[k] * h.g2[k];
            b -= h.gm[k] * h.gm[k];
        }
        // Negating the comparison makes a NaN fail as well. The second test keeps w at 0.01 or
        // more, up to rounding.
        if (!(b1 > 0.0) || p / b1 > 0.99)
            return TNucPairFailure::TajimaNei;
        const double w = 1.0 - p / b1;
        R.D = O.IsGamma ? b * O.Alpha * (std::pow(w, -O.InvAlpha) - 1.0) : -b * std::log(w);
        return TNucPairFailure::None;
    }
    const TFolded f = Fold(C0);
    double sumSq = 0.0;
    for (double g : f.g)
        sumSq += g * g;
    double b;
    if (O.IsGamma) {
        b = 1.0 - sumSq;
    } else {
        double h = 0.0;
        // Each term of h is divided by a product of two frequencies, so a base absent from the
        // pair would mean dividing by zero.
        if (f.g[0] > 0.0 && f.g[1] > 0.0 && f.g[2] > 0.0 && f.g[3] > 0.0) {
            for (int k = 0; k < 4; ++k)
                for (int l = k + 1; l < 4; ++l) {
                    const double x = (C0.N[k][l] + C0.N[l][k]) / L;
                    h += x * x / (2.0 * f.g[k] * f.g[l]);
                }
        }
        b = (1.0 - sumSq) / 2.0;
        // With all frequencies 0.25, p = 0.3 and the differences spread evenly, each of the six
        // base pairs has x = 0.05. Then h = 6 * 0.0025 / 0.125 = 0.12 and b = 0.375 + 0.09 / 0.24
        // = 0.75, the constant of Jukes-Cantor.
        if (h > 0.0)
            b += p * p / (2.0 * h);
    }
    if (!(b > 0.0) || p / b > 0.99)
        return TNucPairFailure::TajimaNei;
    const double w = 1.0 - p / b;
    if (O.IsGamma) {
        R.D = b * O.Alpha * (std::pow(w, -O.InvAlpha) - 1.0);
        if (R.Var)
            R.V = p * (1.0 - p) * std::pow(w, -2.0 * (O.InvAlpha + 1.0)) / L;
    } else {
        R.D = -b * std::log(w);
        if (R.Var)
            R.V = p * (1.0 - p) / (w * w * L);
    }
    return TNucPairFailure::None;
}

// Corrects the transition term for G+C content through h. At a G+C content of 0.5, h is 0.5 and
// both w1 and the distance become those of Kimura2Parameter.
TNucPairFailure Tamura3Parameter(const TNucPairCounts &C0, const TNucFormulaOptions &O, TPart APart,
                                 TResult R)
{
    if (APart == TPart::Unknown)
        return TNucPairFailure::UnknownComponent;
    double h, w1, P, Q;
    const double L = C0.L;
    if (O.IsHetero) {
        const THetero u = Unfolded(C0);
        const double t1 = u.g1[G] + u.g1[C], t2 = u.g2[G] + u.g2[C];
        // Equals 2m(1 - m) for the mean G+C content m of the two sequences: 0.4 and 0.6 give 1.0 *
        // 0.5 = 0.5.
        h = (t1 + t2) * (1.0 - (t1 + t2) / 2.0);
        if (h <= 0.0)
            return TNucPairFailure::TamuraGCContent;
        P = u.P;
        Q = u.Q;
        // The divisor is zero only if both sequences have no G+C or nothing else, and the test of
        // h above has already refused those pairs. With equal contents it is the same as h.
        w1 = 1.0 - P / (t1 * (1.0 - t2) + t2 * (1.0 - t1)) - Q;
    } else {
        const TFolded f = Fold(C0);
        const double theta = f.g[G] + f.g[C];
        h = 2.0 * theta * (1.0 - theta);
        if (h <= 0.0)
            return TNucPairFailure::TamuraGCContent;
        P = f.P;
        Q = f.Q;
        w1 = 1.0 - P / h - Q;
    }
    const double w2 = 1.0 - 2.0 * Q;
    // Written as negations so that a NaN argument fails here too.
    if (!(w1 >= 0.01) || !(w2 >= 0.01))
        return TNucPairFailure::Tamura;
    if (APart == TPart::Ratio && Q <= 0.0)
        return TNucPairFailure::RatioNoTransversions;
    // The variances below hold for a shared composition only, so in the heterogeneous case v is
    // still computed but never handed over.
    const bool var = R.Var && !O.IsHetero;
    double d = 0.0, v = 0.0;
    if (!O.IsGamma) {
        const double l1 = std::log(w1), l2 = std::log(w2);
        const double c1 = 1.0 / w1, c2 = 1.0 / w2;
        switch (APart) {
        case TPart::Whole:
            d = -h * l1 - 0.5 * (1.0 - h) * l2;
            // P enters w1 divided by h and the logarithm is multiplied by h, so h cancels in the
            // derivative by P and leaves c1. The derivative by Q keeps it as h * c1 + (1 - h) *
            // c2.
            v = Delta({c1, P, h * (c1 - c2) + c2, Q, L});
            break;
        case TPart::Ts:
            d = -h * l1 + 0.5 * h * l2;
            v = Delta({c1, P, h * (c1 - c2), Q, L});
            break;
        case TPart::Tv:
            d = -0.5 * l2;
            v = c2 * c2 * Q * (1.0 - Q) / L;
            break;
        default:
            d = 2.0 * h * l1 / l2 - h;
            v = Delta(
                {-2.0 / (w1 * l2), P, h * (4.0 * l1 / (w2 * l2 * l2) - 2.0 / (w1 * l2)), Q, L});
            break;
        }
    } else {
        const double a = O.Alpha, ia = O.InvAlpha;
        const double w1g = std::pow(w1, -ia), w2g = std::pow(w2, -ia);
        const double c1 = std::pow(w1, -ia - 1.0), c2 = std::pow(w2, -ia - 1.0);
        switch (APart) {
        case TPart::Whole:
            // The subtracted h + 1 is the sum of the weights 2h and 1 - h, which brings an
            // identical pair to 0.
            d = (a / 2.0) * (2.0 * h * w1g + (1.0 - h) * w2g - h - 1.0);
            v = Delta({c1, P, h * (c1 - c2) + c2, Q, L});
            break;
        case TPart::Ts:
            d = (a / 2.0) * (2.0 * h * w1g - h * w2g - h);
            v = Delta({c1, P, h * (c1 - c2), Q, L});
            break;
        case TPart::Tv:
            d = (a / 2.0) * (w2g - 1.0);
            v = c2 * c2 * Q * (1.0 - Q) / L;
            break;
        default: {
            const double e = w2g - 1.0;
            d = h * (2.0 * w1g - w2g - 1.0) / e;
            v = Delta({2.0 * c1 / (a * e), P,
                       2.0 * h * ((c1 - c2) * e - (2.0 * w1g - w2g - 1.0) * c2) / (a * e * e), Q,
                       L});
            break;
        }
        }
    }
    R.D = d;
    if (var)
        R.V = v;
    return TNucPairFailure::None;
}

// Treats purine transitions, pyrimidine transitions and transversions separately, with w1, w2 and
// w3 as their arguments. With equal base frequencies, P1 = P2 = 0.05 and Q = 0.1, they are 0.7,
// 0.7 and 0.8 and the distance is about 0.2341, as in Kimura2Parameter for P = Q = 0.1.
TNucPairFailure TamuraNei(const TNucPairCounts &C0, const TNucFormulaOptions &O, TPart APart,
                          TResult R)
{
    if (APart == TPart::Unknown)
        return TNucPairFailure::UnknownComponent;
    const double L = C0.L;
    double gA, gG, gT, gC, gR, gY, P1, P2, Q, w1, w2, w3;
    if (O.IsHetero) {
        const THetero u = Unfolded(C0);
        if (u.gR1 < 0.0 || u.gY1 < 0.0 || u.gR2 < 0.0 || u.gY2 < 0.0)
            return TNucPairFailure::TamuraNei;
        gA = u.gm[A];
        gG = u.gm[G];
        gT = u.gm[T];
        gC = u.gm[C];
        gR = u.gRm;
        gY = u.gYm;
        P1 = u.P1;
        P2 = u.P2;
        Q = u.Q;
        // The products pair the frequencies of one sequence with those of the other. When both
        // compositions agree, the three arguments reduce to the ones of the shared form below.
        w1 = 1.0 - gR * P1 / (u.g1[A] * u.g2[G] + u.g1[G] * u.g2[A]) - Q / (2.0 * gR);
        w2 = 1.0 - gY * P2 / (u.g1[T] * u.g2[C] + u.g1[C] * u.g2[T]) - Q / (2.0 * gY);
        w3 = 1.0 - Q / (u.gR1 * u.gY2 + u.gR2 * u.gY1);
    } else {
        const TFolded f = Fold(C0);
        gA = f.g[A];
        gG = f.g[G];
        gT = f.g[T];
        gC = f.g[C];
        gR = gA + gG;
        gY = gT + gC;
        P1 = f.P1;
        P2 = f.P2;
        Q = f.Q;
        // If one base is missing from both sequences, its transitions are zero too and the
        // quotient is 0 / 0. The resulting NaN makes the pair fail in the test below, even when
        // its sequences are identical.
        w1 = 1.0 - P1 / (2.0 * gA * gG / gR) - Q / (2.0 * gR);
        w2 = 1.0 - P2 / (2.0 * gT * gC / gY) - Q / (2.0 * gY);
        w3 = 1.0 - Q / (2.0 * gR * gY);
    }
    if (gR < 0.0 || gY < 0.0)
        return TNucPairFailure::TamuraNei;
    // The weights of the three logarithms. With all frequencies 0.25 each of them is 0.25, adding
    // up to the 0.75 of Jukes-Cantor.
    const double k1 = 2.0 * gA * gG / gR;
    const double k2 = 2.0 * gT * gC / gY;
    const double k3 = 2.0 * (gR * gY - gA * gG * gY / gR - gT * gC * gR / gY);
    // Written so that a NaN (no purines or no pyrimidines) fails too.
    if (!(k1 >= 0.0) || !(k2 >= 0.0) || !(w1 >= 0.01) || !(w2 >= 0.01) || !(w3 >= 0.01))
        return TNucPairFailure::TamuraNei;
    const double GRY = 2.0 * gR * gY;
    double d = 0.0, s = 0.0, v = 0.0;
    if (!O.IsGamma) {
        const double l1 = std::log(w1), l2 = std::log(w2), l3 = std::log(w3);
        // GRY is the share of k3 that belongs to transversions. Taking it out of s and giving it
        // to v makes s + v the whole distance.
        s = -k1 * l1 - k2 * l2 - (k3 - GRY) * l3;
        v = -GRY * l3;
        switch (APart) {
        case TPart::Whole:
            d = -k1 * l1 - k2 * l2 - k3 * l3;
            break;
        case TPart::Ts:
            d = s;
            break;
        case TPart::Tv:
            d = v;
            break;
        default:
            // With a shared composition, negative parts count as zero and a pair without
            // transitional distance has ratio 0, even if it has no transversions either. Only a
            // positive s over a zero v fails.
            if (!O.IsHetero) {
                s = s < 0.0 ? 0.0 : s;
                v = v < 0.0 ? 0.0 : v;
                if (s != 0.0 && !(v > 0.0))
                    return TNucPairFailure::RatioNoTransversions;
                d = s == 0.0 ? 0.0 : s / v;
            } else {
                // The heterogeneous ratio clamps neither part, so it can be negative, and a zero v
                // fails whatever s is.
                if (!(v != 0.0))
                    return TNucPairFailure::RatioNoTransversions;
                d = s / v;
            }
            break;
        }
    } else {
        const double a = O.Alpha, ia = O.InvAlpha;
        const double w1g = std::pow(w1, -ia), w2g = std::pow(w2, -ia), w3g = std::pow(w3, -ia);
        // Equals k1 + k2 + k3 as long as the frequencies add up to 1, so the gamma distance is 0
        // when all three arguments are 1.
        const double D0 = 2.0 * (gA * gG + gT * gC + gR * gY);
        s = a * (k1 * w1g + k2 * w2g + (k3 - GRY) * w3g - (D0 - GRY));
        v = a * GRY * (w3g - 1.0);
        switch (APart) {
        case TPart::Whole:
            d = a * (k1 * w1g + k2 * w2g + k3 * w3g - D0);
            break;
        case TPart::Ts:
            d = s;
            break;
        case TPart::Tv:
            d = v;
            break;
        default:
            if (!(v != 0.0))
                return TNucPairFailure::RatioNoTransversions;
            d = s / v;
            break;
        }
    }
    // Only the form with a shared composition has a variance; otherwise V keeps its value.
    if (R.Var && !O.IsHetero) {
        double c1, c2, c3;
        if (O.IsGamma) {
            c1 = std::pow(w1, -O.InvAlpha - 1.0);
            c2 = std::pow(w2, -O.InvAlpha - 1.0);
            c3 = std::pow(w3, -O.InvAlpha - 1.0);
        } else {
            c1 = 1.0 / w1;
            c2 = 1.0 / w2;
            c3 = 1.0 / w3;
        }
        // The derivative of the whole distance by Q, which occurs in all three arguments. The
        // transversional part contributes c3 to it, so the transitional part is left with cQ - c3.
        const double cQ = k1 * c1 / (2.0 * gR) + k2 * c2 / (2.0 * gY) + k3 * c3 / (2.0 * gR * gY);
        double var = 0.0;
        switch (APart) {
        case TPart::Whole:
            var = Delta({c1, P1, c2, P2, cQ, Q, L});
            break;
        case TPart::Ts:
            var = Delta({c1, P1, c2, P2, cQ - c3, Q, L});
            break;
        case TPart::Tv:
            var = c3 * c3 * Q * (1.0 - Q) / L;
            break;
        default:
            // Quotient rule for s / v: P1 and P2 act on s alone, while Q changes both, hence the
            // additional s * c3 / v. It uses s and v as the ratio case above left them.
            var = Delta({c1 / v, P1, c2 / v, P2, (cQ - c3 - s * c3 / v) / v, Q, L});
            break;
        }
        R.V = var;
    }
    R.D = d;
    return TNucPairFailure::None;
}

// Compares the determinant of the joint base frequencies with that of the products of the two
// compositions. An identical pair with equal base frequencies has detF = 1/256 and detPi =
// 1/65536, so half the logarithm of detPi cancels that of detF and the distance is 0. No variance
// is written.
TNucPairFailure LogDet(const TNucPairCounts &C0, TResult R)
{
    double F[4][4];
    double pi1[4] = {}, pi2[4] = {};
    for (int x = 0; x < 4; ++x)
        for (int y = 0; y < 4; ++y) {
            F[x][y] = C0.N[x][y] / C0.L;
            pi1[x] += F[x][y];
            pi2[y] += F[x][y];
        }
    double Pi[4][4] = {};
    double sumSq = 0.0;
    for (int x = 0; x < 4; ++x) {
        Pi[x][x] = pi1[x] * pi2[x];
        const double m = (pi1[x] + pi2[x]) / 2.0;
        sumSq += m * m;
    }
    const double detF = Determinant4x4(F);
    const double detPi = Determinant4x4(Pi);
    // Refuses zero, negative and NaN determinants before the logarithms. A base missing from
    // either sequence leaves a zero row in Pi, whose determinant is then 0.
    if (!(detF >= 1e-15) || !(detPi >= 1e-15))
        return TNucPairFailure::LogDet;
    R.D = (0.5 * std::log(detPi) - std::log(detF)) * (1.0 - sumSq) / 3.0;
    return TNucPairFailure::None;
}

// Codes A and T stand for the two states. With L = 100, 40 A-A, 50 T-T and 10 differing sites, the
// whole distance is 10 / 100 = 0.1, the expression distance 10 / 50 = 0.2 as it drops the T-T
// sites, and the default case their mean, 0.15.
TNucPairFailure TwoState(const TNucPairCounts &C0, TDistType AModel, TResult R)
{
    const auto &N = C0.N;
    const double a = N[A][T] + N[T][A];
    const double whole = N[A][A] + N[T][T] + a;
    const double shown = C0.L - N[T][T];
    // Sites coded C or G count in L only; a pair without either state has no value.
    const bool wholeOk = whole > 0.0;
    // If every site is T-T, nothing remains to divide by, yet the pair is identical and not
    // incalculable; expression() then returns 0 instead of 0 / 0.
    const bool exprOk = N[T][T] == C0.L || shown > 0.0;
    auto expression = [&] { return N[T][T] == C0.L ? 0.0 : a / shown; };
    switch (AModel) {
    case gdEmbryoWhole:
        if (!wholeOk)
            return TNucPairFailure::TwoStateNoSites;
        R.D = a / whole;
        break;
    case gdEmbryoExpression:
        if (!exprOk)
            return TNucPairFailure::TwoStateNoSites;
        R.D = expression();
        break;
    default:
        if (!wholeOk || !exprOk)
            return TNucPairFailure::TwoStateNoSites;
        R.D = (a / whole + expression()) / 2.0;
        break;
    }
    return TNucPairFailure::None;
}

} // namespace

// The models listed are those NucPairDistance has a formula for. The two lists have to change
// together, since NucPairDistance answers any other model with UnknownModel.
bool IsCountOnlyNucModel(TDistType AModel)
{
    switch (AModel) {
    case gdNoOfDiff:
    case gdPropDist:
    case gdJukesCantor:
    case gdKimura2para:
    case gdTajimaNei:
    case gdTamura:
    case gdTamuraNei:
    case gdLogDet:
    case gdEmbryoWhole:
    case gdEmbryoExpression:
    case gdEmbryoWtd:
        return true;
    default:
        return false;
    }
}

// D and V are meaningful only when None is returned. V is written only by formulas that have a
// variance and, apart from an identical Tajima-Nei pair, only when AnalyticalVar is set.
TNucPairFailure NucPairDistance(const TNucPairCounts &ACounts, const TNucFormulaOptions &AOptions,
                                double &D, double &V)
{
    const TResult r{D, V, AOptions.AnalyticalVar};
    const TPart part = PartOf(AOptions.Component);
    TNucPairFailure failure = TNucPairFailure::None;
    switch (AOptions.Model) {
    case gdNoOfDiff:
        failure = PDistance(ACounts, part, true, r);
        break;
    case gdPropDist:
        failure = PDistance(ACounts, part, false, r);
        break;
    case gdJukesCantor:
        failure = JukesCantor(ACounts, AOptions, r);
        break;
    case gdKimura2para:
        failure = Kimura2Parameter(ACounts, AOptions, part, r);
        break;
    case gdTajimaNei:
        failure = TajimaNei(ACounts, AOptions, r);
        break;
    case gdTamura:
        failure = Tamura3Parameter(ACounts, AOptions, part, r);
        break;
    case gdTamuraNei:
        failure = TamuraNei(ACounts, AOptions, part, r);
        break;
    case gdLogDet:
        failure = LogDet(ACounts, r);
        break;
    case gdEmbryoWhole:
    case gdEmbryoExpression:
    case gdEmbryoWtd:
        failure = TwoState(ACounts, AOptions.Model, r);
        break;
    default:
        return TNucPairFailure::UnknownModel;
    }
    // Last check for values that passed the limits of a formula, such as a NaN for which every
    // plain comparison is false. It reports the failure that belongs to the model; V is not
    // checked.
    if (failure == TNucPairFailure::None && !std::isfinite(D)) {
        switch (AOptions.Model) {
        case gdJukesCantor:
            return TNucPairFailure::JukesCantor;
        case gdKimura2para:
            return AOptions.IsGamma ? TNucPairFailure::KimuraGamma : TNucPairFailure::Kimura;
        case gdTajimaNei:
            return TNucPairFailure::TajimaNei;
        case gdTamura:
            return TNucPairFailure::Tamura;
        case gdTamuraNei:
            return TNucPairFailure::TamuraNei;
        case gdLogDet:
            return TNucPairFailure::LogDet;
        default:
            return TNucPairFailure::RatioNoTransversions;
        }
    }
    return failure;
}

// Factorises a copy into a lower triangle with unit diagonal and an upper one, column by column
// with row exchanges, so the determinant is the product of the diagonal. The argument stays
// unchanged.
double Determinant4x4(const double AMatrix[4][4])
{
    constexpr int n = 4;
    constexpr double tiny = 1e-15;
    double a[n][n];
    double scale[n];
    for (int i = 0; i < n; ++i) {
        double big = 0.0;
        for (int j = 0; j < n; ++j) {
            a[i][j] = AMatrix[i][j];
            big = std::max(big, std::fabs(a[i][j]));
        }
        // A row of practically zero entries makes the determinant 0 and would also spoil the
        // reciprocal below.
        if (big < tiny)
            return 0.0;
        scale[i] = 1.0 / big;
    }
    double sign = 1.0;
    for (int k = 0; k < n; ++k) {
        // Entries above the diagonal come first, because the sums for the rest of column k read
        // them.
        for (int l = 0; l < k; ++l) {
            double sum = a[l][k];
            for (int m = 0; m < l; ++m)
                sum -= a[l][m] * a[m][k];
            a[l][k] = sum;
        }
        double big = 0.0;
        int pivot = k;
        for (int l = k; l < n; ++l) {
            double sum = a[l][k];
            for (int m = 0; m < k; ++m)
                sum -= a[l][m] * a[m][k];
            a[l][k] = sum;
            const double weight = scale[l] * std::fabs(sum);
            // Candidates are weighed relative to the largest entry of their row, so a row of large
            // numbers is not preferred for its size alone. On a tie the later row wins.
            if (weight >= big) {
                big = weight;
                pivot = l;
            }
        }
        if (pivot != k) {
            for (int m = 0; m < n; ++m)
                std::swap(a[pivot][m], a[k][m]);
            sign = -sign;
            // Row k is finished after this step, so only the scale of the row moved down to the
            // pivot's place has to be kept.
            scale[pivot] = scale[k];
        }
        // Avoids dividing by zero for a singular matrix, whose determinant therefore comes out
        // tiny rather than exactly 0. Callers have to compare with a threshold, as LogDet does.
        if (a[k][k] == 0.0)
            a[k][k] = tiny;
        for (int l = k + 1; l < n; ++l)
            a[l][k] /= a[k][k];
    }
    // Each row exchange reverses the sign of the determinant, which the sign gathered above makes
    // up for.
    double det = sign;
    for (int i = 0; i < n; ++i)
        det *= a[i][i];
    return det;
}

// Computes (sum of a^2 x - (sum of a x)^2) / L from pairs of coefficient a and proportion x
// followed by L. The values {1, 0.15, 200} give (0.15 - 0.0225) / 200 = 0.0006375, the binomial
// variance.
double DeltaVarianceOf(const double *AValues, int ACount)
{
    // An even count means that a coefficient lacks its proportion or that L is missing.
    if (ACount < 1 || ACount % 2 == 0)
        RaiseErrorMessage(ErrorCodeUnexpected, QStringLiteral("Delta function failed."), true);
    const int k = (ACount - 1) / 2;
    double sumSq = 0.0, sum = 0.0;
    for (int m = 0; m < k; ++m) {
        const double a = AValues[2 * m], x = AValues[2 * m + 1];
        sumSq += a * a * x;
        sum += a * x;
    }
    return (sumSq - sum * sum) / AValues[ACount - 1];
}

// Several failures share a code, such as the two of Kimura and the two of Tamura, so the code
// alone cannot tell them apart; the message can. Failures without a number of their own get the
// general code.
int NucPairFailureCode(TNucPairFailure AFailure)
{
    switch (AFailure) {
    case TNucPairFailure::None:
        return 0;
    case TNucPairFailure::BadCode:
        return 1;
    case TNucPairFailure::NoCommonSites:
        return ErrorCodeNoCommonSites;
    case TNucPairFailure::JukesCantor:
        return 4508;
    case TNucPairFailure::Kimura:
    case TNucPairFailure::KimuraGamma:
        return 4509;
    case TNucPairFailure::TajimaNei:
        return 4517;
    case TNucPairFailure::TamuraGCContent:
    case TNucPairFailure::Tamura:
        return 4518;
    case TNucPairFailure::TamuraNei:
        return 4519;
    case TNucPairFailure::LogDet:
        return 4520;
    default:
        return ErrorCodeUnexpected;
    }
}

QString NoCommonSitesAdvice()
{
    // Starts with a blank because it is appended directly after the full stop of another sentence.
    return QStringLiteral(" If you selected the complete deletion option then you might achieve "
                          "better results using the "
                          "pairwise deletion option, as complete deletion removes all sites "
                          "containing a gap in any part of "
                          "the alignment. If you selected the pairwise deletion option then VEXA "
                          "was unable to calculate "
                          "the distance between one and several of the sequence pairs in the "
                          "alignment. To identify such "
                          "pairs compute a pairwise distance matrix using the p-distance method "
                          "and look for the word "
                          "\"n/c\" in place of the pairwise distance value.");
}

QString NucPairFailureMessage(TNucPairFailure AFailure, int I, int J)
{
    switch (AFailure) {
    case TNucPairFailure::None:
        return {};
    case TNucPairFailure::BadCode:
        return QStringLiteral("Improperly reading in FSequences.");
    case TNucPairFailure::NoCommonSites:
        return QStringLiteral("No common sites were found for the sequence pair (") +
               QString::number(I + 1) + QLatin1Char(',') + QString::number(J + 1) +
               QStringLiteral(").") + NoCommonSitesAdvice();
    case TNucPairFailure::JukesCantor:
        return QStringLiteral("Jukes-Cantor distance incalculable.");
    case TNucPairFailure::Kimura:
        return QStringLiteral("Kimura (1980) distance incalculable.");
    case TNucPairFailure::KimuraGamma:
        return QStringLiteral(
            "Kimura (1980) distance incalculable. Please check your option parameters.");
    case TNucPairFailure::TajimaNei:
        return QStringLiteral("Tajima-Nei distance incalculable.");
    case TNucPairFailure::TamuraGCContent:
        return QStringLiteral("G+C content is 0% or 100% for a given pair.");
    case TNucPairFailure::Tamura:
        return QStringLiteral("Tamura-distance incalculable for some pairs.");
    case TNucPairFailure::TamuraNei:
        return QStringLiteral("Tamura-Nei distance could not be computed");
    case TNucPairFailure::LogDet:
        return QStringLiteral("LogDet distance could not be computed");
    case TNucPairFailure::TwoStateNoSites:
        return QStringLiteral("The expression distance could not be computed: no site of the pair "
                              "shows either state.");
    case TNucPairFailure::RatioNoTransversions:
        return QStringLiteral(
            "The transition/transversion ratio could not be computed: the pair has no "
            "transversional differences.");
    case TNucPairFailure::UnknownModel:
        return QStringLiteral(
            "The chosen distance model is not available for nucleotide sequences.");
    case TNucPairFailure::UnknownComponent:
        return QStringLiteral("The chosen distance component is not available for this model.");
    case TNucPairFailure::DisparityWithWeights:
        return QStringLiteral("Disparity Index Test cannot have FreqTable non-nil.");
    case TNucPairFailure::DisparitySiteMismatch:
        return QStringLiteral("Disparity Index Test has site number mismatch.");
    case TNucPairFailure::DisparityUnreachable:
        return QStringLiteral("The Disparity Index Test cannot be done for the sequence pair (") +
               QString::number(I + 1) + QLatin1Char(',') + QString::number(J + 1) +
               QStringLiteral("): the pair differs at more sites than sequences of their pooled "
                              "base composition "
                              "can be made to differ in the simulation.");
    }
    return {};
}
