/*
 * Estimates synonymous and nonsynonymous divergence between pairs of codon sequences. A genetic
 * code has to be set first, then PrepareComputation builds the codon tables the chosen method
 * needs, and after that ComputePair only reads them. ComputePair sends a pair either to
 * CountingPair, which counts sites and differences per codon, or to DegeneracyPair, which sorts
 * codon positions by degeneracy class and corrects each class separately. Both write into a
 * TPairResult, and ComputePair turns a failure into an error code, a message and InvalidDist
 * values.
 */
#include "distance/SynNonsynDist.h"

#include "datamodel/Codons.h"
#include "distance/DistanceError.h"
#include "distance/NucDistFormulas.h"
#include "foundation/ErrorMessages.h"
#include "foundation/VexaStatTests.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int ErrorCodeExactTest = 4502;
constexpr int ErrorCodeJukesCantor = 4508;
constexpr int ErrorCodeKimura = 4509;
constexpr int ErrorCodeProportion = 4515;

const QString &KimuraText()
{
    // A function-local static is initialised once, even when several pair threads reach it
    // together, so the text can be handed out by reference.
    static const QString text = QStringLiteral("Kimura 2-parameter (1980) correction failed.");
    return text;
}

bool IsStop(const TCodonInfo &ACodons, std::uint8_t ACodon)
{
    return ACodons.GetAminoAcid(ACodon) == QLatin1Char('*');
}

bool IsTransitionPair(int A, int B)
{
    // Two bits a base: T 0, C 1, A 2, G 3; {T, C} and {A, G} are the transitions.
    return (A >> 1) == (B >> 1);
}

int BaseAt(int ACodon, int APosition)
{
    // A codon is six bits with the first base highest, so position 0 is shifted by 4, position 1
    // by 2 and position 2 by 0. Code 39 (binary 100111) gives bases 2, 1 and 3, that is A, C, G.
    return (ACodon >> (4 - 2 * APosition)) & 3;
}

bool IsSpecialClass(int AClass)
{
    // Within the accepted range 0 to 4 this picks out classes 1 and 3. A change at such a position
    // cannot be called synonymous or not from its kind alone, so DegeneracyPair follows the
    // mutation pathways for it.
    return AClass != 0 && AClass != 2 && AClass != 4;
}

bool IsTwoQuantityComponent(TDistType A)
{
    // These components need both distances; the remaining ones need one distance or a site count.
    // CountingPair uses the list to decide whether it may go on to combine dS and dN.
    switch (A) {
    case gdRatioSynNonsyn:
    case gdRatioNonsynSyn:
    case gdDiffSynNonsyn:
    case gdDiffNonsynSyn:
    case gdNeutralEvolTest:
    case gdPosSelTest:
    case gdPurifySelTest:
        return true;
    default:
        return false;
    }
}

// A distance with its variance, or the failure recorded for it.
struct TCorrected
{
    double D = 0.0;
    double V = -1.0;
};

} // namespace

// The recorded failure of a pair: the first check that failed.
struct TSynNonsynDist::TPairCheck
{
    // Refers to the caller's result, so a failure recorded here is what ComputePair sees
    // afterwards. It must not outlive that result.
    TPairResult &Result;
    bool Failed() const { return Result.ErrorCode > 0; }
    // Returns false in every case, so callers can write "return check.Fail(...)" or chain it after
    // ||. A later failure does not replace an earlier one, which keeps the message on the root
    // cause.
    bool Fail(int ACode, const QString &AText)
    {
        if (!Failed()) {
            Result.ErrorCode = ACode;
            Result.ErrorMessage = AText;
        }
        return false;
    }
    bool Sites(double AS, bool ASyn)
    {
        // The test reads the value passed in and not the recorded state, so it can succeed after
        // an earlier failure. A NaN count fails it too.
        return AS >= 1.0 || Fail(ErrorCodeNoCommonSites,
                                 ASyn ? QStringLiteral("Less than 1 total synonymous sites")
                                      : QStringLiteral("Less than 1 total nonsynonymous sites"));
    }
    bool Proportion(double AP, bool ASyn)
    {
        return AP <= 1.0 ||
               Fail(ErrorCodeProportion,
                    ASyn ? QStringLiteral(
                               "Proportion of synonymous sites different is more than 100%.")
                         : QStringLiteral(
                               "Proportion of nonsynonymous sites different is more than 100%."));
    }
};

TSynNonsynDist::TSynNonsynDist() = default;
TSynNonsynDist::~TSynNonsynDist() = default;

void TSynNonsynDist::SetCodeTable(const QString &ACodeTable)
{
    // The old table goes first and the new one is stored only once it has loaded completely. After
    // a failure FCodonInfo is therefore empty, CodeTable returns an empty string and
    // PrepareComputation refuses to run, instead of working on with the previous code.
    FCodonInfo.reset();
    try {
        auto info = std::make_unique<TCodonInfo>();
        info->SetCodeTable(ACodeTable);
        FCodonInfo = std::move(info);
    } catch (const EVexaError &e) {
        RaiseErrorMessage(
            ErrorCodeUnexpected,
            QStringLiteral(
                "An error has occured when attempting to set the Code Table (SetCodeTable(") +
                ACodeTable + QStringLiteral(")).\n\r") + e.message(),
            true);
    }
}

QString TSynNonsynDist::CodeTable() const
{
    return FCodonInfo ? FCodonInfo->CodeTable() : QString();
}

void TSynNonsynDist::ComputeDistanceMatrix(TDoubleMatrix &, bool)
{
    RaiseErrorMessage(
        ErrorCodeUnexpected,
        QStringLiteral(
            "The maximum composite likelihood estimation is defined for nucleotide data only."),
        true);
}

std::unique_ptr<TSeqDistBase> TSynNonsynDist::NewCopy() const
{
    auto copy = std::make_unique<TSynNonsynDist>();
    copy->Assign(*this);
    // The copy loads a TCodonInfo of its own by table name. Site and pathway tables generated in
    // the source are not carried over, so PrepareComputation has to run on the copy before its
    // pairs are computed.
    if (FCodonInfo)
        copy->SetCodeTable(FCodonInfo->CodeTable());
    return copy;
}

void TSynNonsynDist::PrepareComputation()
{
    // Must run after SetCodeTable and before ComputePair, and again whenever the options change:
    // the pair methods are const and dereference FCodonInfo without testing it.
    if (!FCodonInfo)
        RaiseErrorMessage(
            ErrorCodeUnexpected,
            QStringLiteral("The genetic code of the codon sequences has not been set."), true);
    const TDistOptions &o = Options();
    TCodonInfo &c = *FCodonInfo;
    switch (o.DistModel) {
    case gdNeiGojobori:
        // The site table depends on the transition weight. An earlier Ina run may have left a
        // weight such as 4 (R = 2), so a table that is ready still has to be rebuilt when the
        // weight is not 1.
        if (!c.SynSiteTableReady() || c.TransitionWeight != 1.0) {
            c.TransitionWeight = 1.0;
            c.GenerateSynSiteTable();
        }
        if (!c.PathwayTablesReady())
            c.GeneratePathwayTables();
        break;
    case gdIna:
        FInaR = o.InaRValue;
        // Written as a negated comparison so that NaN is refused along with zero and negative
        // values.
        if (!(FInaR > 0.0))
            RaiseErrorMessage(
                ErrorCodeUnexpected,
                QStringLiteral("Ina's method needs a transition/transversion ratio R above 0."),
                true);
        // The weight is 2R, so R = 0.5 gives 1, the same as Nei-Gojobori. The table is regenerated
        // on each call because R may have changed; the pathway tables do not follow the weight and
        // are kept once built.
        c.TransitionWeight = 2.0 * FInaR;
        c.GenerateSynSiteTable();
        if (!c.PathwayTablesReady())
            c.GeneratePathwayTables();
        break;
    case gdLWL:
    case gdPBL:
    case gdComeronSynNonsyn:
        // The classes are cached on first use; asking once here keeps the
        // pair threads to reading.
        c.GetExtendedRedundancy(0, 0);
        break;
    default:
        RaiseErrorMessage(
            ErrorCodeUnexpected,
            QStringLiteral("The distance method \"%1\" is not available for codon sequences.")
                .arg(DistanceMethodText(o.DistModel)),
            true);
    }
}

bool TSynNonsynDist::ComputePair(int I, int J, TPairResult &AResult) const
{
    // The result may be reused from another pair, so the old failure is cleared first; otherwise
    // TPairCheck would keep it as the first one.
    AResult.ErrorCode = 0;
    AResult.ErrorMessage.clear();
    bool ok = false;
    switch (Options().DistModel) {
    case gdNeiGojobori:
        ok = CountingPair(I, J, false, AResult);
        break;
    case gdIna:
        ok = CountingPair(I, J, true, AResult);
        break;
    // Takes all the remaining models, relying on PrepareComputation to have rejected those that
    // are not degeneracy methods.
    default:
        ok = DegeneracyPair(I, J, AResult);
        break;
    }
    // A method can report success and still leave an infinite or NaN distance; that ends here as
    // an invalid pair. The general message is used only if no specific failure was recorded, and
    // it numbers sequences from 1, so I = 0 and J = 2 read as 1 and 3.
    if (ok && AResult.ErrorCode == 0 && std::isfinite(AResult.D))
        return true;
    if (AResult.ErrorCode == 0) {
        AResult.ErrorCode = ErrorCodeInvalidDistances;
        AResult.ErrorMessage =
            QStringLiteral("Some pairwise distances could not be estimated. For example, between "
                           "sequences ") +
            QString::number(I + 1) + QStringLiteral(" and ") + QString::number(J + 1) +
            QLatin1Char('.');
    }
    AResult.D = InvalidDist;
    AResult.V = InvalidDist;
    return false;
}

bool TSynNonsynDist::CountingPair(int I, int J, bool AIna, TPairResult &AResult) const
{
    const TDistOptions &o = Options();
    const TCodonInfo &codons = *FCodonInfo;
    const std::uint8_t *s1 = Sequence(I);
    const std::uint8_t *s2 = Sequence(J);
    const int *weights = Weights();
    const int sites = NoOfScannedSites();
    // S and N gather sites, Sd and Nd differences. The four ts/tv sums serve Ina's method alone,
    // which needs transitions and transversions apart to correct them.
    double S = 0.0, N = 0.0, Sd = 0.0, Nd = 0.0, synTs = 0.0, synTv = 0.0, nonTs = 0.0, nonTv = 0.0;
    for (int k = 0; k < sites; ++k) {
        const std::uint8_t c1 = s1[k], c2 = s2[k];
        if (TCodons::IsInvalidCodon(c1) || TCodons::IsInvalidCodon(c2))
            continue;
        // Ina's method leaves out a position with a stop codon; Nei and
        // Gojobori count it (a stop codon has only nonsynonymous sites).
        if (AIna && (IsStop(codons, c1) || IsStop(codons, c2)))
            continue;
        const double w = weights ? weights[k] : 1.0;
        // A weight of 0 drops the codon, while a weight of 2 counts it twice, in sites and
        // differences alike.
        if (w < 1.0)
            continue;
        // Sites are added before identical codons are skipped, since an unchanged codon still
        // belongs in the denominator. Both codons contribute, and the halving after the loop turns
        // the sum into the mean of the two sequences.
        S += w * (codons.GetSynSitesOfCodon(c1) + codons.GetSynSitesOfCodon(c2));
        N += w * (codons.GetNonsynSitesOfCodon(c1) + codons.GetNonsynSitesOfCodon(c2));
        if (c1 == c2)
            continue;
        if (AIna) {
            synTs += w * codons.GetNoOfSynTransitions(c1, c2);
            synTv += w * codons.GetNoOfSynTransversions(c1, c2);
            nonTs += w * codons.GetNoOfNonsynTransitions(c1, c2);
            nonTv += w * codons.GetNoOfNonsynTransversions(c1, c2);
        } else {
            Sd += w * codons.GetNoOfSynDiffs(c1, c2);
            Nd += w * codons.GetNoOfNonsynDiffs(c1, c2);
        }
    }
    S /= 2.0;
    N /= 2.0;
    if (AIna) {
        Sd = synTs + synTv;
        Nd = nonTs + nonTv;
    }
    // Without sites there is no proportion. The value 10 stands in for it: it avoids a division by
    // zero and is far above 1, so the Proportion check rejects it.
    const double pS = S > 0.0 ? Sd / S : 10.0;
    const double pN = N > 0.0 ? Nd / N : 10.0;
    const bool analytical = o.VarType == gdAnalyticalVar;
    TPairCheck check{AResult};

    // The correction of a proportion (Nei-Gojobori) or of transitions and
    // transversions (Ina) over ALength sites.
    auto correct = [&](double AP, double ALength, TCorrected &AOut) {
        switch (o.DistCorrection) {
        case gdNoOfDiff:
            AOut.D = AP * ALength;
            AOut.V = AP * (1.0 - AP) * ALength;
            return true;
        case gdPropDist:
            AOut.D = AP;
            AOut.V = AP * (1.0 - AP) / ALength;
            return true;
        case gdJukesCantor: {
            // The logarithm's argument reaches 0 at a proportion of 0.75, so the method stops just
            // short of that. With p = 0.2 over 50 sites, w is 0.7333, the distance 0.2326 and the
            // variance 0.16 / (0.5378 * 50) = 0.00595.
            if (AP > 0.74)
                return check.Fail(ErrorCodeJukesCantor,
                                  QStringLiteral("Jukes-Cantor (1969) correction failed."));
            const double w = 1.0 - 4.0 * AP / 3.0;
            AOut.D = -0.75 * std::log(w);
            AOut.V = AP * (1.0 - AP) / (w * w * ALength);
            return true;
        }
        default:
            return check.Fail(ErrorCodeUnexpected,
                              QStringLiteral("The Nei-Gojobori method offers no %1 correction.")
                                  .arg(DistanceMethodText(o.DistCorrection)));
        }
    };
    auto correctTsTv = [&](double ATs, double ATv, double ALength, TCorrected &AOut) {
        // P and Q are the shares of sites with a transition and with a transversion. The first
        // three corrections use only their sum p; Kimura's uses them separately.
        const double P = ATs / ALength, Q = ATv / ALength, p = P + Q;
        switch (o.DistCorrection) {
        case gdNoOfDiff:
            AOut.D = ATs + ATv;
            AOut.V = (1.0 - p) * p * ALength;
            return true;
        case gdPropDist:
            AOut.D = p;
            AOut.V = (1.0 - p) * p / ALength;
            return true;
        case gdJukesCantor: {
            const QString text = QStringLiteral("Jukes-Cantor (1969) correction failed.");
            if (p > 0.74)
                return check.Fail(ErrorCodeJukesCantor, text);
            const double w = 1.0 - 4.0 * p / 3.0;
            AOut.D = -0.75 * std::log(w);
            if (AOut.D < 0.0)
                return check.Fail(ErrorCodeJukesCantor, text);
            AOut.V = (1.0 - p) * p / (w * w * ALength);
            return true;
        }
        case gdKimura2para: {
            const double w1 = 1.0 - 2.0 * P - Q, w2 = 1.0 - 2.0 * Q;
            // Both logarithm arguments must stay clearly positive. With 10 transitions and 5
            // transversions over 100 sites, P = 0.1 and Q = 0.05, so w1 = 0.75, w2 = 0.9 and the
            // distance is 0.1438 + 0.0263 = 0.170.
            if (w1 <= 0.01 || w2 <= 0.01)
                return check.Fail(ErrorCodeKimura, KimuraText());
            AOut.D = -0.5 * std::log(w1) - 0.25 * std::log(w2);
            if (AOut.D < 0.0)
                return check.Fail(ErrorCodeKimura, KimuraText());
            const double c1 = 1.0 / w1, c2 = 1.0 / w2, c3 = (c1 + c2) / 2.0;
            const double m = c1 * P + c3 * Q;
            AOut.V = (c1 * c1 * P + c3 * c3 * Q - m * m) / ALength;
            return true;
        }
        default:
            return check.Fail(ErrorCodeUnexpected,
                              QStringLiteral("Ina's method offers no %1 correction.")
                                  .arg(DistanceMethodText(o.DistCorrection)));
        }
    };
    auto synDist = [&](TCorrected &AOut) {
        return AIna ? correctTsTv(synTs, synTv, S, AOut) : correct(pS, S, AOut);
    };
    auto nonsynDist = [&](TCorrected &AOut) {
        return AIna ? correctTsTv(nonTs, nonTv, N, AOut) : correct(pN, N, AOut);
    };
    auto setVar = [&](double AV) {
        // Unless the analytical variance was asked for, V keeps whatever the caller had in it.
        if (analytical)
            AResult.V = AV;
    };
    // The two distances and the component made of them.
    auto both = [&](TDistType AComponent) {
        TCorrected dS, dN;
        // The synonymous distance is computed first, and its failure skips the other one, so a
        // pair that fails on both reports the synonymous problem.
        if (!synDist(dS) || !nonsynDist(dN))
            return false;
        switch (AComponent) {
        case gdRatioSynNonsyn:
        case gdRatioNonsynSyn: {
            const double num = AComponent == gdRatioSynNonsyn ? dS.D : dN.D;
            const double den = AComponent == gdRatioSynNonsyn ? dN.D : dS.D;
            // A zero divisor is reported as a failure of its own, not as an infinite distance. No
            // variance is set for the ratios.
            if (!(den > 0.0))
                return check.Fail(
                    ErrorCodeInvalidDistances,
                    AComponent == gdRatioSynNonsyn
                        ? QStringLiteral(
                              "The ratio could not be computed: the nonsynonymous distance is 0.")
                        : QStringLiteral(
                              "The ratio could not be computed: the synonymous distance is 0."));
            AResult.D = num / den;
            return true;
        }
        case gdDiffSynNonsyn:
        case gdPurifySelTest:
            AResult.D = dS.D - dN.D;
            // The variance of a difference is the sum of the two variances, which treats dS and dN
            // as independent.
            setVar(dS.V + dN.V);
            return true;
        default:
            AResult.D = dN.D - dS.D;
            setVar(dN.V + dS.V);
            return true;
        }
    };

    const TDistType component = o.DistComponent;
    const TDistType test = o.SelectionTestType;
    if (test != gdNone) {
        // A test compares both quantities, so both need at least one site and a proportion of at
        // most 1, whichever component is selected.
        if (!check.Sites(S, true) || !check.Sites(N, false) || !check.Proportion(pS, true) ||
            !check.Proportion(pN, false))
            return false;
        if (test == gdExactTest || test == gdMcdonaldKreitmanTest) {
            const double total = S + N;
            // Fisher's test needs whole counts. Synonymous sites are rounded up and the rest of
            // the total is given to the nonsynonymous ones, so the total is kept: S = 50.5 and N =
            // 150.5 become 51 and 150. With Sd = 4.5 and Nd = 30.5 the test receives 5, 51, 30 and
            // 150.
            const double sites = std::ceil(S);
            const double nonsites = total - sites;
            const double sd = std::ceil(Sd), nd = std::floor(Nd);
            const bool synAhead = AIna ? nd / nonsites < sd / sites : pS > pN;
            AResult.V = 0.0;
            // For the exact test D holds a probability, not a distance, and V is 0. If synonymous
            // change is ahead there is no sign of positive selection, so the probability is set to
            // 1 without running the test.
            if (synAhead) {
                AResult.D = 1.0;
                return true;
            }
            try {
                AResult.D = FisherExactTest(
                    static_cast<int>(std::floor(sd)), static_cast<int>(std::floor(sites)),
                    static_cast<int>(std::floor(nd)), static_cast<int>(std::floor(nonsites)));
            } catch (const EVexaError &) {
                return check.Fail(ErrorCodeExactTest,
                                  QStringLiteral("Fisher's exact test could not be computed."));
            }
            return true;
        }
        if (!IsTwoQuantityComponent(component))
            return check.Fail(ErrorCodeUnexpected,
                              QStringLiteral("The Z-test needs a difference of the distances."));
        return both(component);
    }

    switch (component) {
    // A single distance needs only its own sites: too few nonsynonymous sites do not stop the
    // synonymous distance, and the reverse holds for gdNonsynOnly. The site check comes first and
    // guards the division by S.
    case gdSynOnly: {
        if (!check.Sites(S, true) || (!AIna && !check.Proportion(pS, true)) ||
            (AIna && !check.Proportion(Sd / S, true)))
            return false;
        TCorrected d;
        if (!synDist(d))
            return false;
        AResult.D = d.D;
        setVar(d.V);
        return true;
    }
    case gdNonsynOnly: {
        if (!check.Sites(N, false) || (!AIna && !check.Proportion(pN, false)) ||
            (AIna && !check.Proportion(Nd / N, false)))
            return false;
        TCorrected d;
        if (!nonsynDist(d))
            return false;
        AResult.D = d.D;
        setVar(d.V);
        return true;
    }
    case gdNoOfSynSites:
        AResult.D = S;
        return true;
    case gdNoOfNonsynSites:
        AResult.D = N;
        return true;
    default:
        // The three test components are refused here because this point is reached only with no
        // selection test chosen; with a test set, the branch above has already returned.
        if (!IsTwoQuantityComponent(component) || component == gdNeutralEvolTest ||
            component == gdPosSelTest || component == gdPurifySelTest)
            return check.Fail(
                ErrorCodeUnexpected,
                QStringLiteral("The distance component \"%1\" is not available for this method.")
                    .arg(DistanceComponentText(component)));
        if (!check.Sites(S, true) || !check.Sites(N, false))
            return false;
        if (!AIna && (!check.Proportion(pS, true) || !check.Proportion(pN, false)))
            return false;
        return both(component);
    }
}

bool TSynNonsynDist::DegeneracyPair(int I, int J, TPairResult &AResult) const
{
    const TDistOptions &o = Options();
    const TCodonInfo &codons = *FCodonInfo;
    const TDistType method = o.DistModel;
    const std::uint8_t *s1 = Sequence(I);
    const std::uint8_t *s2 = Sequence(J);
    const int *weights = Weights();
    const int sites = NoOfScannedSites();
    // Indexed by degeneracy class 0 to 4. The site counts are kept per sequence; Ts and Tv sum
    // over both sequences and are halved later.
    double cntI[5] = {}, cntJ[5] = {}, Ts[5] = {}, Tv[5] = {};
    auto internalError = [](const char *AText) {
        RaiseErrorMessage(ErrorCodeUnexpected, QString::fromLatin1(AText), true);
    };
    auto addDifference = [&](int A, int B, int APos, int ClassI, int ClassJ, double AW) {
        double *to = IsTransitionPair(BaseAt(A, APos), BaseAt(B, APos)) ? Ts : Tv;
        // The same position may fall in different classes in the two codons, so the change is
        // entered once for each. A transition at a position of class 2 in one and 4 in the other
        // adds the weight to Ts[2] and Ts[4], and the later halving leaves half a change in each.
        to[ClassI] += AW;
        to[ClassJ] += AW;
    };
    for (int k = 0; k < sites; ++k) {
        const std::uint8_t c1 = s1[k], c2 = s2[k];
        const double w = weights ? weights[k] : 1.0;
        if (weights && w < 1.0)
            continue;
        if (TCodons::IsInvalidCodon(c1) || TCodons::IsInvalidCodon(c2) || IsStop(codons, c1) ||
            IsStop(codons, c2))
            continue;
        int di[3], dj[3];
        for (int p = 0; p < 3; ++p) {
            di[p] = codons.GetExtendedRedundancy(c1, p);
            dj[p] = codons.GetExtendedRedundancy(c2, p);
            // The classes index arrays of five entries, so a value outside 0 to 4 must not get
            // past this point.
            if (di[p] < 0 || dj[p] < 0 || di[p] > 4 || dj[p] > 4)
                internalError("Invalid degeneracy values.");
            cntI[di[p]] += w;
            cntJ[dj[p]] += w;
        }
        if (c1 == c2)
            continue;
        int diff[3], nd = 0;
        bool anySpecial = false;
        bool special[3] = {};
        for (int p = 0; p < 3; ++p)
            if (BaseAt(c1, p) != BaseAt(c2, p)) {
                // Positions are stored in ascending order, which std::next_permutation needs in
                // order to run through every ordering. One special class, in either codon, is
                // enough to make a position special.
                diff[nd++] = p;
                special[p] = IsSpecialClass(di[p]) || IsSpecialClass(dj[p]);
                anySpecial = anySpecial || special[p];
            }
        // With classes 0, 2 and 4 only, the kind of change says enough, and comparing the two
        // codons directly avoids the pathway search.
        if (!anySpecial) {
            for (int m = 0; m < nd; ++m)
                addDifference(c1, c2, diff[m], di[diff[m]], dj[diff[m]], w);
            continue;
        }
        // Every order of the steps from c1 to c2 that passes no stop codon;
        // each step at a special position counted by kind.
        double synTs[3] = {}, synTv[3] = {}, nonTs[3] = {}, nonTv[3] = {};
        int pathways = 0;
        // Only the first nd entries take part; the zeros are padding. Two differing positions give
        // 2 orders, three give 6.
        int order[3] = {diff[0], nd > 1 ? diff[1] : 0, nd > 2 ? diff[2] : 0};
        do {
            int at = c1;
            bool valid = true;
            double stSynTs[3] = {}, stSynTv[3] = {}, stNonTs[3] = {}, stNonTv[3] = {};
            for (int m = 0; m < nd && valid; ++m) {
                const int p = order[m];
                const int shift = 4 - 2 * p;
                // Replaces the base at p by that of c2. From code 39 with p = 2 and a c2 base of
                // 0, the shift is 0 and the result is 36.
                const int next = (at & ~(3 << shift)) | (c2 & (3 << shift));
                // The last step is exempt because it lands on c2, which was already found not to
                // be a stop codon.
                if (m < nd - 1 && IsStop(codons, static_cast<std::uint8_t>(next))) {
                    valid = false;
                    break;
                }
                // The steps go into per-pathway tallies first, so that a pathway later found to
                // cross a stop codon leaves nothing in the totals.
                if (special[p]) {
                    const bool syn = codons.GetAminoAcid(static_cast<std::uint8_t>(at)) ==
                                     codons.GetAminoAcid(static_cast<std::uint8_t>(next));
                    const bool ts = IsTransitionPair(BaseAt(at, p), BaseAt(next, p));
                    (syn ? (ts ? stSynTs : stSynTv) : (ts ? stNonTs : stNonTv))[p] += 1.0;
                }
                at = next;
            }
            if (!valid)
                continue;
            ++pathways;
            for (int p = 0; p < 3; ++p) {
                synTs[p] += stSynTs[p];
                synTv[p] += stSynTv[p];
                nonTs[p] += stNonTs[p];
                nonTv[p] += stNonTv[p];
            }
        } while (std::next_permutation(order, order + nd));
        for (int m = 0; m < nd; ++m) {
            const int p = diff[m];
            if (!special[p]) {
                addDifference(c1, c2, p, di[p], dj[p], w);
                continue;
            }
            // If every order runs through a stop codon, the special positions add no difference,
            // though their sites stay counted above.
            if (pathways == 0)
                continue;
            // Each valid pathway changes p exactly once, so E equals the number of pathways, and w
            // / E spreads one weighted change evenly over them. With two pathways, one step
            // synonymous and the other not, each gets half the weight.
            const double E = synTs[p] + synTv[p] + nonTs[p] + nonTv[p];
            if (E < 1.0)
                internalError("Internal program exception.");
            const double g = w / E;
            for (int cls : {di[p], dj[p]}) {
                // For special positions, slot 1 collects the nonsynonymous steps and slot 3 the
                // synonymous ones, whichever of the two classes the position itself has. A partner
                // of class 0, 2 or 4 takes both in its own slot.
                if (IsSpecialClass(cls)) {
                    Ts[1] += nonTs[p] * g;
                    Ts[3] += synTs[p] * g;
                    Tv[1] += nonTv[p] * g;
                    Tv[3] += synTv[p] * g;
                } else {
                    Ts[cls] += (synTs[p] + nonTs[p]) * g;
                    Tv[cls] += (synTv[p] + nonTv[p]) * g;
                }
            }
        }
    }

    // Site counts are means of the two sequences: 10 and 12 twofold sites give L2 = 11. Ls holds
    // the sites of classes 1 and 3 together.
    double L0 = (cntI[0] + cntJ[0]) / 2.0, L2 = (cntI[2] + cntJ[2]) / 2.0,
           L4 = (cntI[4] + cntJ[4]) / 2.0;
    double Ls = (cntI[1] + cntJ[1] + cntI[3] + cntJ[3]) / 2.0;
    const TDistType component = o.DistComponent;
    // Plain site counts leave before the corrections, so a pair too divergent for Kimura's formula
    // can still report them.
    if (component == gdNoOf0FoldSites) {
        AResult.D = L0;
        return true;
    }
    if (component == gdNoOf4FoldSites) {
        AResult.D = L4;
        return true;
    }

    // Kimura's components of each class: transitional A, transversional B.
    struct TClassResult
    {
        double P = 0.0, Q = 0.0, A = 0.0, B = 0.0, K = 0.0, VA = 0.0, VB = 0.0, VK = 0.0;
    } cls[5];
    TPairCheck check{AResult};
    const bool analytical = o.VarType == gdAnalyticalVar;
    auto correctClass = [&](int c, double L) {
        TClassResult &r = cls[c];
        const double w1 = 1.0 - 2.0 * r.P - r.Q, w2 = 1.0 - 2.0 * r.Q;
        // Near or below zero the logarithms break down. The failure is only recorded here; the
        // remaining classes are still tried and the method returns after them.
        if (w1 <= 0.01 || w2 <= 0.01) {
            check.Fail(ErrorCodeKimura, KimuraText());
            return;
        }
        const double c1 = 1.0 / w1, c2 = 1.0 / w2;
        // With P = 0.1 and Q = 0.05, A is 0.1438 - 0.0263 = 0.1175, B is 0.0527 and K is 0.170.
        r.A = 0.5 * std::log(c1) - 0.25 * std::log(c2);
        r.B = 0.5 * std::log(c2);
        r.K = r.A + r.B;
        if (analytical && L > 0.0) {
            // c1 is the derivative of both A and K with respect to P; c3 and c4 are the
            // derivatives of A and K with respect to Q. That is why the two arrays differ only in
            // the third entry.
            const double c3 = (c1 - c2) / 2.0, c4 = (c1 + c2) / 2.0;
            const double a[5] = {c1, r.P, c3, r.Q, L};
            const double k[5] = {c1, r.P, c4, r.Q, L};
            r.VA = DeltaVarianceOf(a, 5);
            r.VB = c2 * c2 * r.Q * (1.0 - r.Q) / L;
            r.VK = DeltaVarianceOf(k, 5);
        }
    };
    if (method == gdLWL || method == gdPBL) {
        if (L0 > 0.0) {
            cls[0].P = Ts[0] / 2.0 / L0;
            cls[0].Q = Tv[0] / 2.0 / L0;
            correctClass(0, L0);
        }
        if (L4 > 0.0) {
            cls[4].P = Ts[4] / 2.0 / L4;
            cls[4].Q = Tv[4] / 2.0 / L4;
            correctClass(4, L4);
        }
        // These two methods have no separate special class, so its sites join the twofold ones. Ls
        // becomes 0 so that the shared formulas below, which use L2 + Ls, do not count them twice.
        L2 += Ls;
        Ls = 0.0;
        if (L2 > 0.0) {
            // At twofold sites transitions stand for synonymous and transversions for
            // nonsynonymous change. Special changes are therefore placed by effect: synonymous
            // transversions go into P and nonsynonymous transitions into Q. Ts[2] = 6, Ts[3] = 1,
            // Tv[3] = 1 over 40 sites give P = 8 / 2 / 40 = 0.1.
            cls[2].P = (Ts[2] + Ts[3] + Tv[3]) / 2.0 / L2;
            cls[2].Q = (Tv[2] + Tv[1] + Ts[1]) / 2.0 / L2;
            correctClass(2, L2);
        }
    } else {
        if (L0 + Ls > 0.0) {
            // Here special sites stay apart and each kind of change is pooled with the class it
            // resembles. Nonsynonymous transitions join the 0-fold transitions, over L0 + Ls: a
            // sum of 22 over 100 + 10 sites gives 22 / 2 / 110 = 0.1. Transversions at 0-fold
            // sites keep L0 as their base.
            cls[0].P = (Ts[0] + Ts[1]) / 2.0 / (L0 + Ls);
            if (L0 > 0.0)
                cls[0].Q = Tv[0] / 2.0 / L0;
            correctClass(0, L0);
        }
        if (L4 + Ls > 0.0) {
            if (L4 > 0.0)
                cls[4].P = Ts[4] / 2.0 / L4;
            // The mirror case: synonymous transversions of special sites join the 4-fold
            // transversions over L4 + Ls, while the 4-fold transitions are divided by L4 alone.
            cls[4].Q = (Tv[4] + Tv[3]) / 2.0 / (L4 + Ls);
            correctClass(4, L4);
        }
        if (L2 + Ls > 0.0) {
            cls[2].P = (Ts[2] + Ts[3]) / 2.0 / (L2 + Ls);
            cls[2].Q = (Tv[2] + Tv[1]) / 2.0 / (L2 + Ls);
            correctClass(2, L2 + Ls);
        }
    }
    if (check.Failed())
        return false;

    const TClassResult &c0 = cls[0], &c2 = cls[2], &c4 = cls[4];
    auto synonymous = [&](double &AK, double &AV) {
        if (method == gdLWL) {
            // A twofold site counts as one third synonymous. With L2 = 30, L4 = 20, A2 = 0.1 and
            // K4 = 0.3 this is 3 * (3 + 6) / (30 + 60) = 0.3.
            AK = 3.0 * (L2 * c2.A + L4 * c4.K) / (L2 + 3.0 * L4);
            AV = 9.0 * (L4 * L4 * c4.VK + L2 * L2 * c2.VA) / ((3.0 * L4 + L2) * (3.0 * L4 + L2));
        } else {
            const double M = L2 + Ls + L4;
            const double e1 = 1.0 / (1.0 - 2.0 * c4.P - c4.Q), e2 = 1.0 / (1.0 - 2.0 * c4.Q),
                         e3 = (e1 - e2) / 2.0;
            // The transitional part is averaged over twofold and 4-fold sites, and the
            // transversional part comes from the 4-fold sites. L2 = 30, L4 = 20, A2 = 0.1, A4 =
            // 0.2 and B4 = 0.05 give 7 / 50 + 0.05 = 0.19. The last term of the variance corrects
            // for A4 and B4 being estimated from the same sites.
            AK = (L4 * c4.A + (L2 + Ls) * c2.A) / M + c4.B;
            AV = (L4 * L4 * c4.VA + (L2 + Ls) * (L2 + Ls) * c2.VA) / (M * M) + c4.VB -
                 (2.0 * e1 * c4.P - (1.0 - c4.Q) * e3) * (e2 * c4.Q) / M;
        }
        // With no sites in the classes used, the weighted mean is 0 / 0, and the resulting NaN is
        // reported as missing sites. A negative value is possible because A can fall below 0: P =
        // 0 and Q = 0.1 give about -0.003.
        return std::isfinite(AK) ? (AK >= 0.0 || check.Fail(ErrorCodeKimura, KimuraText()))
                                 : check.Fail(ErrorCodeNoCommonSites,
                                              QStringLiteral("Less than 1 total synonymous sites"));
    };
    auto nonsynonymous = [&](double &AK, double &AV) {
        if (method == gdLWL) {
            // Here a twofold site counts as two thirds nonsynonymous. L0 = 60, L2 = 30, K0 = 0.05
            // and B2 = 0.02 give 3 * (3 + 0.6) / (180 + 60) = 0.045.
            AK = 3.0 * (L0 * c0.K + L2 * c2.B) / (3.0 * L0 + 2.0 * L2);
            AV = 9.0 * (L0 * L0 * c0.VK + L2 * L2 * c2.VB) /
                 ((3.0 * L0 + 2.0 * L2) * (3.0 * L0 + 2.0 * L2));
        } else {
            const double M = L0 + L2 + Ls;
            const double e1 = 1.0 / (1.0 - 2.0 * c0.P - c0.Q), e2 = 1.0 / (1.0 - 2.0 * c0.Q),
                         e3 = (e1 - e2) / 2.0;
            // The reverse of the synonymous formula: transversions are averaged over 0-fold and
            // twofold sites, and the transitional part is taken from the 0-fold sites.
            AK = ((L2 + Ls) * c2.B + L0 * c0.B) / M + c0.A;
            AV = (L0 * L0 * c0.VB + (L2 + Ls) * (L2 + Ls) * c2.VB) / (M * M) + c0.VA -
                 (2.0 * e1 * c0.P - (1.0 - c0.Q) * e3) * (e2 * c0.Q) / M;
        }
        return std::isfinite(AK)
                   ? (AK >= 0.0 || check.Fail(ErrorCodeKimura, KimuraText()))
                   : check.Fail(ErrorCodeNoCommonSites,
                                QStringLiteral("Less than 1 total nonsynonymous sites"));
    };
    auto setVar = [&](double AV) {
        if (analytical)
            AResult.V = AV;
    };
    double ks = 0.0, vks = 0.0, ka = 0.0, vka = 0.0;
    switch (component) {
    case gdSynOnly:
        if (!synonymous(ks, vks))
            return false;
        AResult.D = ks;
        setVar(vks);
        return true;
    case gdNonsynOnly:
        if (!nonsynonymous(ka, vka))
            return false;
        AResult.D = ka;
        setVar(vka);
        return true;
    case gdSyn4Fold:
        AResult.D = c4.K;
        setVar(c4.VK);
        return true;
    case gdNonsyn0Fold:
        AResult.D = c0.K;
        setVar(c0.VK);
        return true;
    case gdRatioSynNonsyn:
    case gdRatioNonsynSyn:
    case gdDiffSynNonsyn:
    case gdPurifySelTest:
    case gdDiffNonsynSyn:
    case gdNeutralEvolTest:
    case gdPosSelTest: {
        // The quantity named first is computed first, and since the second is skipped when it
        // fails, the recorded error belongs to that leading quantity.
        const bool synFirst = component == gdRatioSynNonsyn || component == gdDiffSynNonsyn ||
                              component == gdPurifySelTest;
        const bool ok = synFirst ? synonymous(ks, vks) && nonsynonymous(ka, vka)
                                 : nonsynonymous(ka, vka) && synonymous(ks, vks);
        if (!ok)
            return false;
        if (component == gdRatioSynNonsyn || component == gdRatioNonsynSyn) {
            const double den = component == gdRatioSynNonsyn ? ka : ks;
            if (!(den > 0.0))
                return check.Fail(
                    ErrorCodeInvalidDistances,
                    component == gdRatioSynNonsyn
                        ? QStringLiteral(
                              "The ratio could not be computed: the nonsynonymous distance is 0.")
                        : QStringLiteral(
                              "The ratio could not be computed: the synonymous distance is 0."));
            AResult.D = (component == gdRatioSynNonsyn ? ks : ka) / den;
            return true;
        }
        AResult.D = synFirst ? ks - ka : ka - ks;
        setVar(vks + vka);
        return true;
    }
    default:
        return check.Fail(
            ErrorCodeUnexpected,
            QStringLiteral("The distance component \"%1\" is not available for this method.")
                .arg(DistanceComponentText(component)));
    }
}

// Turns nucleotide letters into one code per triplet, the form the pair methods index by site.
// Nine bases give three codes, read from offsets 0, 3 and 6; an empty string passes the length
// check and gives an empty vector.
std::vector<std::uint8_t> CodonCodesOf(const QString &ALetters)
{
    if (ALetters.size() % 3 != 0)
        RaiseErrorMessage(
            ErrorCodeNotCodingData,
            QStringLiteral(
                "The sequence has %1 bases, not a multiple of three: it cannot be read as codons.")
                .arg(ALetters.size()),
            true);
    std::vector<std::uint8_t> codes;
    codes.reserve(static_cast<std::size_t>(ALetters.size() / 3));
    for (qsizetype k = 0; k + 2 < ALetters.size(); k += 3)
        codes.push_back(TCodons::StringToCodon(QStringView(ALetters).mid(k, 3)));
    return codes;
}
