/*
 * Drives distance computations over a set of sequences and leaves the formula of a single pair to
 * ComputePair. The two entry points, ComputeDistances and ComputeDistancesSE, check the inputs,
 * open a scope that prepares the data and the thread team, and then either fill the pairwise
 * matrix or go through bootstrap replicates and group averages. The passes share the site weights
 * in FFreqTable, the team and the stop flags. A pair that cannot be computed is stored as
 * InvalidDist, which the averages and variances leave out.
 */
#include "distance/SeqDistBase.h"

#include "distance/CompositionMeasures.h"
#include "distance/DistProgress.h"
#include "distance/DistanceError.h"
#include "distance/NucDistFormulas.h"
#include "distance/PairWorkerTeam.h"
#include "foundation/ErrorMessages.h"
#include "foundation/ProgramFlags.h"
#include "foundation/UserQuestions.h"
#include "foundation/VexaRandom.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <mutex>
#include <new>
#include <thread>

namespace {

// Only the main thread may show a question; a computation on a thread of
// its own waits there for the answer.
TQuestionAnswer AskAnyThread(const QString &AQuestion)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread())
        return UserQuestions().AskYesNo(AQuestion);
    TQuestionAnswer answer = TQuestionAnswer::No;
    // The blocking call would deadlock if the target were the calling thread, hence the test
    // above. Because it blocks until the lambda has run, capturing the locals by reference is
    // sound.
    QMetaObject::invokeMethod(
        app, [&] { answer = UserQuestions().AskYesNo(AQuestion); }, Qt::BlockingQueuedConnection);
    return answer;
}

using TClock = std::chrono::steady_clock;

[[noreturn]] void RaiseUnexpected(const char *AText)
{
    RaiseErrorMessage(ErrorCodeUnexpected, QString::fromLatin1(AText), true);
}

// InvalidDist marks a value that could not be computed, and only values above it count. A NaN
// compares false and is therefore left out as well.
bool IsValid(double AValue)
{
    return AValue > TSeqDistBase::InvalidDist;
}

// Position of the pair I > J when the lower triangle is read row by row: (3, 1) gives 3 * 2 / 2 +
// 1 = 4. With J = 0 it is also the number of pairs in the rows before I, so PairIndex(4, 0) = 6 is
// the pair count of four sequences. The cast comes first so that the product is formed in 64 bits.
long long PairIndex(int I, int J)
{
    return static_cast<long long>(I) * (I - 1) / 2 + J;
}

bool IsDiversity(TDistType AType)
{
    return AType == gdAvgDiversityWithinSubPops || AType == gdInterPopDiversity ||
           AType == gdPropOfInterPopDiversity;
}

bool IsOverallKind(TDistType AType)
{
    return AType == gdOverallMean || AType == gdAvgDiversityForEntirePop || IsDiversity(AType);
}

// Row i needs room for its i cells to the left of the diagonal, so row 0 may be empty and longer
// rows are accepted.
bool LowerTriangleFits(const TDoubleMatrix *M, int N)
{
    if (!M || static_cast<int>(M->size()) < N)
        return false;
    for (int i = 1; i < N; ++i)
        if (static_cast<int>((*M)[static_cast<std::size_t>(i)].size()) < i)
            return false;
    return true;
}

} // namespace

TDistOptions DistOptionsFromPack(const TDistPack &APack)
{
    TDistOptions o;
    o.ComputationType = APack.ComputationType();
    o.DistModel = APack.DistModel();
    o.DistCorrection = APack.DistCorrection();
    o.DistComponent = APack.DistComponent();
    o.VarType = APack.VarType();
    o.IsGamma = APack.DoesContain(gdGamma);
    o.IsHetero = APack.DoesContain(gdHetero);
    o.GammaParameter = APack.GammaParameter();
    o.BootReps = APack.BootReps();
    o.RandSeed = APack.RandSeed();
    o.DisparityIndexTest = APack.DoesContain(gdDisparityIndexTest);
    o.DisparityIndex = APack.DoesContain(gdDisparityIndex);
    o.CompositionDistance = APack.DoesContain(gdCompositionDistance);
    o.SelectionTestType = APack.SelectionTestType();
    o.InaRValue = APack.InaRValue();
    return o;
}

// How a pass reports: the plain pair loop moves the gauge by rows at most
// every 150 ms; the final pass of the group path counts pairs as work units.
struct TSeqDistBase::TPassProgress
{
    // Rows: the pass's share of the pairs; Units: steps of the whole
    // computation; Poll: the percent as it stands, so that the caller's
    // window (and its Stop) is looked at during a long pass.
    enum TKind
    {
        None,
        Rows,
        Units,
        Poll
    } Kind = None;
    // Starts at 1 because the percentage divides by it.
    long long NoOfPairs = 1;
    TClock::time_point Last = TClock::now();
    long long UnitsReported = 0;
};

// Prepares the subclass's data for the passes and releases it however the
// computation ends.
struct TSeqDistBase::TComputationScope
{
    explicit TComputationScope(TSeqDistBase &AEngine) : Engine(AEngine)
    {
        Engine.PrepareComputation();
        Engine.FTeam = std::make_unique<TPairWorkerTeam>(Engine.EffectiveThreads());
    }
    // The team goes first: its destructor joins the helper threads, so none of them can still be
    // reading the row streams or the subclass's data when those are released.
    ~TComputationScope()
    {
        Engine.FTeam.reset();
        Engine.FRowStreams.clear();
        Engine.ReleaseComputation();
    }
    TComputationScope(const TComputationScope &) = delete;
    TComputationScope &operator=(const TComputationScope &) = delete;
    TSeqDistBase &Engine;
};

TSeqDistBase::TSeqDistBase() = default;
TSeqDistBase::~TSeqDistBase() = default;

// Keeps the pointer besides copying the options, because the bootstrap reads its replicate count
// and seed through it. The pack must therefore outlive the runs that use it. A null pack leaves
// the options as they were.
void TSeqDistBase::SetDistPack(const TDistPack *APack)
{
    FDistPack = APack;
    if (APack)
        ApplyOptions(DistOptionsFromPack(*APack));
}

void TSeqDistBase::SetDistOptions(const TDistOptions &AOptions)
{
    FDistPack = nullptr;
    ApplyOptions(AOptions);
}

void TSeqDistBase::ApplyOptions(const TDistOptions &AOptions)
{
    FOptions = AOptions;
    if (FOptions.IsGamma) {
        // A parameter of 0 has no inverse, so 5000 takes its place, with the inverse 0.0002. A
        // parameter of 0.5 is kept and gives 2. Without gamma both fields keep their earlier
        // values.
        FGammaPara = FOptions.GammaParameter == 0.0 ? 5000.0 : FOptions.GammaParameter;
        FInvGammaPara = 1.0 / FGammaPara;
    }
}

void TSeqDistBase::SetRuntimeProgress(IDistProgress *AProgress)
{
    FRuntimeProgress = AProgress;
    FPercent = 0;
    if (FRuntimeProgress && FRuntimeProgress->Progress(0))
        FStopAnswered = true;
}

// The group indices are held by pointer, so the vector must stay alive and unchanged during a run.
// CheckGroupInfo tests them when the run starts, not here.
void TSeqDistBase::SetGroups(int ANoOfGps, const std::vector<int> *AGpId)
{
    FNoOfGps = ANoOfGps;
    FGpId = AGpId;
}

// An empty table means that every site counts once. The length is always taken from the table, so
// the two cannot drift apart through this method.
void TSeqDistBase::SetFreqTable(std::vector<int> ATable)
{
    FFreqTable = std::move(ATable);
    FFreqTableLength = static_cast<int>(FFreqTable.size());
}

// Copies the inputs, options and fitted parameters, so that another engine can compute on the same
// data. Sequences, group indices and the pack are shared by pointer. The output arrays, the
// progress window, the stop flags, the thread team and the random streams are not taken over and
// must be set up on the target.
void TSeqDistBase::Assign(const TSeqDistBase &ASource)
{
    FSequences = ASource.FSequences;
    FNoOfSites = ASource.FNoOfSites;
    FDistPack = ASource.FDistPack;
    FOptions = ASource.FOptions;
    FNoOfGps = ASource.FNoOfGps;
    FGpId = ASource.FGpId;
    FGpSize = ASource.FGpSize;
    FFreqTableLength = ASource.FFreqTableLength;
    FFreqTable = ASource.FFreqTable;
    FGammaPara = ASource.FGammaPara;
    FInvGammaPara = ASource.FInvGammaPara;
    Fk1 = ASource.Fk1;
    Fk2 = ASource.Fk2;
    FPiA = ASource.FPiA;
    FPiG = ASource.FPiG;
    FPiC = ASource.FPiC;
    FPiT = ASource.FPiT;
    FPiR = ASource.FPiR;
    FPiY = ASource.FPiY;
    FParamMeans = ASource.FParamMeans;
    FParamVars = ASource.FParamVars;
    FAbortOnFailure = ASource.FAbortOnFailure;
    FFailedSeqA = ASource.FFailedSeqA;
    FFailedSeqB = ASource.FFailedSeqB;
    FProgressStep = ASource.FProgressStep;
    FProgressCount = ASource.FProgressCount;
    FShowProgress = ASource.FShowProgress;
    FNoOfThreads = ASource.FNoOfThreads;
}

// The later loops index the sequences without further tests, so at least two sequences, at least
// one site and one common length equal to FNoOfSites are demanded here.
void TSeqDistBase::CheckBasicInfo() const
{
    bool ok = FSequences && FSequences->size() >= 2 && FNoOfSites >= 1;
    if (ok)
        for (const TCodeSequence &s : *FSequences)
            ok = ok && static_cast<int>(s.size()) == FNoOfSites;
    if (!ok)
        RaiseUnexpected("Invalid basic information in distance computation.");
}

// The table may be shorter than the sequences but not longer: with 100 sites, 80 entries pass and
// 101 do not.
void TSeqDistBase::CheckFreqTable() const
{
    CheckBasicInfo();
    if (!FFreqTable.empty() && (FFreqTableLength < 1 || FFreqTableLength > FNoOfSites))
        RaiseUnexpected(
            "Invalid bootstrap resample/site frequency information in distance computation.");
}

// Besides checking, this fills FGpSize, which ComputeGroupAverages reads for the net means. It
// must therefore run after a change of groups and before the averages. Without groups it returns
// at once and leaves FGpSize alone.
void TSeqDistBase::CheckGroupInfo()
{
    if (FNoOfGps <= 0)
        return;
    const int n = NoOfSeqs();
    if (!FGpId || static_cast<int>(FGpId->size()) < n || FNoOfGps > n)
        RaiseUnexpected("Group/cluster designation missing for sequences");
    FGpSize.assign(static_cast<std::size_t>(FNoOfGps), 0);
    for (int i = 0; i < n; ++i) {
        const int g = (*FGpId)[static_cast<std::size_t>(i)];
        if (g < 0 || g >= FNoOfGps)
            RaiseUnexpected("Group/cluster designation missing for sequences");
        ++FGpSize[static_cast<std::size_t>(g)];
    }
    // Only a group of two or more sequences has pairs inside it. A within-group mean needs one
    // such group; the net means and the diversity measures need two.
    int multi = 0;
    for (int size : FGpSize) {
        if (size == 0)
            RaiseUnexpected("At least one group/cluster contains 0 sequences.");
        if (size > 1)
            ++multi;
    }
    const TDistType type = FOptions.ComputationType;
    if (type == gdWithinGroupMean && multi < 1)
        RaiseErrorMessage(ErrorCodeTooFewGroups, QStringLiteral("No multi-sequence groups found."),
                          true);
    if (type == gdNetGroupMean && multi < 2)
        RaiseErrorMessage(ErrorCodeTooFewGroups,
                          QStringLiteral("At least two groups with two or more sequences needed."),
                          true);
    if (IsDiversity(type) && multi < 2)
        RaiseErrorMessage(
            ErrorCodeTooFewGroups,
            QStringLiteral("At least two populations with two or more sequences needed."), true);
}

// The variance array is demanded only when a variance is asked for. A computation type outside
// these branches passes without an array, and StoreCells then writes a value only if an overall
// pointer was given.
void TSeqDistBase::CheckOutputArrays() const
{
    const int n = NoOfSeqs();
    const bool var = FOptions.VarType != gdNone;
    const TDistType type = FOptions.ComputationType;
    bool ok = true;
    if (type == gdPairwise) {
        ok = LowerTriangleFits(FDistMat, n) && (!var || LowerTriangleFits(FVarMat, n));
    } else if (IsOverallKind(type)) {
        ok = FOverallMean && (!var || FOverallVar);
    } else if (type == gdWithinGroupMean) {
        auto fits = [&](const std::vector<double> *A) {
            return A && static_cast<int>(A->size()) >= FNoOfGps;
        };
        ok = fits(FWithinGpMeans) && (!var || fits(FWithinGpVars));
    } else if (type == gdBetweenGroupMean || type == gdNetGroupMean) {
        ok = LowerTriangleFits(FBetweenGpMeans, FNoOfGps) &&
             (!var || LowerTriangleFits(FBetweenGpVars, FNoOfGps));
    }
    if (!ok)
        RaiseUnexpected("Distance computer doesn't have (was not provided with) enough memory.");
}

// The group check reads the number of sequences and so follows the basic check. All of it runs
// before a computation scope is opened, so a refused run has prepared nothing.
void TSeqDistBase::CheckAll()
{
    CheckBasicInfo();
    CheckFreqTable();
    CheckGroupInfo();
    CheckOutputArrays();
}

double TSeqDistBase::DeltaVariance(const std::vector<double> &AValues) const
{
    return DeltaVarianceOf(AValues.data(), static_cast<int>(AValues.size()));
}

double TSeqDistBase::CompositionDistance(int K, const std::uint8_t *ASeq1,
                                         const std::uint8_t *ASeq2, std::uint8_t AGapCode,
                                         TCompositionScratch &AScratch) const
{
    return CompositionMeasure(K, ASeq1, ASeq2, Weights(), NoOfScannedSites(), AGapCode,
                              FOptions.DistComponent, AScratch);
}

// Two sources count: the answer given by the progress window and an optional external flag.
// Workers call this between pairs, so both are atomics; relaxed order is enough because no other
// data is published through them.
bool TSeqDistBase::StopRequested() const
{
    return FStopAnswered.load(std::memory_order_relaxed) ||
           (FStopButton && FStopButton->load(std::memory_order_relaxed));
}

void TSeqDistBase::RaiseUserStop() const
{
    RaiseUserStopped();
}

void TSeqDistBase::ReportProgress(int APercent)
{
    // Quiet steps still look at the window, for Stop, but keep the percent.
    if (!FQuietSteps)
        FPercent = std::clamp(APercent, 0, 100);
    if (FRuntimeProgress && FRuntimeProgress->Progress(FPercent))
        FStopAnswered = true;
}

// Turns work units into whole percent and carries the rest over. With a step of 2.5 and 6 units
// the percent rises by trunc(2.4) = 2 and 1 unit remains. A count just equal to the step waits for
// the next call, and a stop is raised only when a step has been completed.
void TSeqDistBase::IncrementProgress(double AUnits)
{
    FProgressCount += AUnits;
    if (FProgressCount > FProgressStep) {
        const double steps = std::trunc(FProgressCount / FProgressStep);
        if (FShowProgress)
            ReportProgress(std::min(100, FPercent + static_cast<int>(steps)));
        FProgressCount -= steps * FProgressStep;
        if (StopRequested())
            RaiseUserStop();
    }
}

// hardware_concurrency may return 0, which the clamp turns into 1. Rows are the units of work and
// row 0 has no pairs, so five sequences use at most four members. The inner maximum keeps the
// clamp's bounds in order for fewer than two sequences.
int TSeqDistBase::EffectiveThreads() const
{
    int threads =
        FNoOfThreads > 0 ? FNoOfThreads : static_cast<int>(std::thread::hardware_concurrency());
    return std::clamp(threads, 1, std::max(1, NoOfSeqs() - 1));
}

namespace {

// Pair k's stream is seeded from the run seed's generator after the k pairs
// before it in loop order took theirs: every pair gets a stream of its own
// (full-state seeding, not one of the few integer seeds) and the same one
// whether it is computed alone or within the matrix.
void SkipPairStreams(TRan1Generator &AMaster, long long ACount)
{
    // The generator seeded here is thrown away; what matters is that the master moves on exactly
    // as it would for real pairs.
    TRan1Generator scratch;
    for (long long k = 0; k < ACount; ++k)
        scratch.SeedFrom(AMaster);
}

} // namespace

// Saves the master's state in front of each row, so that a worker can start at any row without
// replaying the earlier ones. Row 3, for example, gets the state after 1 + 2 = 3 pairs. An empty
// FRowStreams tells RunPairPass that the pairs use no random numbers.
void TSeqDistBase::PreparePairStreams()
{
    FRowStreams.clear();
    if (!UsesPairRandom())
        return;
    const int n = NoOfSeqs();
    TRan1Generator master(FOptions.RandSeed);
    FRowStreams.resize(static_cast<std::size_t>(std::max(n, 1)));
    for (int i = 1; i < n; ++i) {
        FRowStreams[static_cast<std::size_t>(i)] = master;
        SkipPairStreams(master, i);
    }
}

// Computes one pair, I > J, outside a matrix pass. It replays the streams of the pairs in front,
// four of them for (3, 1), so that the random numbers equal those of the matrix. On failure both
// results are set to InvalidDist before anything is raised.
void TSeqDistBase::ComputeDistanceOfPair(int I, int J)
{
    TPairResult r;
    TRan1Generator random;
    if (UsesPairRandom()) {
        TRan1Generator master(FOptions.RandSeed);
        SkipPairStreams(master, PairIndex(I, J));
        random.SeedFrom(master);
        r.Random = &random;
    }
    const bool ok = ComputePair(I, J, r);
    FPairDist = ok ? r.D : InvalidDist;
    FPairVar = ok ? r.V : InvalidDist;
    // Tested before the error, because a pair cut short by a stop may carry no code or message.
    if (!ok && StopRequested())
        RaiseUserStop();
    if (!ok)
        RaiseDistanceError(r.ErrorCode, r.ErrorMessage);
}

// During a computation the scope's team is reused. Otherwise the new team is owned by the caller's
// local pointer, and its threads are joined when that pointer goes out of scope.
TPairWorkerTeam *TSeqDistBase::PassTeam(std::unique_ptr<TPairWorkerTeam> &AOwn)
{
    if (FTeam)
        return FTeam.get();
    AOwn = std::make_unique<TPairWorkerTeam>(EffectiveThreads());
    return AOwn.get();
}

// Fills the lower triangle of AOut, and of AVarOut if given. The members draw rows from a shared
// counter and write only their own rows, so the matrices need no lock. Failures are noted per
// member and merged after the team has ended, which makes the pair reported independent of the
// timing.
void TSeqDistBase::RunPairPass(TDoubleMatrix &AOut, TDoubleMatrix *AVarOut,
                               TPassProgress &AProgress, bool ADeveloperMayAccept)
{
    // A developer who may accept failures needs every pair computed first.
    const bool collect = FAbortOnFailure && ADeveloperMayAccept && IsDeveloper;
    const bool abortEarly = FAbortOnFailure && !collect;
    const int n = NoOfSeqs();
    // A pass outside a computation (a subclass's own use) gets a team of its own.
    std::unique_ptr<TPairWorkerTeam> ownTeam;
    TPairWorkerTeam *team = PassTeam(ownTeam);
    const int threads = team->Size();
    std::atomic<int> nextRow{1};
    std::atomic<long long> pairsDone{0};
    // Smallest index of a failed pair so far; LLONG_MAX stands for none. Workers use it to skip
    // pairs that come later in loop order, since those cannot change which failure is reported.
    std::atomic<long long> firstFailure{LLONG_MAX};
    std::atomic<bool> stopped{false};

    // What each worker saw fail: the earliest and the latest pair in loop order.
    struct TFailures
    {
        long long First = LLONG_MAX;
        int FirstCode = 0;
        QString FirstMessage;
        long long Last = -1;
        int LastI = -1, LastJ = -1;
        std::vector<std::pair<int, int>> Pairs; // every failed pair, when collected
    };
    std::vector<TFailures> failures(static_cast<std::size_t>(threads));

    const bool reports = FShowProgress && FRuntimeProgress && AProgress.Kind != TPassProgress::None;
    const std::function<void()> report = [this] { ReportProgress(FPercent); };
    auto worker = [&](int AThread) {
        TFailures &mine = failures[static_cast<std::size_t>(AThread)];
        TPairResult r;
        if (AThread == 0 && reports)
            r.Report = &report;
        TRan1Generator random;
        TRan1Generator rowSource;
        for (;;) {
            // Only member 0, the calling thread, reports. That is why the fields of AProgress need
            // no protection.
            if (AThread == 0 && AProgress.Kind != TPassProgress::None) {
                const long long done = pairsDone.load(std::memory_order_relaxed);
                if (AProgress.Kind == TPassProgress::Rows ||
                    AProgress.Kind == TPassProgress::Poll) {
                    const auto now = TClock::now();
                    if (FShowProgress && now - AProgress.Last > std::chrono::milliseconds(150)) {
                        ReportProgress(AProgress.Kind == TPassProgress::Poll
                                           ? FPercent
                                           : static_cast<int>(
                                                 std::lround(100.0 * done / AProgress.NoOfPairs)));
                        AProgress.Last = now;
                    }
                } else {
                    // A stop raised here becomes the shared flag, which the other members test
                    // before their next row. It is raised again after the team has finished.
                    try {
                        IncrementProgress(static_cast<double>(done - AProgress.UnitsReported));
                    } catch (const EVexaStopped &) {
                        stopped = true;
                    }
                    AProgress.UnitsReported = done;
                }
            }
            // The atomic increment gives each row to exactly one member. After the last row the
            // counter simply runs past n.
            const int i = nextRow.fetch_add(1);
            if (i >= n || stopped.load(std::memory_order_relaxed) || team->Failed())
                break;
            // Rows are taken in increasing order, so once a pair failed
            // every earlier pair is being or has been computed.
            if (abortEarly && PairIndex(i, 0) > firstFailure.load())
                continue;
            if (!FRowStreams.empty())
                rowSource = FRowStreams[static_cast<std::size_t>(i)];
            std::vector<double> &row = AOut[static_cast<std::size_t>(i)];
            for (int j = 0; j < i; ++j) {
                if (StopRequested()) {
                    stopped = true;
                    break;
                }
                const long long k = PairIndex(i, j);
                // Pairs in front of the failed one still have to be computed, as one of them may
                // fail too and would then be the one to report. After a failure at index 4, pair
                // (3, 0) with index 3 goes on while (3, 2) with index 5 is dropped.
                if (abortEarly && k > firstFailure.load(std::memory_order_relaxed))
                    break;
                // The result object is reused from pair to pair, so old values and an old error
                // code must be cleared.
                r.D = InvalidDist;
                r.V = InvalidDist;
                r.ErrorCode = 0;
                if (!FRowStreams.empty()) {
                    // Seeding moves rowSource on, so this has to happen once per pair and in the
                    // order of j; otherwise pair j would not get the stream it has when computed
                    // alone.
                    random.SeedFrom(rowSource);
                    r.Random = &random;
                }
                bool ok;
                try {
                    ok = ComputePair(i, j, r);
                } catch (const std::bad_alloc &) {
                    throw; // not a fault of the pair: the computation cannot go on
                } catch (const EVexaError &e) {
                    // A thrown error is turned into the code and message that a plain failure
                    // would return, so one faulty pair does not end the pass by itself.
                    ok = false;
                    r.ErrorCode = e.helpContext() > 0 ? e.helpContext() : ErrorCodeUnexpected;
                    r.ErrorMessage = e.message();
                } catch (const std::exception &e) {
                    ok = false;
                    r.ErrorCode = ErrorCodeUnexpected;
                    r.ErrorMessage = QString::fromLocal8Bit(e.what());
                }
                if (!ok && StopRequested()) {
                    // The pair ended early on the stop request, not on a fault.
                    stopped = true;
                    break;
                }
                if (!ok) {
                    // A failed ComputePair may have left a partial value behind; the marker makes
                    // the averages skip the cell.
                    r.D = InvalidDist;
                    r.V = InvalidDist;
                    if (k < mine.First) {
                        mine.First = k;
                        mine.FirstCode = r.ErrorCode;
                        mine.FirstMessage = r.ErrorMessage;
                    }
                    if (k > mine.Last) {
                        mine.Last = k;
                        mine.LastI = i;
                        mine.LastJ = j;
                    }
                    if (collect)
                        mine.Pairs.emplace_back(i, j);
                    if (abortEarly) {
                        // Lowers the shared minimum without a lock. When the exchange fails, seen
                        // is reloaded and the test repeated, so the loop ends once k is stored or
                        // a smaller index is found there. With k = 4, a stored 9 is replaced and a
                        // stored 2 is kept.
                        long long seen = firstFailure.load();
                        while (k < seen && !firstFailure.compare_exchange_weak(seen, k)) {
                        }
                    }
                }
                row[static_cast<std::size_t>(j)] = r.D;
                if (AVarOut)
                    (*AVarOut)[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] = r.V;
                // The calling thread may be the one whose window, and its
                // Stop, is looked at only while it reports, and a row of slow
                // pairs (the disparity test's replicates) takes seconds: it
                // reports after each pair, and the window's side decides when
                // to draw.
                if (r.Report)
                    (*r.Report)();
            }
            // Counts the whole row even if it was left early; the number serves only the progress
            // display.
            pairsDone.fetch_add(i, std::memory_order_relaxed);
        }
    };
    team->Run(worker);

    // A stop comes before any failure, since the matrix is incomplete and the failures seen so far
    // may not include the first one.
    if (stopped || StopRequested())
        RaiseUserStop();
    const TFailures *first = nullptr;
    const TFailures *last = nullptr;
    for (const TFailures &f : failures) {
        if (f.First != LLONG_MAX && (!first || f.First < first->First))
            first = &f;
        if (f.Last >= 0 && (!last || f.Last > last->Last))
            last = &f;
    }
    if (collect && first &&
        AskAnyThread(QStringLiteral("Do you want to set all invalid distances to 10.0?")) ==
            TQuestionAnswer::Yes) {
        // Only the distances are replaced; a variance matrix keeps InvalidDist for these pairs.
        // Clearing first then prevents the error below.
        for (const TFailures &f : failures)
            for (const auto &[i, j] : f.Pairs)
                AOut[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] = 10.0;
        first = nullptr;
    }
    if (FAbortOnFailure && first) {
        // The pair reported is the first in loop order, whatever the thread count.
        long long k = first->First;
        // Inverts PairIndex. For k = 4 the row starts are 1, 3 and 6 for rows 2, 3 and 4, so the
        // loop stops at i = 3, and j = 4 - 3 = 1.
        int i = 1;
        while (PairIndex(i + 1, 0) <= k)
            ++i;
        FFailedSeqA = i;
        FFailedSeqB = static_cast<int>(k - PairIndex(i, 0));
        RaiseDistanceError(first->FirstCode, first->FirstMessage);
    }
    // When the pass goes on in spite of failures, the pair remembered is the latest in loop order,
    // as a plain sequential loop would leave it.
    if (last) {
        FFailedSeqA = last->LastI;
        FFailedSeqB = last->LastJ;
    }
}

// Hands the rows 1 to n - 1 to the team, one call of AJob per row. Calls for different rows may
// run at the same time, so a job must not write to data that another row uses without protection
// of its own. What a job throws comes back to the caller through the team.
void TSeqDistBase::RunRows(const std::function<void(int ARow)> &AJob, bool AProgress)
{
    const int n = NoOfSeqs();
    std::unique_ptr<TPairWorkerTeam> ownTeam;
    TPairWorkerTeam *team = PassTeam(ownTeam);
    std::atomic<int> nextRow{1};
    std::atomic<long long> pairsDone{0};
    std::atomic<bool> stopped{false};
    const long long noOfPairs = std::max<long long>(1, PairIndex(n, 0));
    TClock::time_point last = TClock::now();
    team->Run([&](int AMember) {
        for (;;) {
            if (AMember == 0 && AProgress && FShowProgress) {
                const auto now = TClock::now();
                if (now - last > std::chrono::milliseconds(150)) {
                    ReportProgress(
                        static_cast<int>(std::lround(100.0 * pairsDone.load() / noOfPairs)));
                    last = now;
                }
            }
            // Looked at between rows only: a row already begun runs to its end unless the job
            // tests for a stop itself.
            if (StopRequested())
                stopped = true;
            const int i = nextRow.fetch_add(1);
            if (i >= n || stopped.load(std::memory_order_relaxed) || team->Failed())
                break;
            AJob(i);
            pairsDone.fetch_add(i, std::memory_order_relaxed);
        }
    });
    if (stopped || StopRequested())
        RaiseUserStop();
}

void TSeqDistBase::ReportStatus(const QString &AValue)
{
    if (FShowProgress && FRuntimeProgress && !FQuietSteps)
        FRuntimeProgress->SetStatus(QStringLiteral("Status"), AValue);
}

void TSeqDistBase::ReportPercent(int APercent)
{
    if (FShowProgress)
        ReportProgress(APercent);
}

bool TSeqDistBase::ComputeDistances()
{
    CheckAll();
    // An answer left over from an earlier run must not end this one. The external stop flag is not
    // cleared.
    FStopAnswered = false;
    const TComputationScope scope(*this);
    PreparePairStreams();
    // Pairwise distances with bootstrap variances take the second route, because they need the
    // replicates although they form no groups.
    if (FOptions.ComputationType == gdPairwise && FOptions.VarType != gdBootstrapVar)
        RunPairLoop();
    else
        RunGroupOrBootstrap(false);
    return true;
}

void TSeqDistBase::RunPairLoop()
{
    TPassProgress progress;
    progress.Kind = TPassProgress::Rows;
    progress.NoOfPairs = std::max<long long>(1, PairIndex(NoOfSeqs(), 0));
    if (FShowProgress) {
        ReportProgress(0);
        if (FRuntimeProgress)
            FRuntimeProgress->SetStatus(QStringLiteral("Status"),
                                        QStringLiteral("Computing distances"));
    }
    // For these two kinds the pair's V is worth keeping. In the disparity test it holds the test
    // statistic, while D holds the probability.
    const bool storeVar =
        FOptions.VarType == gdAnalyticalVar || FOptions.VarType == gdMonteCarloTest;
    RunPairPass(*FDistMat, storeVar ? FVarMat : nullptr, progress, true);
}

bool TSeqDistBase::ComputeDistancesSE()
{
    CheckAll();
    FStopAnswered = false;
    const TComputationScope scope(*this);
    if (FOptions.ComputationType == gdPairwise && FOptions.VarType != gdBootstrapVar) {
        FProgressStep = 1.0;
        FProgressCount = 0.0;
        ComputeDistanceMatrix(*FDistMat, true);
        return true;
    }
    RunGroupOrBootstrap(true);
    return true;
}

// Number of values a computation yields: four groups give 4 within-group means or 4 * 3 / 2 = 6
// between-group means. ComputeGroupAverages and StoreCells rely on this size and on the same order
// of cells.
int TSeqDistBase::NoOfOutputCells() const
{
    const TDistType type = FOptions.ComputationType;
    if (type == gdPairwise)
        return static_cast<int>(PairIndex(NoOfSeqs(), 0));
    if (type == gdWithinGroupMean)
        return std::max(0, FNoOfGps);
    if (type == gdBetweenGroupMean || type == gdNetGroupMean)
        return FNoOfGps > 0 ? FNoOfGps * (FNoOfGps - 1) / 2 : 0;
    return 1;
}

// Computes the averages on the data itself and, for bootstrap variances, first on resampled site
// weights. The replicates work by overwriting FFreqTable, so the order matters: replicates,
// variances, weights put back, then the final pass whose means are stored.
void TSeqDistBase::RunGroupOrBootstrap(bool AByMatrix)
{
    const int n = NoOfSeqs();
    FRepDistMat = NewDistMatrix(n, false);
    const int cells = NoOfOutputCells();
    std::vector<double> values;
    // The caller's weights come back however the replicates end; the final
    // pass uses them.
    struct TWeightsRestorer
    {
        TSeqDistBase &Engine;
        const std::vector<int> Table;
        // Runs when a stop or an error unwinds the stack too, so a broken-off replicate does not
        // leave its resampled weights in the engine.
        ~TWeightsRestorer() { Engine.SetFreqTable(Table); }
    };
    const TWeightsRestorer restorer{*this, FFreqTable};
    const std::vector<int> &callerTable = restorer.Table;

    auto onePass = [&](bool AFinal, TPassProgress &AProgress) {
        if (AByMatrix) {
            ComputeDistanceMatrix(FRepDistMat, AFinal);
        } else {
            RunPairPass(FRepDistMat, nullptr, AProgress);
        }
        ComputeGroupAverages(FRepDistMat, values);
    };

    if (FOptions.VarType == gdBootstrapVar) {
        // With a pack set, these two are read from it now and not from the copied options.
        const int B = FDistPack ? FDistPack->BootReps() : FOptions.BootReps;
        const int seed = FDistPack ? FDistPack->RandSeed() : FOptions.RandSeed;
        // A replicate draws as many sites as the caller's weights add up
        // to, each weighted site standing for as many sites as its weight.
        const int scanned = NoOfScannedSites();
        // Lists the site behind every possible draw. Weights {2, 0, 1} give {0, 0, 2}, so there
        // are three draws and site 0 is twice as likely as site 2. Negative weights count as 0.
        std::vector<int> siteOfDraw;
        for (int k = 0; k < scanned; ++k)
            siteOfDraw.insert(
                siteOfDraw.end(),
                static_cast<std::size_t>(callerTable.empty() ? 1 : std::max(0, callerTable[k])), k);
        const int draws = static_cast<int>(siteOfDraw.size());
        if (draws < 1)
            RaiseUnexpected(
                "Invalid bootstrap resample/site frequency information in distance computation.");
        std::vector<int> drawn;
        // One stream per replicate, all drawn in replicate order from one
        // generator seeded with the options' seed: a run depends on the
        // seed alone, never on the thread count.
        TRan1Generator master(seed);
        std::vector<TRan1Generator> streams(static_cast<std::size_t>(std::max(0, B)));
        for (TRan1Generator &s : streams)
            s.SeedFrom(master);
        std::vector<double> sum(static_cast<std::size_t>(cells), 0.0);
        std::vector<double> sumSq(static_cast<std::size_t>(cells), 0.0);
        std::vector<int> valid(static_cast<std::size_t>(cells), 0);
        std::array<double, 6> paramSum{}, paramSumSq{};
        // One replicate is one unit, so the step is the number of replicates per percent. With 50
        // replicates it is 0.5 and each replicate adds 2 percent.
        FProgressStep = B / 100.0;
        FProgressCount = 0.0;
        if (AByMatrix && FRuntimeProgress)
            FRuntimeProgress->SetStatus(QStringLiteral("Status"),
                                        QStringLiteral("Computing Distances SE"));
        for (int r = 0; r < B; ++r) {
            if (StopRequested())
                RaiseUserStop();
            streams[static_cast<std::size_t>(r)].BootstrapResampleCounts(drawn, draws);
            // Folds the counts per draw back into weights per site. With draws belonging to sites
            // {0, 0, 2} and counts {1, 2, 0} the weights become {3, 0, 0}, and their sum stays 3.
            FFreqTable.assign(static_cast<std::size_t>(scanned), 0);
            for (int e = 0; e < draws; ++e)
                FFreqTable[static_cast<std::size_t>(siteOfDraw[static_cast<std::size_t>(e)])] +=
                    drawn[static_cast<std::size_t>(e)];
            // The table was filled directly and not through SetFreqTable, so its length has to be
            // set by hand.
            FFreqTableLength = scanned;
            TPassProgress poll;
            poll.Kind = TPassProgress::Poll;
            {
                // A replicate's own steps (an estimate's "Finalizing" at 97 %)
                // are not the run's: the bar and status follow the replicates.
                const TQuietSteps quiet(*this);
                onePass(false, poll);
            }
            if (AByMatrix) {
                // This order is also the order in FParamMeans and FParamVars; note that FPiT and
                // FPiC stand before FPiG.
                const double params[6] = {Fk1, Fk2, FPiA, FPiT, FPiC, FPiG};
                for (int p = 0; p < 6; ++p) {
                    paramSum[static_cast<std::size_t>(p)] += params[p];
                    paramSumSq[static_cast<std::size_t>(p)] += params[p] * params[p];
                }
            }
            for (int c = 0; c < cells; ++c) {
                const double x = values[static_cast<std::size_t>(c)];
                // Each cell keeps its own count, because a replicate may fail for one cell and
                // succeed for another.
                if (IsValid(x)) {
                    sum[static_cast<std::size_t>(c)] += x;
                    sumSq[static_cast<std::size_t>(c)] += x * x;
                    ++valid[static_cast<std::size_t>(c)];
                }
            }
            IncrementProgress(1.0);
            // Short replicates report nothing of their own: the caller's
            // window is looked at after each.
            ReportPercent(FPercent);
            if (FRuntimeProgress)
                FRuntimeProgress->SetStatus(QStringLiteral("Bootstrap Rep #"),
                                            QString::number(r + 1) + QLatin1Char('/') +
                                                QString::number(B));
        }
        if (AByMatrix && B > 0)
            for (std::size_t p = 0; p < 6; ++p) {
                FParamMeans[p] = paramSum[p] / B;
                // Mean of the squares minus the square of the mean, divided by B and not by B - 1,
                // unlike the variances of the cells below.
                FParamVars[p] = paramSumSq[p] / B - FParamMeans[p] * FParamMeans[p];
            }
        // Moments over the replicates that gave a value: a replicate in which
        // the cell could not be computed takes no part in its variance.
        std::vector<double> vars(static_cast<std::size_t>(cells), InvalidDist);
        for (std::size_t c = 0; c < vars.size(); ++c) {
            const int count = valid[c];
            // With fewer than 25 valid replicates the variance stays InvalidDist.
            if (count >= 25) {
                const double mean = sum[c] / count;
                const double meanSq = sumSq[c] / count;
                // The factor turns the mean squared deviation into the sample variance: 0.24 over
                // 25 replicates becomes 0.24 * 25 / 24 = 0.25. The maximum removes a tiny negative
                // difference caused by rounding.
                vars[c] = std::max(0.0, meanSq - mean * mean) * count / (count - 1);
            }
        }
        StoreVariances(vars);
        // The final pass must see the caller's weights, and the restorer acts only when the method
        // is left.
        SetFreqTable(callerTable);
    }
    TPassProgress finalProgress;
    finalProgress.Kind = TPassProgress::Units;
    // Units are pairs here. 201 sequences have 20100 pairs and a step of 201; for small sets the
    // step is held at 1.
    FProgressStep = std::max(1.0, PairIndex(n, 0) / 100.0);
    FProgressCount = 0.0;
    if (FOptions.VarType == gdBootstrapVar) {
        // The bar has reached the last replicate; the estimate on the data
        // itself does not start it again.
        ReportStatus(QStringLiteral("Computing distances"));
        const TQuietSteps quiet(*this);
        onePass(true, finalProgress);
    } else {
        onePass(true, finalProgress);
    }
    StoreMeans(values);
}

// Condenses one matrix into the output cells of the computation type. The cells start as
// InvalidDist, so whatever cannot be computed, for want of groups or of valid pairs, keeps that
// marker.
void TSeqDistBase::ComputeGroupAverages(const TDoubleMatrix &APass,
                                        std::vector<double> &AValues) const
{
    const int n = NoOfSeqs();
    const int g = FNoOfGps;
    const TDistType type = FOptions.ComputationType;
    AValues.assign(static_cast<std::size_t>(NoOfOutputCells()), InvalidDist);
    auto group = [&](int i) { return (*FGpId)[static_cast<std::size_t>(i)]; };
    auto cell = [&](int i, int j) {
        return APass[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)];
    };

    if (type == gdPairwise) {
        std::size_t k = 0;
        for (int i = 1; i < n; ++i)
            for (int j = 0; j < i; ++j)
                AValues[k++] = cell(i, j);
        return;
    }
    // Mean over the valid pairs only, regardless of groups; without a valid pair it is
    // InvalidDist.
    auto overall = [&] {
        double s = 0.0;
        long long c = 0;
        for (int i = 1; i < n; ++i)
            for (int j = 0; j < i; ++j)
                if (IsValid(cell(i, j))) {
                    s += cell(i, j);
                    ++c;
                }
        return c > 0 ? s / c : InvalidDist;
    };
    if (type == gdOverallMean || type == gdAvgDiversityForEntirePop) {
        AValues[0] = overall();
        return;
    }
    if (g <= 0 || !FGpId)
        return;
    // Sums and counts of valid pairs within each group (diagonal) and
    // between each pair of groups, the larger group index first.
    std::vector<double> sums(static_cast<std::size_t>(g) * g, 0.0);
    std::vector<long long> counts(static_cast<std::size_t>(g) * g, 0);
    for (int i = 1; i < n; ++i)
        for (int j = 0; j < i; ++j) {
            const double d = cell(i, j);
            if (!IsValid(d))
                continue;
            // Ordering the two indices collects both directions in one cell: a pair from groups 1
            // and 3 always goes to row 3, column 1.
            const int a = std::max(group(i), group(j)), b = std::min(group(i), group(j));
            sums[static_cast<std::size_t>(a) * g + b] += d;
            ++counts[static_cast<std::size_t>(a) * g + b];
        }
    auto mean = [&](int a, int b) {
        const std::size_t at = static_cast<std::size_t>(a) * g + b;
        return counts[at] > 0 ? sums[at] / counts[at] : InvalidDist;
    };
    if (type == gdWithinGroupMean) {
        for (int a = 0; a < g; ++a)
            AValues[static_cast<std::size_t>(a)] = mean(a, a);
        return;
    }
    if (type == gdBetweenGroupMean || type == gdNetGroupMean) {
        std::size_t k = 0;
        for (int a = 1; a < g; ++a)
            for (int b = 0; b < a; ++b, ++k) {
                const double between = mean(a, b);
                if (type == gdBetweenGroupMean || !IsValid(between)) {
                    AValues[k] = between;
                    continue;
                }
                // A group of one has no pairs inside it and contributes nothing to subtract. A
                // larger group must have a valid mean, or the net value is invalid. Between 0.5
                // with within means 0.2 and 0.1 gives 0.5 - 0.1 - 0.05 = 0.35.
                const bool multiA = FGpSize[static_cast<std::size_t>(a)] > 1;
                const bool multiB = FGpSize[static_cast<std::size_t>(b)] > 1;
                const double wa = mean(a, a), wb = mean(b, b);
                if ((multiA && !IsValid(wa)) || (multiB && !IsValid(wb)))
                    AValues[k] = InvalidDist;
                else
                    AValues[k] = between - (multiA ? wa / 2.0 : 0.0) - (multiB ? wb / 2.0 : 0.0);
            }
        return;
    }
    // The diversity measures of subdivided populations.
    double within = 0.0;
    // Plain mean over the groups, whatever their sizes: 0.1 and 0.3 give 0.2. One group without a
    // valid pair, a group of one included, makes the result invalid and ends the loop.
    for (int a = 0; a < g && IsValid(within); ++a) {
        const double w = mean(a, a);
        within = IsValid(w) ? within + w / g : InvalidDist;
    }
    if (type == gdAvgDiversityWithinSubPops) {
        AValues[0] = within;
        return;
    }
    const double all = overall();
    if (!IsValid(all) || !IsValid(within)) {
        AValues[0] = InvalidDist;
    } else if (type == gdInterPopDiversity) {
        // The share of the overall mean that lies between the groups; the last branch divides it
        // by the overall mean, so 0.4 overall and 0.3 within give 0.1 here and 0.25 there.
        AValues[0] = all - within;
    } else {
        // 0/0 when every pair is identical: not computable.
        AValues[0] = all != 0.0 ? (all - within) / all : InvalidDist;
    }
}

void TSeqDistBase::StoreMeans(const std::vector<double> &AValues)
{
    StoreCells(AValues, FDistMat, FWithinGpMeans, FBetweenGpMeans, FOverallMean);
}

void TSeqDistBase::StoreVariances(const std::vector<double> &AVars)
{
    StoreCells(AVars, FVarMat, FWithinGpVars, FBetweenGpVars, FOverallVar);
}

// Writes the cells to the array that fits the computation type, for means and variances alike. The
// pointers are used unchecked except the overall one, so CheckOutputArrays must have passed.
void TSeqDistBase::StoreCells(const std::vector<double> &AValues, TDoubleMatrix *APairs,
                              std::vector<double> *AWithin, TDoubleMatrix *ABetween,
                              double *AOverall) const
{
    const TDistType type = FOptions.ComputationType;
    auto lower = [&](TDoubleMatrix &M, int N) {
        // A running index suffices because the cells were filled in the same row-by-row order.
        std::size_t k = 0;
        for (int i = 1; i < N; ++i)
            for (int j = 0; j < i; ++j)
                M[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] = AValues[k++];
    };
    if (type == gdPairwise) {
        lower(*APairs, NoOfSeqs());
    } else if (type == gdWithinGroupMean) {
        for (int a = 0; a < FNoOfGps; ++a)
            (*AWithin)[static_cast<std::size_t>(a)] = AValues[static_cast<std::size_t>(a)];
    } else if (type == gdBetweenGroupMean || type == gdNetGroupMean) {
        lower(*ABetween, FNoOfGps);
    } else if (AOverall && !AValues.empty()) {
        // A run for the fitted pattern alone (the MCL estimates) asks for no mean.
        *AOverall = AValues[0];
    }
}

bool TSeqDistBase::IsDisparityTest(bool AAnyModel) const
{
    return FOptions.DisparityIndexTest && (AAnyModel || FOptions.DistModel == gdNoOfDiff);
}

// The allele frequency model always belongs here. The three composition options count only with
// the number-of-differences model, unless the caller lets them apply to any model.
bool TSeqDistBase::IsCompositionMethod(bool AAnyModel) const
{
    const TDistOptions &o = FOptions;
    return o.DistModel == gdAlleleFreqDist ||
           ((AAnyModel || o.DistModel == gdNoOfDiff) &&
            (o.DisparityIndexTest || o.DisparityIndex || o.CompositionDistance));
}

// Handles one pair by composition, given its number of differences and its length, both counted
// beforehand by the caller. Returns false either with an error set or, after a stop, without one.
// The length must be above 0 when there are differences, since it is a divisor.
bool TSeqDistBase::CompositionPair(int I, int J, double ANd, double ALength, int ANoOfStates,
                                   std::uint8_t AGapCode, TPairResult &AResult,
                                   bool AAnyModel) const
{
    const TDistOptions &o = FOptions;
    auto fail = [&](TNucPairFailure AFailure) {
        AResult.ErrorCode = NucPairFailureCode(AFailure);
        AResult.ErrorMessage = NucPairFailureMessage(AFailure, I, J);
        AResult.D = InvalidDist;
        return false;
    };
    TCompositionScratch scratch;
    if (IsDisparityTest(AAnyModel)) {
        // The test below is handed no weights, so weighted sites are refused before any work is
        // done.
        if (Weights())
            return fail(TNucPairFailure::DisparityWithWeights);
        // Without differences there is nothing to test: probability 1 and statistic 0 stand, and
        // no random numbers are drawn.
        AResult.D = 1.0;
        AResult.V = 0.0;
        if (ANd == 0.0)
            return true;
        const double C =
            CompositionDistance(ANoOfStates, Sequence(I), Sequence(J), AGapCode, scratch);
        // Used when the caller supplied no stream; seeding it from the options keeps the result
        // repeatable.
        TRan1Generator fallback(o.RandSeed);
        const TDisparityTestResult t = DisparityIndexTestOf(
            static_cast<int>(ANd), static_cast<int>(ALength), ANoOfStates, C - ANd, Sequence(I),
            Sequence(J), NoOfScannedSites(), AGapCode, o.BootReps,
            AResult.Random ? *AResult.Random : fallback, scratch, [this, &AResult] {
                if (AResult.Report)
                    (*AResult.Report)();
                return StopRequested();
            });
        // No code or message is set, which is why the callers ask for a stop before they treat the
        // pair as failed.
        if (t.Stopped)
            return false;
        if (t.SiteMismatch)
            return fail(TNucPairFailure::DisparitySiteMismatch);
        if (t.Unreachable)
            return fail(TNucPairFailure::DisparityUnreachable);
        AResult.D = t.Probability;
        AResult.V = t.Statistic;
        return true;
    }
    AResult.D = 0.0;
    AResult.V = 0.0;
    if (ANd != 0.0) {
        const double C =
            CompositionDistance(ANoOfStates, Sequence(I), Sequence(J), AGapCode, scratch);
        // The index takes the differences off the composition measure and does not go below 0.
        // With C = 12, 8 differences and length 100 it is 0.04, while the composition distance is
        // 0.12.
        if (o.DisparityIndex && o.DistModel != gdAlleleFreqDist)
            AResult.D = std::max(0.0, (C - ANd) / ALength);
        else
            AResult.D = C / ALength;
    }
    return true;
}
