/*
 * Prepares the record of a finished tree analysis for display and moves it into a new tree
 * explorer window. The Show functions call Present with a preparation that sets names, rooting,
 * statistics, indices and summary on the record; Present then calls HandOver, which gives the
 * record to the window, deletes the progress object and runs optional steps on the window. A
 * preparation that empties AInfo ends the display without a window. Failures of both stages arrive
 * in Present, which releases the record and shows or rethrows them. The TResultPresenterSet
 * methods only forward to the free functions.
 */
#include "results/present/ui/TreeResultWindows.h"

#include "datamodel/AnalysisInfo.h"
#include "datamodel/PartitionList.h"
#include "datamodel/TreeData.h"
#include "datamodel/TreeList.h"
#include "datamodel/TreePack.h"
#include "divtime/CorrelationTest.h"
#include "divtime/SiteCoverageComputer.h"
#include "foundation/ErrorMessages.h"
#include "foundation/PrivateFolder.h"
#include "foundation/ProgramFlags.h"
#include "foundation/RuntimeProgress.h"
#include "likelihood/MLTreeAnalyzer.h"
#include "likelihood/ModelInfo.h"
#include "results/AnalysisSummary.h"
#include "results/present/ResultRecord.h"
#include "results/present/TreeResultPresenters.h"
#include "treesearch/ComputeParsimInfo.h"
#include "treewindows/TreeEditTools.h"
#include "treewindows/ui/TreeViewForm.h"

#include <QSpinBox>

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>

namespace {

// A record without a tree pack counts as containing no type at all.
bool Has(const TAnalysisInfo &AInfo, TTreeType AType)
{
    return AInfo.MyTreePack && AInfo.MyTreePack->DoesContain(AType);
}

// An empty list is refused like a missing one, so code after this call may use Items(0) without a
// check.
TTreeList &RequireTrees(TAnalysisInfo &AInfo)
{
    if (!AInfo.MyOriTreeList() || AInfo.MyOriTreeList()->NoOfTrees() == 0)
        throw EVexaError(QStringLiteral("The analysis did not produce a tree to show."));
    return *AInfo.MyOriTreeList();
}

// A divergence-time result: the dated tree first, then the tree it was
// computed on.
TTreeList &RequireDatedTrees(TAnalysisInfo &AInfo)
{
    TTreeList &list = RequireTrees(AInfo);
    if (list.NoOfTrees() < 2)
        throw EVexaError(
            QStringLiteral("The divergence time analysis did not produce a timetree to show."));
    return list;
}

// Turns missing partitions into a message, so callers can use the returned reference directly.
TPartitionList &RequirePartitions(TAnalysisInfo &AInfo)
{
    if (!AInfo.MyBootPartitions)
        throw EVexaError(
            QStringLiteral("The bootstrap gave no partitions to build its consensus from."));
    return *AInfo.MyBootPartitions;
}

void AddToSummary(const TAnalysisInfo &AInfo)
{
    if (TAnalysisSummary *summary = AnalysisSummaryOf(AInfo))
        summary->AddAnalysisInfo(AInfo);
}

// The data coverage of the record's trees, where it has sequences to count.
void ComputeCoverage(TAnalysisInfo &AInfo, bool AEveryTree)
{
    // One of the three sequence sources is enough. A record with none is left as it is, and that
    // is not an error.
    const bool hasSeqs = !AInfo.MyParsimSeqs.empty() || !AInfo.MyDataPartitions.empty() ||
                         (AInfo.MyMLSeqs && !AInfo.MyMLSeqs->isEmpty());
    if (!hasSeqs)
        return;
    TSiteCoverageComputer coverage;
    coverage.Progress = AInfo.MyProgress;
    if (AInfo.MyProgress) {
        AInfo.MyProgress->UpdateRunStatusInfo(QStringLiteral("Status"),
                                              QStringLiteral("Computing data coverage"));
        AInfo.MyProgress->Refresh();
    }
    // The tree list is dereferenced unchecked, so a presenter must have checked or made it before.
    // Without AEveryTree only the tree at index 0 is computed, however many the list holds.
    const int trees = AEveryTree ? AInfo.MyOriTreeList()->NoOfTrees() : 1;
    for (int t = 0; t < trees; ++t)
        coverage.ComputeSiteCoverage(AInfo, t);
}

// Bootstrap names and values on the tree list and its partition list.
void SetBootstrapNames(TAnalysisInfo &AInfo, int AReps, const QString &AValueName)
{
    // Both requirements are tested before the first change, so a failure here leaves the names and
    // values untouched.
    TTreeList &list = RequireTrees(AInfo);
    TPartitionList &partitions = RequirePartitions(AInfo);
    // Appended to the information already there. SetResultTreeListInfo, which sets that
    // information, therefore has to run before this function.
    list.Information << QStringLiteral("No Of Bootstrap Reps = ") + QString::number(AReps);
    list.StatsName = QStringLiteral("Bootstrap value");
    // The total partition frequency is the upper end of the bootstrap values, so it must come from
    // the same partitions that the consensus uses.
    list.MaxStats = partitions.TotalFrequency();
    if (!AValueName.isEmpty())
        list.ValueName = AValueName;
    // Copied after the replicate line was added, so both lists carry it.
    partitions.Information = list.Information;
    partitions.FreqName = QStringLiteral("Frequency");
    partitions.StatsName = QStringLiteral("Bootstrap value");
    if (!AValueName.isEmpty())
        partitions.ValueName = AValueName;
    if (AInfo.MyTaxaNames)
        for (qsizetype i = 0; i < AInfo.MyTaxaNames->size(); ++i)
            partitions.SetOTUName(int(i), AInfo.MyTaxaNames->at(i));
}

// The model record of every tree into the analyzer's list, the first one's
// lines into the summary.
void AddModelInformation(TAnalysisInfo &AInfo, TMLTreeAnalyzer &AAnalyzer)
{
    // Filled from the first tree's model only. With an empty tree list it stays null, and the
    // summary's model list is then set to null too.
    std::unique_ptr<QStringList> lines;
    for (int t = 0; t < AInfo.MyOriTreeList()->NoOfTrees(); ++t) {
        auto model = std::make_unique<TModelInfo>();
        AAnalyzer.GetModelInfo(*model);
        if (!lines)
            lines = std::make_unique<QStringList>(ModelInfoToStrings(*model));
        // One model record is added per tree, so three trees add three records in the order of the
        // tree list.
        AAnalyzer.ModelInfoList.Add(std::move(model));
    }
    if (TAnalysisSummary *summary = AnalysisSummaryOf(AInfo))
        summary->ModelInfoList = std::move(lines);
}

// Hands the record to a new explorer window, which shows it; the progress
// object goes once the window has the record. A window that refuses the
// record is released with it.
using TWindowSteps = std::function<void(TTreeViewForm &)>;

// AAfter runs on the window once it has the record; a failure there
// releases the window with the record.
void HandOver(TAnalysisRecordPtr &AInfo, std::unique_ptr<TComputeParsimInfo> AParsim = {},
              const TWindowSteps &AAfter = {})
{
    // Saved first, because AInfo is empty after the release below.
    TRuntimeProgress *progress = AInfo->MyProgress;
    auto window = std::make_unique<TTreeViewForm>();
    if (AParsim)
        window->SetParsimInfo(std::move(AParsim));
    // From here a plain unique_ptr owns the record. Releasing AInfo gives up its own clean-up,
    // which would also have freed the progress object, so both paths below delete that object by
    // hand.
    std::unique_ptr<TAnalysisInfo> record(AInfo.release());
    // The window must not receive a pointer to an object that is about to be deleted.
    record->MyProgress = nullptr;
    try {
        window->SetAnalysisInfo(std::move(record));
        if (AAfter)
            AAfter(*window);
    } catch (...) {
        // The record itself needs no clean-up here: either the local pointer or the window owns
        // it.
        delete progress;
        // Nothing of the result is worth saving now.
        window->AskToSaveOnClose = false;
        throw;
    }
    // Waits until the window steps are done. After this the window is no longer owned here.
    delete progress;
    (void)window.release(); // closes and deletes itself
}

using TPreparation = std::function<std::unique_ptr<TComputeParsimInfo>(TAnalysisInfo &)>;

// Runs one presenter; a failure shows APrefix (empty: the error box) and
// the message, and releases what the presenter still holds.
// With ARaise the failure goes on to the caller instead, once the record is
// released.
bool Present(TAnalysisRecordPtr &AInfo, const TPreparation &APrepare, const QString &APrefix,
             const TWindowSteps &AAfter = {}, bool ARaise = false)
{
    // The bare throw passes on the exception being handled, so this may only be called inside a
    // catch block. Without ARaise it does nothing and the handler goes on to show the message.
    const auto raise = [&] {
        if (ARaise) {
            AInfo.reset();
            throw;
        }
    };
    try {
        TAnalysisInfo &info = RequireResult(AInfo);
        std::unique_ptr<TComputeParsimInfo> parsim = APrepare(info);
        // The test must be on AInfo: when the preparation has reset it, info refers to a destroyed
        // record. This is the one case that returns false.
        if (!AInfo)
            return false; // the preparation ended the display
        HandOver(AInfo, std::move(parsim), AAfter);
        return true;
    } catch (const EVexaError &E) {
        raise();
        // An empty prefix selects the error box, a given one the information message. With a
        // prefix, an exception that has no text is not shown.
        if (APrefix.isEmpty())
            ShowExceptionMessage(E);
        else if (!E.message().isEmpty())
            MessageSink().ShowInformation(QStringLiteral("Information"), APrefix + E.message());
    } catch (const std::exception &E) {
        raise();
        MessageSink().ShowInformation(
            QStringLiteral("Information"),
            (APrefix.isEmpty() ? QStringLiteral("Oh no! An error has occurred: ") : APrefix) +
                QString::fromUtf8(E.what()));
    }
    // When HandOver had already taken the record, AInfo is empty and this does nothing. A failure
    // that was shown still returns true.
    AInfo.reset();
    return true;
}

const QString PlainError = QStringLiteral("Oh no! An error has occurred: ");
const QString TreeError = QStringLiteral("Oh no! An error occurred when displaying the tree: ");

// Computes the six indices of the first tree and writes them to the tree list and the summary. The
// returned object goes on through Present to the window. The list must already hold a tree, which
// the callers ensure with RequireTrees.
std::unique_ptr<TComputeParsimInfo> ParsimonyIndices(TAnalysisInfo &AInfo, bool ABootstrap)
{
    TTreeList &list = *AInfo.MyOriTreeList();
    if (AInfo.MyParsimSeqs.empty())
        throw EVexaError(
            QStringLiteral("The parsimony result holds no sequences to compute its indices on."));
    auto parsim = std::make_unique<TComputeParsimInfo>();
    parsim->SetIsNuc(!AInfo.isAminoAcid());
    parsim->NoOfSites = AInfo.NoOfSites;
    // Works on the record's own sequences; the record and this object go to the same window
    // afterwards.
    parsim->SetSeqs(&AInfo.MyParsimSeqs);
    parsim->SetTreeData(*list.Items(0));
    TParsimonyIndices indices;
    double *v = indices.Values;
    // The output order is that of TParsimonyIndices, which AddParsimonyIndexLines relies on to
    // name the values.
    parsim->ComputeTreeIndices(v[0], v[1], v[2], v[3], v[4], v[5]);
    // A consensus keeps the value its tree already has. Otherwise the length is computed here, and
    // it must be set before the lines below read it.
    if (!ABootstrap)
        list.Items(0)->Value = parsim->ComputeTreeLength();
    AddParsimonyIndexLines(list, AnalysisSummaryOf(AInfo), indices, list.Items(0)->Value,
                           ABootstrap);
    list.ValueName = QStringLiteral("TreeLength");
    return parsim;
}

// A result with ancestral states opens showing all of them; one the mutation
// detail window asked for opens at the site of its mutation.
void ShowAncestralStates(TTreeViewForm &AWindow)
{
    const TAnalysisInfo *info = AWindow.Model().AnalysisInfo();
    if (!info || !Has(*info, ttAncState))
        return;
    AWindow.ActionAncStateMode(QStringLiteral("all"));
    // A query index below 1 names no site, so the site box then keeps its value.
    if (info->IsDrovaAnalysis && info->DrovaQueryIndex >= 1)
        AWindow.SiteNumberBox()->setValue(info->DrovaQueryIndex);
}

// The mutation detail window's ancestors are read on the tree rooted on its
// outgroup (the launcher marks it), drawn as a topology.
void ShowAsMutationTree(TTreeViewForm &AWindow)
{
    const TAnalysisInfo *info = AWindow.Model().AnalysisInfo();
    if (!info || !info->IsDrovaAnalysis)
        return;
    AWindow.ActionRootByOutgroupExecute();
    // Triggering a checked action could switch the topology view off again, so it is triggered
    // only when unchecked.
    if (QAction *topology = AWindow.Action(QStringLiteral("ActionTopology"));
        topology && !topology->isChecked())
        topology->trigger();
}

} // namespace

// Saves the window's session to a temporary file and loads it back into the same window. It
// returns true or throws, and in both cases the program is told to quit.
bool TestTreeSessionRoundTrip(TTreeViewForm &AWindow)
{
    // The clean-up sits in a destructor so that it also runs when one of the two steps below
    // throws.
    struct TEnd
    {
        QString File;
        TTreeViewForm &Window;
        ~TEnd()
        {
            QFile::remove(File);
            // Cleared before close, so that closing does not stop to ask about saving.
            Window.AskToSaveOnClose = false;
            Window.close();
            QCoreApplication::exit(0);
        }
    } end{NextAvailableFileName(
              QDir(GetTempFolder()).filePath(QStringLiteral("vexa_tree_session_test.vtsx"))),
          AWindow};
    if (!AWindow.SaveSession(end.File))
        throw EVexaError(QStringLiteral("tree session (SAVE) file test failed"));
    if (!AWindow.RetrieveSession(end.File))
        throw EVexaError(QStringLiteral("tree session (LOAD) file test failed"));
    qInfo().noquote() << "VEXA: tree session self-test passed";
    return true;
}

void ShowDistanceTreesInExplorer(TAnalysisRecordPtr AInfo)
{
    Present(
        AInfo,
        [](TAnalysisInfo &AI) {
            HideResultProgress(AI);
            TTreeList &list = RequireTrees(AI);
            SetResultTreeListInfo(AI);
            if (Has(AI, ttCPTest)) {
                list.StatsName = QStringLiteral("CP value");
                // CP values are percentages, so their scale ends at 100.
                list.MaxStats = 100.0;
            }
            // UPGMA yields a rooted tree; results of the other methods are shown as unrooted.
            list.isRooted = Has(AI, ttUPGMA);
            AddToSummary(AI);
            return std::unique_ptr<TComputeParsimInfo>();
        },
        QString());
}

void ShowDistBootstrapTreesInExplorer(TAnalysisRecordPtr AInfo)
{
    Present(
        AInfo,
        [&AInfo](TAnalysisInfo &AI) {
            if (CheckBootstrapReplicates(AI)) {
                // AI refers to the record that this line destroys, so the lambda must return
                // without touching it. Present sees the empty AInfo and opens no window.
                AInfo.reset();
                return std::unique_ptr<TComputeParsimInfo>();
            }
            TTreeList &list = RequireTrees(AI);
            SetResultTreeListInfo(AI);
            // Read after the check, which may have lowered it: with 480 good replicates of 500,
            // the line says 480.
            SetBootstrapNames(AI, AI.NoOfReps, QString());
            list.isRooted = Has(AI, ttUPGMA);
            // The distances are moved to the partition list, not copied. The clear that follows
            // puts the record's matrix into a defined empty state.
            RequirePartitions(AI).DistanceMatrix = std::move(AI.MyBootD);
            AI.MyBootD.clear();
            AddToSummary(AI);
            return std::unique_ptr<TComputeParsimInfo>();
        },
        QString());
}

void ShowMPTreesInExplorer(TAnalysisRecordPtr AInfo)
{
    Present(
        AInfo,
        [](TAnalysisInfo &AI) {
            TTreeList &list = RequireTrees(AI);
            SetResultTreeListInfo(AI);
            list.isRooted = false;
            // Runs after the information lines were set, because it appends the index lines to
            // them.
            auto parsim = ParsimonyIndices(AI, false);
            HalveSearchLevel(AI);
            ComputeCoverage(AI, false);
            AddToSummary(AI);
            return parsim;
        },
        QString(), ShowAncestralStates);
}

void ShowMPBootstrapTreesInExplorer(TAnalysisRecordPtr AInfo)
{
    Present(
        AInfo,
        [&AInfo](TAnalysisInfo &AI) {
            if (CheckBootstrapReplicates(AI)) {
                AInfo.reset();
                return std::unique_ptr<TComputeParsimInfo>();
            }
            // Called for its check alone; the later steps use the first tree.
            RequireTrees(AI);
            SetResultTreeListInfo(AI);
            SetBootstrapNames(AI, AI.BootReps, QString());
            // With true the consensus keeps its tree value, and the lines get the bootstrap
            // wording.
            auto parsim = ParsimonyIndices(AI, true);
            // Here coverage is computed for every tree in the list, unlike the plain parsimony
            // display, which needs only the first.
            ComputeCoverage(AI, true);
            AddToSummary(AI);
            return parsim;
        },
        PlainError);
}

void ShowMLTreesInExplorer(TAnalysisRecordPtr AInfo)
{
    // A null record skips this test and goes on to Present, where RequireResult raises the message
    // for it.
    if (AInfo && !Has(*AInfo, ttInferTree) && !Has(*AInfo, ttAncState) && !Has(*AInfo, ttBLens)) {
        // Nothing to show in a tree window: the record and its analyzer go.
        AInfo.reset();
        return;
    }
    Present(
        AInfo,
        [](TAnalysisInfo &AI) {
            TMLTreeAnalyzer &analyzer = ResultAnalyzer(AI);
            // Leaves exactly one tree in a list that surely exists, which the unchecked uses of
            // the list below rely on.
            TakeAnalyzerTree(AI, analyzer);
            SetResultTreeListInfo(AI);
            AI.MyOriTreeList()->isRooted = false;
            AI.MyOriTreeList()->ValueName = QStringLiteral("LogL");
            HalveSearchLevel(AI);
            ComputeCoverage(AI, false);
            AddToSummary(AI);
            // Loops over the tree list, so it has to follow TakeAnalyzerTree; with that one tree
            // it adds one model record.
            AddModelInformation(AI, analyzer);
            return std::unique_ptr<TComputeParsimInfo>();
        },
        TreeError,
        [](TTreeViewForm &AWindow) {
            // Both steps read the analysis from the window, since the record has left AInfo by
            // now.
            ShowAncestralStates(AWindow);
            ShowAsMutationTree(AWindow);
            // In a session test a failure is not shown but rethrown to the caller, because Present
            // is given IsSessionTest as its last argument.
            if (IsSessionTest && !TestTreeSessionRoundTrip(AWindow))
                throw EVexaError(QStringLiteral("tree session file testing failed"));
        },
        IsSessionTest);
}

bool ShowMLBootstrapTreesInExplorer(TAnalysisRecordPtr AInfo)
{
    // Cleared only when the bootstrap check ends the display. A failure that was reported to the
    // user still returns true.
    bool shown = true;
    Present(
        AInfo,
        [&](TAnalysisInfo &AI) {
            if (CheckBootstrapReplicates(AI)) {
                shown = false;
                AInfo.reset();
                return std::unique_ptr<TComputeParsimInfo>();
            }
            TMLTreeAnalyzer &analyzer = ResultAnalyzer(AI);
            if (!AI.MyOriTreeList())
                AI.SetMyOriTreeList(std::make_unique<TTreeList>());
            // An empty list gets a tree sized for the record's sequences, because
            // SetBootstrapNames refuses a list without trees.
            if (AI.MyOriTreeList()->NoOfTrees() == 0)
                AI.MyOriTreeList()->Add(
                    std::make_unique<TTreeData>(AI.NoOfSeqs, true, true, false));
            SetResultTreeListInfo(AI);
            SetBootstrapNames(AI, AI.BootReps, QStringLiteral("LogL"));
            ComputeCoverage(AI, false);
            AddModelInformation(AI, analyzer);
            AddToSummary(AI);
            return std::unique_ptr<TComputeParsimInfo>();
        },
        QString());
    return shown;
}

void ShowRelTimeBLensResult(TAnalysisRecordPtr AInfo)
{
    Present(
        AInfo,
        [](TAnalysisInfo &AI) {
            // Only the check matters here; the trees' names and rooting stay as the analysis left
            // them.
            RequireDatedTrees(AI);
            return std::unique_ptr<TComputeParsimInfo>();
        },
        QString());
}

void ShowRelTimeMLResult(TAnalysisRecordPtr AInfo, std::unique_ptr<TCorrelationTest> AExtra)
{
    // The developer-mode rate-correlation result is not shown here.
    AExtra.reset();
    Present(
        AInfo,
        [](TAnalysisInfo &AI) {
            RequireDatedTrees(AI).isRooted = true;
            TMLTreeAnalyzer &analyzer = ResultAnalyzer(AI);
            // The first stored model record is preferred; only when the analyzer's list is empty
            // is one filled from the analyzer.
            const TModelInfo model = analyzer.ModelInfoList.Count() > 0
                                         ? *analyzer.ModelInfoList.GetItems(0)
                                         : ResultModelInfo(analyzer);
            if (TAnalysisSummary *summary = AnalysisSummaryOf(AI))
                summary->ModelInfoList = std::make_unique<QStringList>(ModelInfoToStrings(model));
            return std::unique_ptr<TComputeParsimInfo>();
        },
        QString());
}

void ShowRelTimeLSResult(TAnalysisRecordPtr AInfo)
{
    Present(
        AInfo,
        [](TAnalysisInfo &AI) {
            RequireDatedTrees(AI).isRooted = true;
            return std::unique_ptr<TComputeParsimInfo>();
        },
        QString());
}

void ShowGeneDupTreesInExplorer(TAnalysisRecordPtr AInfo)
{
    // Carries the root from the preparation to the window step; -1 means no rerooting. Capturing
    // it by reference works because Present runs both before it returns.
    int rootAt = -1;
    Present(
        AInfo,
        [&rootAt](TAnalysisInfo &AI) {
            TTreeList &list = RequireTrees(AI);
            // Makes the gene duplication record available, which the window step below
            // dereferences without a check.
            TGeneDupsInfo &counts = AI.EnsureGeneDupsInfo();
            // The event counts are taken from the first tree only.
            counts.NumGeneDups = list.Items(0)->NoOfGeneDupEvents();
            counts.NumSpeciations = list.Items(0)->NoOfSpeciationEvents();
            rootAt = counts.GeneDupsRootIndex;
            // Without a progress object there are no option lines, so the list's information
            // becomes empty.
            list.Information = AI.MyProgress ? AI.MyProgress->AnalysisOptions() : QStringList();
            return std::unique_ptr<TComputeParsimInfo>();
        },
        TreeError,
        [&rootAt](TTreeViewForm &AWindow) {
            const TGeneDupsInfo &counts = *AWindow.Model().AnalysisInfo()->GeneDupsInfo();
            TTreeBox &box = AWindow.Model().OriTree();
            box.ShowGeneDupMarkers = true;
            // The window learns of each kind of event only when its count is above zero; the
            // duplication markers are switched on regardless.
            if (counts.NumGeneDups > 0)
                box.HasGeneDups = true;
            if (counts.NumSpeciations > 0) {
                box.HasSpeciations = true;
                box.ShowSpeciationMarkers = true;
            }
            // The record counts nodes from 0, the tree box from 1.
            if (rootAt >= 0)
                ::RootOnNode(AWindow.Model(), AWindow.ToolState(), rootAt + 1);
            // Comes last, so that the tree is redrawn with the new markers and the new root
            // together.
            AWindow.RefreshCurrentTree();
        });
}

// The leading :: picks the free function. Without it the method would call itself without end; the
// same holds for the methods below.
void TResultPresenterSet::ShowDistanceTreesInExplorer(TAnalysisRecordPtr AInfo)
{
    ::ShowDistanceTreesInExplorer(std::move(AInfo));
}
void TResultPresenterSet::ShowDistBootstrapTreesInExplorer(TAnalysisRecordPtr AInfo)
{
    ::ShowDistBootstrapTreesInExplorer(std::move(AInfo));
}
void TResultPresenterSet::ShowMPTreesInExplorer(TAnalysisRecordPtr AInfo)
{
    ::ShowMPTreesInExplorer(std::move(AInfo));
}
void TResultPresenterSet::ShowMPBootstrapTreesInExplorer(TAnalysisRecordPtr AInfo)
{
    ::ShowMPBootstrapTreesInExplorer(std::move(AInfo));
}
void TResultPresenterSet::ShowMLTreesInExplorer(TAnalysisRecordPtr AInfo)
{
    ::ShowMLTreesInExplorer(std::move(AInfo));
}
bool TResultPresenterSet::ShowMLBootstrapTreesInExplorer(TAnalysisRecordPtr AInfo)
{
    // The answer is passed on so that the caller learns whether the bootstrap check ended the
    // display.
    return ::ShowMLBootstrapTreesInExplorer(std::move(AInfo));
}
void TResultPresenterSet::ShowRelTimeBLensResult(TAnalysisRecordPtr AInfo)
{
    ::ShowRelTimeBLensResult(std::move(AInfo));
}
void TResultPresenterSet::ShowRelTimeMLResult(TAnalysisRecordPtr AInfo,
                                              std::unique_ptr<TCorrelationTest> AExtra)
{
    ::ShowRelTimeMLResult(std::move(AInfo), std::move(AExtra));
}
void TResultPresenterSet::ShowRelTimeLSResult(TAnalysisRecordPtr AInfo)
{
    ::ShowRelTimeLSResult(std::move(AInfo));
}
