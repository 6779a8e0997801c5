/*
 * Computes or reads a matrix of pairwise distances and starts the thread that builds a tree from
 * it. ProcessSeqDistTreeCommands gets the distances from sequences through a distance engine,
 * ProcessDistTreeCommands from open distance data; both put the matrix into the record and pass
 * the record to a starter that picks the thread by tree type or test. The threads work on pointers
 * into the record, so StartTreeThread gives the record to a terminator before it starts the
 * thread. Matrices, partitions and counts must therefore be in the record before a starter is
 * called, and the caller's pointer is empty afterwards.
 */
#include "launch/run/DistTreeLaunchers.h"

#include "datamodel/AnalysisInfo.h"
#include "datamodel/CalibrationData.h"
#include "datamodel/DistPack.h"
#include "datamodel/InputDistData.h"
#include "datamodel/InputSeqData.h"
#include "datamodel/PartitionList.h"
#include "datamodel/ProcessPack.h"
#include "datamodel/TreeData.h"
#include "datamodel/TreeList.h"
#include "datamodel/TreePack.h"
#include "distance/SeqDistBase.h"
#include "foundation/ErrorMessages.h"
#include "foundation/ProgramFlags.h"
#include "foundation/RuntimeProgress.h"
#include "foundation/VexaWindowInfo.h"
#include "launch/run/AnalysisLaunchers.h"
#include "launch/run/DistanceLauncher.h"
#include "launch/run/LauncherFrame.h"
#include "launch/run/RelTimeLaunchers.h"
#include "launch/run/ResolveUserTree.h"
#include "launch/run/RunMarkers.h"
#include "launch/run/ThreadTerminators.h"
#include "treesearch/BootstrapTreeThread.h"
#include "treesearch/TreeSearchThread.h"

#include <QObject>

#include <cmath>
#include <new>

// Defined here, where SeqDistBase.h is included, so that destroying or replacing an engine sees
// its whole class.
TLaunchDistances::TLaunchDistances() = default;
TLaunchDistances::~TLaunchDistances() = default;
TLaunchDistances::TLaunchDistances(TLaunchDistances &&) noexcept = default;
TLaunchDistances &TLaunchDistances::operator=(TLaunchDistances &&) noexcept = default;

TLaunchDistances NewLaunchDistances(const TAnalysisInfo &AInfo, const QString &ACodeTable)
{
    if (!AInfo.MyDistPack)
        throw EVexaError(QStringLiteral("The analysis has no distance options."));
    TLaunchDistances d;
    // Held on the heap because the engine gets the address of the rows: moving a TLaunchDistances
    // moves the pointer but leaves the rows in place.
    d.Codes = std::make_unique<std::vector<std::vector<std::uint8_t>>>(
        CodeRows(AInfo.MySeqs, AInfo.NoOfSites));
    d.Engine = NewDistanceEngine(*AInfo.MyDistPack, ACodeTable);
    // The engine gets the address of the record's own options, so the record has to live as long
    // as the engine computes.
    d.Engine->SetDistPack(AInfo.MyDistPack.get());
    d.Engine->SetSequences(d.Codes.get());
    d.Engine->SetNoOfSites(AInfo.NoOfSites);
    // A tree needs every distance: a pair without one fails the run with its reason.
    d.Engine->SetAbortOnFailure(true);
    return d;
}

void RunDistanceEngine(TSeqDistBase &AEngine, const TDistPack &APack, TRuntimeProgress *AProgress,
                       TDoubleMatrix &AMatrix)
{
    // Declared before detach and so destroyed after it: the engine drops its pointers while the
    // reporter still exists, also when the computation throws.
    std::unique_ptr<TDistRunProgress> reporter;
    if (AProgress)
        reporter = std::make_unique<TDistRunProgress>(*AProgress);
    // The engine keeps none of these beyond this call.
    struct TDetach
    {
        TSeqDistBase &Engine;
        ~TDetach()
        {
            Engine.SetRuntimeProgress(nullptr);
            Engine.SetStopButton(nullptr);
            Engine.SetDistMatrix(nullptr);
        }
    } detach{AEngine};
    // Without a progress object the engine runs with neither reports nor a stop flag.
    AEngine.SetRuntimeProgress(reporter ? reporter->Reporter() : nullptr);
    AEngine.SetStopButton(reporter ? reporter->StopFlag() : nullptr);
    AEngine.SetDistMatrix(&AMatrix);
    // Both conditions must hold for ComputeDistancesSE; every other choice of options goes through
    // ComputeDistances.
    if (APack.BasicAnalysisType() == gdOneNuc && APack.DoesContain(gdMCL))
        AEngine.ComputeDistancesSE();
    else
        AEngine.ComputeDistances();
}

void ComputeLaunchDistances(TSeqDistBase &AEngine, const TDistPack &APack,
                            TRuntimeProgress *AProgress, TDoubleMatrix &AMatrix,
                            const std::function<void()> &AReleaseProgress)
{
    // Reports a failure and ends the run: the progress is released first so its window is closed
    // before the warning appears, and the exception has an empty message because the user has been
    // told. AProgress may be gone after the release. Being thrown inside a handler, the exception
    // is not caught by the handlers beside it.
    const auto fail = [&](const QString &AText) {
        if (AReleaseProgress)
            AReleaseProgress();
        ShowWarningMessage(AText);
        throw EVexaError(QString());
    };
    try {
        // The bad_alloc handler has to stand before the one for std::exception, its base class, or
        // the memory text would never be shown.
        RunDistanceEngine(AEngine, APack, AProgress, AMatrix);
    } catch (const std::bad_alloc &) {
        fail(QStringLiteral(
            "Oops! VEXA cannot allocate enough memory for this analysis and is unable to complete "
            "the calculation. This is probably due to a very \r\nlarge number of taxa in the input "
            "data file."));
    } catch (const EVexaError &e) {
        // A stop by the user and an error without a message pass on unchanged, with the progress
        // object still in place.
        if (e.helpContext() == ErrorCodeUserStopped || e.message().isEmpty())
            throw;
        fail(QStringLiteral(
                 "Oops! VEXA has encountered an error and cannot continue with this analysis:") +
             e.message());
    } catch (const std::exception &e) {
        fail(QStringLiteral(
                 "Oops! VEXA has encountered an error and cannot continue with this analysis:") +
             QString::fromUtf8(e.what()));
    }
}

// Copies the lower triangle over the upper one and zeroes the diagonal: 0.3 in row 2, column 0
// also becomes row 0, column 2. Whatever stood above the diagonal is lost, so distances must be
// filled in below it.
void MakeSymmetric(TDoubleMatrix &AMatrix)
{
    const std::size_t n = AMatrix.size();
    for (std::size_t i = 0; i < n; ++i) {
        AMatrix[i][i] = 0.0;
        for (std::size_t j = 0; j < i; ++j)
            AMatrix[j][i] = AMatrix[i][j];
    }
}

QString NoCommonSitesForDistancesText()
{
    return QStringLiteral("No common sites found for computing distances.  If you selected the "
                          "complete deletion option then you "
                          "might achieve better results using the pairwise deletion option, as "
                          "complete deletion removes all sites "
                          "containing a gap in any part of the alignment. If you selected the "
                          "pairwise deletion option then VEXA was "
                          "unable to calculate the distance between one and several of the "
                          "sequence pairs in the alignment. To "
                          "identify such pairs compute a pairwise distance matrix using the "
                          "p-distance method and look for the word "
                          "\"n/c\" in place of the pairwise distance value.");
}

// ---- Starters -----------------------------------------------------------------------

namespace {

bool Has(const TAnalysisInfo &AInfo, TTreeType AType)
{
    // A record without tree options has no type at all, so callers need no test of their own.
    return AInfo.MyTreePack && AInfo.MyTreePack->DoesContain(AType);
}

TTreeList &TreesOf(TAnalysisInfo &AInfo)
{
    // The record owns the list, so a reference to it stays good only while the record keeps that
    // list.
    if (!AInfo.MyOriTreeList())
        AInfo.SetMyOriTreeList(std::make_unique<TTreeList>());
    return *AInfo.MyOriTreeList();
}

// The tree the thread fills: the list's first (a user tree, when there is
// one), or a new one of the matrix's taxa appended to the empty list. The
// threads fill the first tree, so a second one would stay empty.
TTreeData &FirstTree(TAnalysisInfo &AInfo, bool AWithStats)
{
    TTreeList &list = TreesOf(AInfo);
    if (list.NoOfTrees() == 0) {
        // The size comes from MyD, so the matrix has to be in the record before a starter is
        // called without a user tree.
        const int n = int(AInfo.MyD.size());
        if (n < 2)
            throw EVexaError(QStringLiteral("The distance matrix holds too few taxa for a tree."));
        if (!list.Add(std::make_unique<TTreeData>(n, true, AWithStats, AWithStats)))
            throw EVexaError(QStringLiteral("The tree of the analysis could not be made."));
    } else if (AWithStats) {
        // A user tree was read without room for the test's results, so the list is switched over
        // to hold them.
        list.SetIsSE(true);
        list.SetIsStats(true);
    }
    // A user tree may come without branch lengths, and the threads are to fill them in.
    if (!list.Items(0)->isBLen())
        list.SetIsBLen(true);
    return *list.Items(0);
}

// The engine and sequences a resampling thread reads until it has ended.
class TDistancesKeep : public QObject
{
public:
    explicit TDistancesKeep(TLaunchDistances ADistances) : Distances(std::move(ADistances)) {}
    TLaunchDistances Distances;
};

void StartTreeThread(TTreeSearchThread *AThread, TAnalysisRecordPtr AInfo, bool AShowProgress,
                     TRunMarkerHold AMarker = {}, std::unique_ptr<QObject> AKeep = {})
{
    // Taken before the move. The terminator owns the record from Attach on, and the reference
    // still names the same object.
    TAnalysisInfo &info = *AInfo;
    TTreeThreadTerminator &terminator =
        TTreeThreadTerminator::Attach(*AThread, std::move(AInfo), std::move(AMarker));
    // The kept object goes to the terminator before the start, so the thread never runs without
    // what it reads.
    if (AKeep)
        terminator.KeepUntilEnd(std::move(AKeep));
    StartAnalysisThread(AThread, info, true, AShowProgress, true);
}

// A bootstrap or interior-branch thread resampling through ADistances.
void StartResampling(TBootstrapCustomTreeThread *AThread, TAnalysisRecordPtr AInfo,
                     TLaunchDistances ADistances)
{
    // No terminator has the thread yet, so it must be deleted here; the record is freed with
    // AInfo.
    if (!ADistances.Engine) {
        delete AThread;
        throw EVexaError(
            QStringLiteral("The bootstrap test has no distance computation to resample."));
    }
    auto keep = std::make_unique<TDistancesKeep>(std::move(ADistances));
    // Refers to an object on the heap, so it stays valid when keep is moved into StartTreeThread
    // below.
    TSeqDistBase &engine = *keep->Distances.Engine;
    // The main thread's progress window is no place for the workers' reports.
    engine.SetRuntimeProgress(nullptr);
    engine.SetStopButton(nullptr);
    engine.SetDistMatrix(nullptr);
    AThread->SetDistComputer(&engine);
    // A run on several workers holds the multithreaded flag until it ends.
    TRunMarkerHold marker =
        AThread->NoOfThreads() > 1 ? TRunMarkerHold::AdoptMultithreadedCalc() : TRunMarkerHold();
    StartTreeThread(AThread, std::move(AInfo), true, std::move(marker), std::move(keep));
}

} // namespace

void LaunchNJTreeThread(TAnalysisRecordPtr AInfo, bool AShowProgress)
{
    TAnalysisInfo &info = *AInfo;
    // The thread gets the addresses of the tree and the matrix inside the record, which is why the
    // record must outlive it; the move below changes the owner, not the addresses.
    auto *thread = new TNJTreeSearchThread(&FirstTree(info, false), &info.MyD);
    StartTreeThread(thread, std::move(AInfo), AShowProgress);
}

void LaunchUPGMATreeThread(TAnalysisRecordPtr AInfo, bool AShowProgress)
{
    TAnalysisInfo &info = *AInfo;
    auto *thread = new TUPGMATreeSearchThread(&FirstTree(info, false), &info.MyD);
    StartTreeThread(thread, std::move(AInfo), AShowProgress);
}

void LaunchMETreeThread(TAnalysisRecordPtr AInfo, bool AShowProgress)
{
    TAnalysisInfo &info = *AInfo;
    // Called for its effect only: this thread takes the whole list, which must hold a tree by
    // then.
    FirstTree(info, false);
    auto *thread = new TMETreeSearchThread(info.MyOriTreeList(), &info.MyD);
    thread->SetIsNJInitialTree(true);
    // The options keep the chosen "ME Search Level" as the search factor
    // (and one tree to retain); without a choice the number of trees leads.
    const double chosen = info.MyTreePack->SearchFactor();
    // The cast drops the fraction, so a factor of 2.7 gives level 2. A factor of 0 falls below 1,
    // and MaxTrees is used instead.
    thread->SetSearchLevel(chosen >= 1.0 ? int(chosen) : info.MyTreePack->MaxTrees());
    StartTreeThread(thread, std::move(AInfo), AShowProgress);
}

void LaunchOLSBLenThread(TAnalysisRecordPtr AInfo)
{
    TAnalysisInfo &info = *AInfo;
    FirstTree(info, false);
    auto *thread = new TOLSBLenThread(info.MyOriTreeList(), &info.MyD);
    // The search starts from the tree in the list, not from a neighbor-joining tree of its own.
    thread->SetIsNJInitialTree(false);
    thread->SetSearchLevel(1);
    StartTreeThread(thread, std::move(AInfo), true);
}

void LaunchOLSPlacementThread(TAnalysisRecordPtr AInfo)
{
    TAnalysisInfo &info = *AInfo;
    FirstTree(info, false);
    auto *thread = new TOLSSearchLastOTUPositionThread(info.MyOriTreeList(), &info.MyD);
    if (info.MyProgress)
        info.MyProgress->SetAnalysisInfo(&info);
    StartTreeThread(thread, std::move(AInfo), true);
}

void LaunchDistTreeThread(TAnalysisRecordPtr AInfo, bool AShowProgress)
{
    const TAnalysisInfo &info = *AInfo;
    // The order decides when the options hold several types: ME comes before NJ, NJ before UPGMA,
    // and branch lengths alone come last, with IsSarvikMode choosing between the two threads for
    // them. Each test is made before AInfo is moved, and without a match the record is freed as
    // the exception leaves.
    if (Has(info, ttME))
        LaunchMETreeThread(std::move(AInfo), AShowProgress);
    else if (Has(info, ttNJ))
        LaunchNJTreeThread(std::move(AInfo), AShowProgress);
    else if (Has(info, ttUPGMA))
        LaunchUPGMATreeThread(std::move(AInfo), AShowProgress);
    else if (Has(info, ttBLens) && IsSarvikMode)
        LaunchOLSPlacementThread(std::move(AInfo));
    else if (Has(info, ttBLens))
        LaunchOLSBLenThread(std::move(AInfo));
    else
        throw EVexaError(QStringLiteral("The tree options name no distance tree method."));
}

void LaunchBootstrapDistTreeThread(TAnalysisRecordPtr AInfo, TLaunchDistances ADistances)
{
    TAnalysisInfo &info = *AInfo;
    TBootstrapCustomTreeThread *thread = nullptr;
    // Same order of precedence as in LaunchDistTreeThread. An unknown method throws before a
    // thread exists, so nothing has to be deleted.
    if (Has(info, ttME)) {
        FirstTree(info, false);
        thread = new TBootstrapMEThread(info.MyOriTreeList(), &info.MyBootD);
    } else if (Has(info, ttNJ)) {
        thread = new TBootstrapNJThread(&FirstTree(info, false), &info.MyBootD);
    } else if (Has(info, ttUPGMA)) {
        thread = new TBootstrapUPGMAThread(&FirstTree(info, false), &info.MyBootD);
    } else {
        throw EVexaError(
            QStringLiteral("The tree options name no distance tree method to bootstrap."));
    }
    // Must precede StartResampling, which reads the number of threads to decide whether the run
    // holds the multithreaded flag.
    thread->SetNoOfThreads(info.NumThreads);
    // A bare pointer into the record, so the caller has to make the partition list first.
    thread->PartitionList = info.MyBootPartitions.get();
    thread->NoOfReps = info.NoOfReps;
    StartResampling(thread, std::move(AInfo), std::move(ADistances));
}

void LaunchInteriorBranchTestThread(TAnalysisRecordPtr AInfo, TLaunchDistances ADistances)
{
    TAnalysisInfo &info = *AInfo;
    // Unlike the bootstrap, this test asks for a tree with room for standard errors and
    // statistics.
    FirstTree(info, true);
    auto *thread = new TBootstrapUserTreeDistThread(info.MyOriTreeList(), &info.MyBootD);
    thread->NoOfReps = info.NoOfReps;
    // 1 for NJ, 2 for ME and 0 for any other type; NJ is tested first, so it wins if both are set.
    thread->TreeMethod = Has(info, ttNJ) ? 1 : Has(info, ttME) ? 2 : 0;
    StartResampling(thread, std::move(AInfo), std::move(ADistances));
}

// ---- Launchers -----------------------------------------------------------------------

namespace {

// The user tree of the options, read with the used taxa's names, and the
// calibrations of the request (or the record's file) on it. Nothing to
// read when the user chose the automatic tree instead.
void ReadLaunchUserTree(TAnalysisInfo &AInfo, const TProcessPack &ARequest, bool ATreeRequired)
{
    if (!ResolveUserTree(AInfo, AInfo.UserTreeFile, AInfo.MyProgress, nullptr, ttNJ, ATreeRequired))
        throw EVexaError(QStringLiteral("User cancelled the calculation"));
    if (!Has(AInfo, ttUserTree))
        return;
    // Read into a list of its own and handed to the record only when it holds a tree, so a failed
    // import leaves the record's list as it was.
    auto list = std::make_unique<TTreeList>();
    if (!list->ImportFromNewick(AInfo.UserTreeNewick, AInfo.MyTaxaNames.get(), false) ||
        list->NoOfTrees() == 0)
        throw EVexaError(QStringLiteral("The user tree cannot be read: ") +
                         list->NewickImportError());
    AInfo.SetMyOriTreeList(std::move(list));
    // The file of the request goes before the one in the record, and the choice is stored back in
    // the record. With neither, the tree stays without calibrations.
    const QString file = !ARequest.CalibrationFileName.isEmpty() ? ARequest.CalibrationFileName
                                                                 : AInfo.CalibrationFile;
    if (!file.isEmpty()) {
        AInfo.CalibrationFile = file;
        AInfo.TakeCalibrations(
            LoadCalibrations(AInfo, file, QStringLiteral("Failed to load calibrations"), false));
    }
}

TAnalysisRecordPtr NewDistTreeRecord(TDistTreeDlgOption AOperation, const TProcessPack &ARequest)
{
    TAnalysisRecordPtr record = CreateLaunchRecord(AOperation, ARequest, true);
    record->DataFilename = GetActiveDataFileName();
    return record;
}

} // namespace

// The lambda works on record by reference. Every successful path ends by moving it into a starter,
// so info must not be used after such a call.
void ProcessSeqDistTreeCommands(TDistTreeDlgOption AOperation, const TProcessPack &ARequest)
{
    TAnalysisRecordPtr record = NewDistTreeRecord(AOperation, ARequest);
    RunLaunch(record, [&] {
        TAnalysisInfo &info = *record;
        if (!TakeAnalysisOptions(info, AOperation))
            return;
        TTreePack &pack = *info.MyTreePack;
        if (ARequest.HasProcessType(ppBuildTumorTree))
            pack.AddType(ttTumorTree);
        ShowPreparingData(info);
        // The last argument says whether a user tree is a must: these two operations work on a
        // given tree, the others can do without one.
        if (pack.DoesContain(ttUserTree))
            ReadLaunchUserTree(info, ARequest,
                               AOperation == dtdoOLSComputeUserTreeBLens ||
                                   AOperation == dtdoOLSInteriorBranchTest);
        PrepareDistData(info);
        // Stops before the engine is built, since no site would be left to compare.
        if (info.NoOfSites < 1)
            RaiseErrorMessage(ErrorCodeNoCommonSites, NoCommonSitesForDistancesText(), true);
        info.MyProgress->AddAnalysisOptions(QStringLiteral("No. of Sites"),
                                            QString::number(info.NoOfSites));

        const bool bootstrap = pack.DoesContain(ttBootstrap);
        const bool cpTest = pack.DoesContain(ttCPTest);
        if (bootstrap) {
            // An unrooted tree of n taxa has n - 3 interior branches: none for three taxa, so
            // nothing to test, and one for four.
            if (info.NoOfSeqs < 4)
                RaiseErrorMessage(
                    ErrorCodeTooFewTaxa,
                    QStringLiteral("At least four taxa are needed for bootstrapping."), true);
            // Tested before the distances are computed, so no long computation is wasted. The flag
            // itself is taken only in StartResampling, by a run on several workers.
            if (RunMarkers().MultithreadedCalcIsRunning()) {
                ShowWarningMessage(
                    QStringLiteral("Bootstrap analyses are multi-threaded but another "
                                   "multi-threaded calculation is running. This "
                                   "bootstrap calculation cannot be launched until the other "
                                   "multi-threaded calculation is "
                                   "completed"));
                info.MyProgress->Hide();
                // The warning has told the user already, hence the empty message.
                throw EVexaError(QString());
            }
        }
        if (cpTest && info.NoOfSeqs < 4)
            RaiseErrorMessage(ErrorCodeTooFewTaxa,
                              QStringLiteral("At least four taxa are needed for the CP Test."),
                              true);

        const int n = info.NoOfSeqs;
        TLaunchDistances distances =
            NewLaunchDistances(info, D_InputSeqData ? D_InputSeqData->GetCodeTable() : QString());
        TDoubleMatrix matrix = NewDistMatrix(n, true);
        ShowRunStatus(info, bootstrap ? QStringLiteral("Checking data for bootstrapping")
                                      : QStringLiteral("Computing distances"));
        // On a failure the callback frees the whole record, and with it the progress window. Both
        // info and info.MyProgress are dangling from then on, which is harmless only because
        // ComputeLaunchDistances then throws and the code below is not reached.
        ComputeLaunchDistances(*distances.Engine, *info.MyDistPack, info.MyProgress, matrix,
                               [&] { record.reset(); });
        MakeSymmetric(matrix);
        // A copy, made before the matrix is moved into MyD, whose address the tree threads get.
        if (AOperation != dtdoSarvik)
            info.MyOriD = matrix;
        if (!bootstrap)
            ShowRunStatus(info, QStringLiteral("Computing tree"));

        // These operations are tested first, so they run their own thread even when the options
        // also hold a bootstrap or CP test.
        if (AOperation == dtdoOLSComputeUserTreeBLens || AOperation == dtdoSarvik) {
            info.MyD = std::move(matrix);
            LaunchDistTreeThread(std::move(record), true);
        } else if (AOperation == dtdoRelTimeLS) {
            // From here on only the matrix is needed: the engine in distances is freed when the
            // lambda ends, while the resampling branches below hand it on to the thread.
            info.MyD = std::move(matrix);
            LaunchRelTimeLSThread(std::move(record));
        } else if (bootstrap || cpTest) {
            // Two matrices are needed: the thread resamples into MyBootD, while MyD keeps the
            // distances of the full data and gives FirstTree the number of taxa.
            info.MyBootD = matrix;
            info.MyD = std::move(matrix);
            info.NoOfReps = pack.BootReps();
            if (bootstrap) {
                ShowRunStatus(info, QStringLiteral("Conducting Bootstrap Test"));
                // Made before the launch, which copies its address into the thread. If both tests
                // are set, the bootstrap is the one that runs.
                info.MyBootPartitions = std::make_unique<TPartitionList>(n, 0);
                LaunchBootstrapDistTreeThread(std::move(record), std::move(distances));
            } else {
                ShowRunStatus(info, QStringLiteral("Conducting Interior-Branch Test"));
                LaunchInteriorBranchTestThread(std::move(record), std::move(distances));
            }
        } else {
            info.MyD = std::move(matrix);
            LaunchDistTreeThread(std::move(record), true);
        }
    });
}

// The counterpart for open distance data: there are no sequences to resample, so it has no engine
// and no bootstrap or interior-branch test.
void ProcessDistTreeCommands(TDistTreeDlgOption AOperation, const TProcessPack &ARequest)
{
    TAnalysisRecordPtr record = NewDistTreeRecord(AOperation, ARequest);
    RunLaunch(record, [&] {
        TAnalysisInfo &info = *record;
        if (!TakeAnalysisOptions(info, AOperation))
            return;
        ShowPreparingData(info);
        // An empty list to begin with; a user tree read below replaces it, otherwise FirstTree
        // adds the tree.
        info.SetMyOriTreeList(std::make_unique<TTreeList>());
        if (info.MyTreePack->DoesContain(ttUserTree))
            ReadLaunchUserTree(info, ARequest,
                               AOperation == dtdoOLSComputeUserTreeBLens ||
                                   AOperation == dtdoSarvik);
        if (!D_InputDistData)
            throw EVexaError(
                QStringLiteral("This analysis needs distance data; no distance data are open."));
        const std::vector<TOtuInfo *> taxa = UsedTaxa(info);
        const int n = int(taxa.size());
        info.NoOfSeqs = n;
        TDoubleMatrix matrix = NewDistMatrix(n, true);
        // Rows and columns follow the order of taxa, so row i belongs to the i-th used taxon.
        D_InputDistData->FillUsedDistMatrix(&matrix, taxa);
        // A distance that is not a number would give a tree without meaning as well.
        for (int i = 1; i < n; ++i)
            for (int j = 0; j < i; ++j) {
                const double d = matrix[size_t(i)][size_t(j)];
                // A NaN is not less than zero, so the first test alone would let it through;
                // isfinite catches it and infinity too. Only the lower triangle is read, 6 pairs
                // for 4 taxa, because MakeSymmetric overwrites the rest.
                if (d < 0.0 || !std::isfinite(d))
                    RaiseErrorMessage(
                        ErrorCodeInvalidDistances,
                        QStringLiteral("Missing data or invalid distances in the marix"), true);
            }
        // The counts are added only when the options do not show this number of taxa yet, which
        // avoids listing them twice.
        if (!info.MyProgress->AnalysisOptions().contains(QStringLiteral("No. of Taxa=") +
                                                         QString::number(n)))
            AddCountOptions(info, true);
        MakeSymmetric(matrix);
        // Copied after MakeSymmetric, so the kept original is a full matrix like MyD.
        info.MyOriD = matrix;
        ShowRunStatus(info, QStringLiteral("Computing tree"));
        info.MyD = std::move(matrix);
        if (AOperation == dtdoRelTimeLS)
            LaunchRelTimeLSThread(std::move(record));
        else
            LaunchDistTreeThread(std::move(record), true);
    });
}
