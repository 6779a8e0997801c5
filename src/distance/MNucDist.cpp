/*
 * Computes nucleotide distances one pair at a time; the estimation of all pairs at once only
 * reports an error here. PrepareComputation builds bit planes that CountPair reads for unweighted
 * counts, and ComputePair turns those counts into the chosen measure or a failure code.
 * ReleaseComputation drops the planes, after which counting goes back to the sequence codes.
 */
#include "distance/MNucDist.h"

#include "distance/CompositionMeasures.h"
#include "distance/NucDistFormulas.h"
#include "foundation/ErrorMessages.h"
#include "foundation/ResidueCodes.h"
#include "foundation/VexaRandom.h"

TNucDist::TNucDist() = default;
TNucDist::~TNucDist() = default;

void TNucDist::ComputeDistanceMatrix(TDoubleMatrix &, bool)
{
    RaiseErrorMessage(ErrorCodeUnexpected,
                      QStringLiteral("The maximum composite likelihood estimation is not available."), true);
}

bool TNucDist::UsesPairRandom() const
{
    return IsDisparityTest();
}

// The planes hold the sequences as they are now, so this has to run again after the sequences
// change.
void TNucDist::PrepareComputation()
{
    // The bit planes serve the unweighted counts; weighted passes (the
    // bootstrap) count the codes directly.
    FPlanes.Clear();
    std::vector<const std::uint8_t *> seqs;
    for (int i = 0; i < NoOfSeqs(); ++i)
        seqs.push_back(Sequence(i));
    FPlanes.Build(seqs, NoOfSites());
}

void TNucDist::ReleaseComputation()
{
    FPlanes.Clear();
}

// The direct count gives the same kind of result without planes, so a pair can be counted before
// PrepareComputation too. Only that path can return false.
bool TNucDist::CountPair(int I, int J, TNucPairCounts &ACounts) const
{
    const int *weights = Weights();
    if (!weights && !FPlanes.IsEmpty()) {
        FPlanes.Count(I, J, ACounts);
        return true;
    }
    return CountNucPairs(Sequence(I), Sequence(J), weights, NoOfScannedSites(), ACounts);
}

bool TNucDist::ComputePair(int I, int J, TPairResult &AResult) const
{
    const TDistOptions &o = Options();
    // D is overwritten because a formula that failed may already have written to it.
    auto fail = [&](TNucPairFailure AFailure) {
        AResult.ErrorCode = NucPairFailureCode(AFailure);
        AResult.ErrorMessage = NucPairFailureMessage(AFailure, I, J);
        AResult.D = InvalidDist;
        return false;
    };
    TNucPairCounts counts;
    if (!CountPair(I, J, counts))
        return fail(TNucPairFailure::BadCode);
    // Tested before the check on L, so a pair without common sites yields the count 0 here and no
    // failure.
    if (o.DistComponent == gdCommonSites) {
        AResult.D = counts.L;
        return true;
    }
    if (counts.L < 1.0)
        return fail(TNucPairFailure::NoCommonSites);

    const TDistType model = o.DistModel;
    if (IsCompositionMethod())
        return CompositionPair(I, J, counts.Nd, counts.L, 4, NucCodeOther, AResult);
    if (model == gdTestRandom) {
        // Base counts over every scanned site of both sequences, unweighted.
        double b[4] = {};
        const std::uint8_t *s1 = Sequence(I);
        const std::uint8_t *s2 = Sequence(J);
        const int sites = NoOfScannedSites();
        for (int k = 0; k < sites; ++k) {
            if (s1[k] < 4)
                b[s1[k]] += 1.0;
            if (s2[k] < 4)
                b[s2[k]] += 1.0;
        }
        const double S = b[0] + b[1] + b[2] + b[3];
        double sumSq = 0.0;
        for (double x : b)
            sumSq += (x / S) * (x / S);
        // The share of identical sites minus the share expected by chance: L = 100, Nd = 60 and
        // equal base frequencies give 0.4 - 4 * 0.0625 = 0.15.
        AResult.D = (counts.L - counts.Nd) / counts.L - sumSq;
        return true;
    }

    TNucFormulaOptions f;
    f.Model = model;
    f.Component = o.DistComponent;
    f.AnalyticalVar = o.VarType == gdAnalyticalVar;
    f.IsGamma = o.IsGamma;
    f.IsHetero = o.IsHetero;
    f.Alpha = GammaPara();
    f.InvAlpha = InvGammaPara();
    const TNucPairFailure failure = NucPairDistance(counts, f, AResult.D, AResult.V);
    if (failure != TNucPairFailure::None)
        return fail(failure);
    return true;
}

std::vector<std::uint8_t> NucleotideCodesOf(const QString &ALetters)
{
    std::vector<std::uint8_t> codes;
    codes.reserve(static_cast<std::size_t>(ALetters.size()));
    for (QChar c : ALetters)
        codes.push_back(NucleotideCharToCode(c));
    return codes;
}

std::unique_ptr<TSeqDistBase> TNucDist::NewCopy() const
{
    auto copy = std::make_unique<TNucDist>();
    copy->Assign(*this);
    return copy;
}
