/*
 * Turns two aligned protein sequences into a distance under the model chosen in the options.
 * ComputePair scans the sites once, gathers the tallies that model needs in a local
 * TAminoPairCounts, and then works from the tallies alone. The closed-form models are finished in
 * its switch, JTT and Dayhoff go through EmpiricalModelDistance, and the composition methods are
 * handed to CompositionPair. A pair without a usable estimate comes back as false, with
 * InvalidDist, a code and a message in the result.
 */
#include "distance/AminoDist.h"

#include "distance/AminoModelTables.h"
#include "distance/DistanceError.h"
#include "distance/NucDistFormulas.h"
#include "foundation/ErrorMessages.h"
#include "foundation/ResidueCodes.h"

#include <cmath>

namespace {

constexpr int NoOfResidues = 20;
constexpr std::uint8_t ResidueOther = 20;
// Alphabetical residue code -> index in the model order A R N D C Q E G H I L K M F P S T W Y V.
constexpr int ModelIndex[NoOfResidues] = {0,  4, 3,  6, 13, 7,  8,  9,  11, 10,
                                          12, 2, 14, 5, 1,  15, 16, 19, 17, 18};

constexpr int ErrorCodePoissonGamma = 4503;
constexpr int ErrorCodePoisson = 4516;
constexpr int ErrorCodeEqualInput = 4522;

// Sequence indexes are zero-based inside the engine, so 1 is added for the reader: I = 0, J = 2
// reads "between sequences 1 and 3".
QString NotEstimatedMessage(int I, int J)
{
    return QStringLiteral(
               "Some pairwise distances could not be estimated. For example, between sequences ") +
           QString::number(I + 1) + QStringLiteral(" and ") + QString::number(J + 1) +
           QLatin1Char('.');
}

// Tallies of one pair over the sites where both sequences hold a residue. ResidueCounts pools both
// sequences and ignores weights; the other members are weighted sums. CompI and CompJ are indexed
// by alphabetical code but N by model order, so the two kinds of index must not be mixed.
struct TAminoPairCounts
{
    double L = 0.0;
    double Nd = 0.0;
    int ResidueCounts[NoOfResidues] = {};
    double CompI[NoOfResidues] = {};
    double CompJ[NoOfResidues] = {};
    double N[NoOfResidues][NoOfResidues] = {};
};

} // namespace

TAminoDist::TAminoDist() = default;
TAminoDist::~TAminoDist() = default;

std::unique_ptr<TSeqDistBase> TAminoDist::NewCopy() const
{
    auto copy = std::make_unique<TAminoDist>();
    copy->Assign(*this);
    return copy;
}

void TAminoDist::ComputeDistanceMatrix(TDoubleMatrix &, bool)
{
    RaiseErrorMessage(
        ErrorCodeUnexpected,
        QStringLiteral(
            "The maximum composite likelihood estimation is defined for nucleotide data only."),
        true);
}

bool TAminoDist::UsesPairRandom() const
{
    return IsDisparityTest(true);
}

// Maximizes the log-likelihood sum of count * ln f(t) over t by Newton steps, where f is the joint
// probability of a residue pair. The search starts at t = 10, that is 0.1 substitutions per site,
// and evaluates at most 20 times; if it has not settled by then, the last t is returned.
double TAminoDist::EmpiricalModelDistance(const double ACounts[20][20],
                                          const TAminoModelTable &ATable, double AAlpha)
{
    const bool gamma = AAlpha > 0.0;
    double t = 10.0, step = 5.0, tPrev = 10.0;
    bool diverged = false;
    // Only the residue pairs that occur enter the likelihood.
    struct TCell
    {
        int A, B;
        double Count;
    };
    TCell cells[NoOfResidues * NoOfResidues];
    int noOfCells = 0;
    for (int a = 0; a < NoOfResidues; ++a)
        for (int b = 0; b < NoOfResidues; ++b)
            if (ACounts[a][b] != 0.0)
                cells[noOfCells++] = {a, b, ACounts[a][b]};
    double E[NoOfResidues], G[NoOfResidues], H[NoOfResidues];
    for (int iteration = 0; iteration < 20;) {
        for (int k = 0; k < NoOfResidues; ++k) {
            const double l = ATable.Values[k];
            if (gamma) {
                // G and H are the first and second derivatives of E divided by E, so the loop
                // below gets f1 and f2 by scaling the same term x. The gamma form of E tends to
                // exp(l * t) as AAlpha grows.
                const double u = 1.0 - l * t / AAlpha;
                E[k] = std::pow(u, -AAlpha);
                G[k] = l / u;
                H[k] = l * l * (1.0 / AAlpha + 1.0) / (u * u);
            } else {
                E[k] = std::exp(l * t);
                G[k] = l;
                H[k] = l * l;
            }
        }
        double S1 = 0.0, S2 = 0.0;
        bool bad = false;
        for (int c = 0; c < noOfCells; ++c) {
            double f = 0.0, f1 = 0.0, f2 = 0.0;
            for (int k = 0; k < NoOfResidues; ++k) {
                const double x =
                    ATable.Vectors[k][cells[c].A] * ATable.Vectors[k][cells[c].B] * E[k];
                f += x;
                f1 += x * G[k];
                f2 += x * H[k];
            }
            // A rounded sum can reach zero or below, where f1 / f has no meaning. The whole
            // evaluation is then discarded and t backs off by half a step in the other direction:
            // from t = 10 with step 5 to 7.5.
            if (f <= 0.0) {
                bad = true;
                continue;
            }
            S1 += cells[c].Count * f1 / f;
            S2 += cells[c].Count * (f2 / f - f1 * f1 / (f * f));
        }
        ++iteration;
        if (bad) {
            step = -step / 2.0;
            t += step;
        } else if (S2 < 0.0) {
            // Newton's step leads to a maximum only where the curvature S2 is negative. With S1 =
            // 4 and S2 = -2, t moves from 10 to 12.
            t -= S1 / S2;
            if (t > 10000.0) {
                // Beyond 100 substitutions per site the estimate counts as diverged; -100 becomes
                // the returned -1 after the final scaling.
                t = -100.0;
                diverged = true;
                iteration = 20;
            } else if (std::fabs(t - tPrev) < 0.000001) {
                iteration = 20;
            }
        } else {
            // Without negative curvature the search walks uphill by the sign of S1, halving and
            // reversing the step whenever it points the wrong way.
            if ((S1 > 0.0 && step < 0.0) || (S1 < 0.0 && step > 0.0))
                step = -step / 2.0;
            t += step;
        }
        // Keeps t positive, so identical sequences yield about 0.000001 rather than 0. The
        // diverged marker must bypass this, or it would turn into a tiny valid distance.
        if (!diverged)
            t = std::max(t, 0.0001);
        tPrev = t;
    }
    return 0.01 * t;
}

bool TAminoDist::ComputePair(int I, int J, TPairResult &AResult) const
{
    const TDistOptions &o = Options();
    const TDistType model = o.DistCorrection != gdNone ? o.DistCorrection : o.DistModel;
    const bool composition = model == gdEqualInput || model == gdJones || model == gdDayhoff;
    const std::uint8_t *s1 = Sequence(I);
    const std::uint8_t *s2 = Sequence(J);
    const int *weights = Weights();
    const int sites = NoOfScannedSites();

    TAminoPairCounts c;
    for (int k = 0; k < sites; ++k) {
        const std::uint8_t a = s1[k], b = s2[k];
        // A site counts only if both sequences have one of the 20 residues there, so L can differ
        // from pair to pair.
        if (a >= ResidueOther || b >= ResidueOther)
            continue;
        const double w = weights ? weights[k] : 1.0;
        c.L += w;
        if (a != b)
            c.Nd += w;
        if (model == gdTestRandom) {
            ++c.ResidueCounts[a];
            ++c.ResidueCounts[b];
        }
        if (composition && w > 0.0) {
            c.N[ModelIndex[a]][ModelIndex[b]] += w;
            c.CompI[a] += w;
            c.CompJ[b] += w;
        }
    }

    auto fail = [&](int ACode, const QString &AMessage) {
        AResult.D = InvalidDist;
        AResult.ErrorCode = ACode;
        AResult.ErrorMessage = AMessage;
        return false;
    };
    // Must precede the check on L, because zero common sites is a valid answer here and a failure
    // for the other methods.
    if (o.DistComponent == gdCommonSites) {
        AResult.D = c.L;
        return true;
    }
    if (c.L < 1.0)
        return fail(ErrorCodeNoCommonSites,
                    NucPairFailureMessage(TNucPairFailure::NoCommonSites, I, J));
    if (IsCompositionMethod(true))
        return CompositionPair(I, J, c.Nd, c.L, NoOfResidues, ResidueOther, AResult, true);

    const double p = c.Nd / c.L;
    const double L = c.L;
    const bool analytical = o.VarType == gdAnalyticalVar;
    const double alpha = GammaPara();
    switch (model) {
    case gdNoOfDiff:
        // With L = 200 and Nd = 50, p is 0.25: the distance is 50 with variance 37.5, while the
        // proportion below has variance 0.0009375.
        AResult.D = c.Nd;
        if (analytical)
            AResult.V = p * (1.0 - p) * L;
        return true;
    case gdPropDist:
        AResult.D = p;
        if (analytical)
            AResult.V = p * (1.0 - p) / L;
        return true;
    case gdTestRandom: {
        double total = 0.0, sumSq = 0.0;
        for (int x : c.ResidueCounts)
            total += x;
        for (int x : c.ResidueCounts)
            sumSq += (x / total) * (x / total);
        // Observed identity minus the identity expected from the pooled residue frequencies;
        // negative when the pair matches less often than chance.
        AResult.D = 1.0 - p - sumSq;
        return true;
    }
    case gdPoisson:
        // (L - nd) / L rather than 1 - p: p = 0.99 must fail.
        if ((L - c.Nd) / L <= 0.01)
            return fail(o.IsGamma ? ErrorCodePoissonGamma : ErrorCodePoisson,
                        NotEstimatedMessage(I, J));
        if (o.IsGamma) {
            AResult.D = alpha * (std::pow(1.0 - p, -InvGammaPara()) - 1.0);
            if (analytical)
                AResult.V = p * std::pow(1.0 - p, -(2.0 * InvGammaPara() + 1.0)) / L;
        } else {
            AResult.D = -std::log(1.0 - p);
            if (analytical)
                AResult.V = p / ((1.0 - p) * L);
        }
        return true;
    case gdEqualInput: {
        // b uses the averaged composition of the pair, bh the product of the two separate ones.
        // Without IsHetero both are the same.
        double b = 1.0, bh = 1.0;
        for (int k = 0; k < NoOfResidues; ++k) {
            const double f = (c.CompI[k] + c.CompJ[k]) / (2.0 * L);
            b -= f * f;
            bh -= c.CompI[k] * c.CompJ[k] / (L * L);
        }
        if (!o.IsHetero)
            bh = b;
        // bh is 0 when both sequences consist of one and the same residue, so it is tested before
        // p is divided by it.
        if (bh <= 0.0 || 1.0 - p / bh <= 0.01)
            return fail(ErrorCodeEqualInput, NotEstimatedMessage(I, J));
        AResult.D = o.IsGamma ? b * alpha * (std::pow(1.0 - p / bh, -InvGammaPara()) - 1.0)
                              : -b * std::log(1.0 - p / bh);
        return true;
    }
    case gdJones:
    case gdDayhoff: {
        const TAminoModelTable &table = model == gdJones ? JttModelTable() : DayhoffModelTable();
        const double d = EmpiricalModelDistance(c.N, table, o.IsGamma ? alpha : 0.0);
        // A diverged estimate is no distance.
        if (!(d >= 0.0) || !std::isfinite(d))
            return fail(ErrorCodeInvalidDistances, NotEstimatedMessage(I, J));
        AResult.D = d;
        return true;
    }
    default:
        return fail(
            ErrorCodeUnexpected,
            QStringLiteral("The distance method \"%1\" is not available for amino-acid sequences.")
                .arg(DistanceMethodText(model)));
    }
}

std::vector<std::uint8_t> AminoAcidCodesOf(const QString &ALetters)
{
    std::vector<std::uint8_t> codes;
    codes.reserve(static_cast<std::size_t>(ALetters.size()));
    for (QChar ch : ALetters)
        codes.push_back(AminoAcidCharToCode(ch));
    return codes;
}
