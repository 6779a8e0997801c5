/*
 * Computes nucleotide distances, either for the whole matrix by one composite likelihood fit or
 * pair by pair through ComputePair. Both ways start from CountPair, which reads the bit planes
 * built by PrepareComputation or, with weights or without planes, the sequence codes. The matrix
 * way turns counts into proportions and frequencies, hands them to TCompositeLikelihood, and reads
 * the fitted distances back into M. Its row jobs only note a failure in their own row's slot; the
 * error is raised after the rows have finished.
 */
#include "distance/NucDist.h"

#include "distance/CompositeLikelihood.h"
#include "distance/CompositionMeasures.h"
#include "distance/DistanceError.h"
#include "distance/NucDistFormulas.h"
#include "foundation/ErrorMessages.h"
#include "foundation/ResidueCodes.h"
#include "foundation/VexaRandom.h"

TNucDist::TNucDist() = default;
TNucDist::~TNucDist() = default;

// Fills M below the diagonal only, j < i, and expects its rows to be sized already. Model and
// component are checked before any counting, so an unsupported choice fails at once.
void TNucDist::ComputeDistanceMatrix(TDoubleMatrix &M, bool)
{
    const TDistOptions &o = Options();
    const int n = NoOfSeqs();
    const bool commonSites = o.DistComponent == gdCommonSites;
    if (!commonSites && o.DistModel != gdMCL && o.DistModel != gdTamuraNei)
        RaiseErrorMessage(
            ErrorCodeUnexpected,
            QStringLiteral("The distance method \"%1\" has no estimation of all pairs at once.")
                .arg(DistanceMethodText(o.DistModel)),
            true);
    const TDistType part = o.DistComponent;
    if (!commonSites && part != gdNone && part != gdAll && part != gdNucTsOnly &&
        part != gdNucTvOnly && part != gdNucRatioTsTv)
        RaiseErrorMessage(NucPairFailureCode(TNucPairFailure::UnknownComponent),
                          NucPairFailureMessage(TNucPairFailure::UnknownComponent, 0, 0), true);

    // A shape of 0 tells the estimation to use plain exponential decay in place of gamma rates.
    TCompositeLikelihood mcl(n, NoOfSites(), o.IsHetero, o.IsGamma ? GammaPara() : 0.0);
    // Counting; per row, the first pair without common sites and whether a code was bad.
    std::vector<int> noSitesAt(static_cast<std::size_t>(n), -1);
    // Elements are char because std::vector<bool> packs its flags into shared words, and rows on
    // different threads would then race when writing neighbouring flags.
    std::vector<char> badCode(static_cast<std::size_t>(n), 0);
    RunRows(
        [&](int i) {
            for (int j = 0; j < i; ++j) {
                TNucPairCounts c;
                if (!CountPair(i, j, c)) {
                    badCode[static_cast<std::size_t>(i)] = 1;
                    return;
                }
                if (commonSites)
                    M[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] = c.L;
                // Leaving the row here also keeps the divisions by c.L below from dividing by
                // zero.
                if (c.L <= 0.0) {
                    noSitesAt[static_cast<std::size_t>(i)] = j;
                    return;
                }
                TCompositeLikelihood::TPair &p = mcl.Pair(i, j);
                // N is indexed by the base codes 0 = A, 1 = T, 2 = C, 3 = G. Cells (0, 3) and (3,
                // 0) are thus purine transitions: 10 such sites among L = 200 give P1 = 0.05.
                // Cells (1, 2) and (2, 1) are the pyrimidine ones, and the eight remaining cells
                // off the diagonal are transversions.
                p.P1 = (c.N[0][3] + c.N[3][0]) / c.L;
                p.P2 = (c.N[1][2] + c.N[2][1]) / c.L;
                p.Q = (c.N[0][1] + c.N[1][0] + c.N[0][2] + c.N[2][0] + c.N[3][1] + c.N[1][3] +
                       c.N[3][2] + c.N[2][3]) /
                      c.L;
                // A sequence's frequencies are those of its pair with the
                // sequence before it; the first sequence's, of the pair (1, 0).
                if (j == i - 1)
                    for (int x = 0; x < 4; ++x)
                        mcl.SeqFreqs(i)[static_cast<std::size_t>(x)] =
                            (c.N[x][0] + c.N[x][1] + c.N[x][2] + c.N[x][3]) / c.L;
                if (i == 1)
                    for (int x = 0; x < 4; ++x)
                        mcl.SeqFreqs(0)[static_cast<std::size_t>(x)] =
                            (c.N[0][x] + c.N[1][x] + c.N[2][x] + c.N[3][x]) / c.L;
            }
        },
        true);
    // Going through the rows in order makes the reported failure that of the lowest row, however
    // the rows were shared among threads.
    for (int i = 1; i < n; ++i) {
        if (badCode[static_cast<std::size_t>(i)])
            RaiseErrorMessage(NucPairFailureCode(TNucPairFailure::BadCode),
                              NucPairFailureMessage(TNucPairFailure::BadCode, i, 0), true);
        if (noSitesAt[static_cast<std::size_t>(i)] >= 0)
            RaiseErrorMessage(ErrorCodeNoCommonSites,
                              QStringLiteral("No common sites found for the sequence pair (") +
                                  QString::number(i + 1) + QLatin1Char(',') +
                                  QString::number(noSitesAt[static_cast<std::size_t>(i)] + 1) +
                                  QStringLiteral(").") + NoCommonSitesAdvice(),
                              true);
    }
    // The counts are already in M, and the likelihood fit is not needed for them.
    if (commonSites)
        return;

    TCompositeLikelihood::THost host;
    host.RunRows = [this](const std::function<void(int)> &AJob, bool AProgress) {
        RunRows(AJob, AProgress);
    };
    host.Status = [this](const QString &AText) { ReportStatus(AText); };
    host.Percent = [this](int APercent) { ReportPercent(APercent); };
    // Estimate calls this between rounds and outside any row job, so the exception unwinds through
    // Estimate and this method, and M gets no distances.
    host.CheckStop = [this] {
        if (StopRequested())
            RaiseUserStopped();
    };
    mcl.Estimate(host);
    const auto &pi = mcl.MeanFreqs();
    // The fitted values are copied into members because mcl ends with this call; MeanFreqs returns
    // them in the order A, T, C, G.
    Fk1 = mcl.Kappa1();
    Fk2 = mcl.Kappa2();
    FPiA = pi[0];
    FPiT = pi[1];
    FPiC = pi[2];
    FPiG = pi[3];
    FPiR = FPiA + FPiG;
    FPiY = FPiT + FPiC;

    ReportStatus(QStringLiteral("Finalizing"));
    // Per row, the first pair without a ratio.
    std::vector<int> noRatioAt(static_cast<std::size_t>(n), -1);
    RunRows(
        [&](int i) {
            std::vector<double> &row = M[static_cast<std::size_t>(i)];
            for (int j = 0; j < i; ++j) {
                double d = InvalidDist;
                // The check at the top leaves just gdNone and gdAll for the default case, which
                // both mean the whole distance.
                switch (part) {
                case gdNucTsOnly:
                    d = mcl.TransitionPart(i, j);
                    break;
                case gdNucTvOnly:
                    d = mcl.TransversionPart(i, j);
                    break;
                case gdNucRatioTsTv:
                    // Without purines or pyrimidines there is no ratio, and no number stands for
                    // one.
                    if (!mcl.Ratio(i, j, d)) {
                        // Ratio leaves d alone when it fails; the assignment states the result
                        // that the matrix keeps for such a pair.
                        d = InvalidDist;
                        if (noRatioAt[static_cast<std::size_t>(i)] < 0)
                            noRatioAt[static_cast<std::size_t>(i)] = j;
                    }
                    break;
                default:
                    d = mcl.Distance(i, j);
                    break;
                }
                row[static_cast<std::size_t>(j)] = d;
            }
        },
        true);
    // Without abort on failure the matrix is returned with InvalidDist at the pairs that have no
    // ratio. Raising waits until here so that the lowest row is reported and no exception leaves a
    // row job.
    if (IsAbortOnFailure())
        for (int i = 1; i < n; ++i)
            if (noRatioAt[static_cast<std::size_t>(i)] >= 0)
                RaiseErrorMessage(NucPairFailureCode(TNucPairFailure::RatioNoTransversions),
                                  NucPairFailureMessage(TNucPairFailure::RatioNoTransversions, i,
                                                        noRatioAt[static_cast<std::size_t>(i)]),
                                  true);
}

bool TNucDist::UsesPairRandom() const
{
    return IsDisparityTest();
}

// Has to run before unweighted counting can use the planes, and again after the sequences change,
// since CountPair does not notice that planes are out of date.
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

// Weights rule the planes out because a plane count treats every site as occurring once. A false
// result comes only from the direct count and means a code it could not use.
bool TNucDist::CountPair(int I, int J, TNucPairCounts &ACounts) const
{
    const int *weights = Weights();
    if (!weights && !FPlanes.IsEmpty()) {
        FPlanes.Count(I, J, ACounts);
        return true;
    }
    return CountNucPairs(Sequence(I), Sequence(J), weights, NoOfScannedSites(), ACounts);
}

// Returns true with D set, or false with InvalidDist in D and the code and message of the failure.
// The order of the cases matters: the number of common sites is a valid answer even at 0, while
// everything after the check on L may divide by it.
bool TNucDist::ComputePair(int I, int J, TPairResult &AResult) const
{
    const TDistOptions &o = Options();
    auto fail = [&](TNucPairFailure AFailure) {
        AResult.ErrorCode = NucPairFailureCode(AFailure);
        AResult.ErrorMessage = NucPairFailureMessage(AFailure, I, J);
        AResult.D = InvalidDist;
        return false;
    };
    TNucPairCounts counts;
    if (!CountPair(I, J, counts))
        return fail(TNucPairFailure::BadCode);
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
        // Identity beyond chance: 70 identical sites of 100 with base frequencies 0.4, 0.1, 0.1,
        // 0.4 give 0.7 - 0.34 = 0.36.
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
    // D and V are written by the formula itself; on failure D is replaced by InvalidDist, while V
    // keeps whatever the formula left there.
    const TNucPairFailure failure = NucPairDistance(counts, f, AResult.D, AResult.V);
    if (failure != TNucPairFailure::None)
        return fail(failure);
    return true;
}

// The result has one code per letter in the same order, so positions in it match positions in
// ALetters.
std::vector<std::uint8_t> NucleotideCodesOf(const QString &ALetters)
{
    std::vector<std::uint8_t> codes;
    codes.reserve(static_cast<std::size_t>(ALetters.size()));
    for (QChar c : ALetters)
        codes.push_back(NucleotideCharToCode(c));
    return codes;
}

// The copy takes its state through Assign, so a new member that copies need has to be handled
// there.
std::unique_ptr<TSeqDistBase> TNucDist::NewCopy() const
{
    auto copy = std::make_unique<TNucDist>();
    copy->Assign(*this);
    return copy;
}
