/*
 * Computes divergence times for the explorer's tree and prepares TimedTree to show them, from a
 * fresh run on OriTree or from a finished RelTime record. A run copies the shown tree into a list,
 * ties a copy of the calibrations to it by taxon name, computes with its own computer and only
 * then writes to the model. Both paths call ShowDatreeTimes after SetTimedTreeList, and its
 * callbacks keep a pointer to the model, which must outlive their use. RunExplorerDatree does not
 * make TimedTree current; NoteDatreeRun does that afterwards.
 */
#include "treewindows/TreeDatree.h"

#include "datamodel/AnalysisInfo.h"
#include "datamodel/CalibrationData.h"
#include "datamodel/TreeData.h"
#include "datamodel/TreeList.h"
#include "divtime/BLenDatree.h"
#include "divtime/ReltimeComputer.h"
#include "foundation/ErrorMessages.h"
#include "likelihood/MLTreeAnalyzer.h"
#include "treewindows/TreeDisplayActions.h"
#include "treewindows/TreeEditTools.h"
#include "treewindows/TreeViewModel.h"

#include <algorithm>

// Creates the set on first request. Code that only asks whether there are calibrations tests
// Calibrations() for null instead, so that asking creates nothing.
TCalibrations &TTreeViewModel::EnsureCalibrations()
{
    if (!FCalibrations)
        FCalibrations = std::make_unique<TCalibrations>();
    return *FCalibrations;
}

std::unique_ptr<TTreeList> ShownTreeList(const TTreeViewModel &M)
{
    const TTreeBox &ori = M.OriTree();
    if (ori.NoOfOTUs() < 3)
        throw EVexaError(QStringLiteral("There is no tree to compute divergence times for."));
    auto tree = std::make_unique<TTreeData>(ori.NoOfOTUs(), ori.GetIsBranchLength(), ori.GetIsSE(),
                                            ori.GetIsStats());
    ori.GetTreeData(*tree);
    auto list = std::make_unique<TTreeList>();
    list->OTUNames = ori.CreateOTUNameList();
    // Set whatever OriTree's own isRooted says: ShowReltimeResult, for one, lowers that flag for a
    // while.
    list->isRooted = true;
    list->Add(std::move(tree));
    return list;
}

namespace {

// The calibration's node in AList's tree, found again from its taxa: the
// shown tree may have been re-rooted or be another tree since it was placed.
void PlaceOnTree(const TTreeList &AList, TCalibrationTime &C)
{
    const QString name = C.GetCalibrationName();
    // Throws, so nothing after a call to it runs. The steps below rely on this to keep a negative
    // index out of MRCA and out of the calibration.
    auto refuse = [&](const QString &AWhy) {
        throw EVexaError(QStringLiteral("Calibration '") + name + QStringLiteral("': ") + AWhy);
    };
    C.NoOfOTUs = AList.NoOfOTUs();
    // A display number from an earlier placement could name another node here, and ShowDatreeTimes
    // marks nodes by GetDisplayNodeId().
    C.DisplayNodeId = -1;
    if (C.IsSampleTime) {
        // A sample time belongs to one taxon, named by MRCAName or, when that is empty, by TaxonA.
        // The taxon's index then serves as the node and as both taxa, so no common ancestor is
        // looked up.
        const QString taxon = C.MRCAName.isEmpty() ? C.TaxonA : C.MRCAName;
        const int t = AList.IndexOfOtuName(taxon);
        if (t < 0)
            refuse(QStringLiteral("the taxon '") + taxon +
                   QStringLiteral("' is no longer in the tree"));
        C.NodeId = C.TaxonAIndex = C.TaxonBIndex = t;
        return;
    }
    const int a = AList.IndexOfOtuName(C.TaxonA), b = AList.IndexOfOtuName(C.TaxonB);
    if (a < 0)
        refuse(QStringLiteral("the taxon '") + C.TaxonA +
               QStringLiteral("' is no longer in the tree"));
    if (b < 0)
        refuse(QStringLiteral("the taxon '") + C.TaxonB +
               QStringLiteral("' is no longer in the tree"));
    const int node = AList.Items(0)->MRCA(a, b);
    if (node < 0)
        refuse(QStringLiteral("its taxa name no internal node of the tree"));
    C.TaxonAIndex = a;
    C.TaxonBIndex = b;
    C.NodeId = node;
}

} // namespace

// Works on a copy and writes back only on success. With five calibrations of which two cannot be
// placed, the first Validate fails, the two are removed and the other three are validated again.
// If they pass, Ok is true while PlacementFailed and Message stay set, so a caller who wants to
// report the dropped ones must look beyond Ok.
TCalibrationVerdict CheckExplorerCalibrations(const TTreeViewModel &M, TCalibrations &ACalibrations)
{
    TCalibrationVerdict verdict;
    std::unique_ptr<TTreeList> list;
    TCalibrations work;
    try {
        list = ShownTreeList(M);
        work.Assign(ACalibrations);
        work.SetNoOfTaxa(list->NoOfOTUs());
        for (int i = 0; i < work.Count(); ++i)
            PlaceOnTree(*list, *work.GetCalibration(i));
    } catch (const EVexaError &E) {
        // A taxon missing from the tree ends the whole check with PlacementFailed still false;
        // such a calibration is not dropped in favour of the others.
        verdict.Message = E.message();
        return verdict;
    }
    work.SetTreeList(*list);
    QString message;
    if (work.Validate(message)) {
        verdict.Ok = true;
        ACalibrations.Assign(work);
        return verdict;
    }
    verdict.Message =
        message.isEmpty() ? QStringLiteral("The calibrations could not be validated") : message;
    // When every calibration counts as valid, say three of three, the failure has another cause
    // and removing some would not cure it. With none valid there is nothing left to try again.
    verdict.PlacementFailed = work.NumValidCalibrations() < work.Count();
    if (!verdict.PlacementFailed || work.NumValidCalibrations() < 1)
        return verdict;
    // What is left after the misplaced ones must still pass on its own.
    work.RemoveInvalidCalibrations();
    QString again;
    if (work.Validate(again)) {
        verdict.Ok = true;
        ACalibrations.Assign(work);
    } else if (!again.isEmpty()) {
        verdict.Message += QStringLiteral("\n") + again;
    }
    return verdict;
}

void ShowDatreeTimes(TTreeViewModel &M, bool ACalibrated, const TCalibrations *ACalibrations,
                     double ATimeFactor)
{
    // Sample times switch the display to the sampling scale and turn calibration markers off; the
    // two are set as opposites below.
    const bool sampled =
        ACalibrations && ACalibrations->Count() > 0 && ACalibrations->IsSampleTimes();
    TTreeBox &T = M.TimedTree();
    T.isTimes = true;
    T.isRooted = true;
    T.ShowDivergenceTimes = true;
    T.ShowScale = false;
    T.ShowHeightErrBar = false;
    T.ShowTimeScale = ACalibrated;
    T.TimeUnit = ACalibrated ? QStringLiteral("Divergence Time") : QStringLiteral("Relative Times");
    T.IsSamplingTimes = sampled;
    T.ShowSamplingTimeScale = sampled;
    T.ShowCalibrationMarkers = !sampled;
    T.HeightFunc = nullptr;
    // Relative times ignore the factor passed in, so a caller may hand over the computer's factor
    // in either case.
    T.SetTimeFactor(ACalibrated ? ATimeFactor : 1.0);
    if (sampled) {
        // The latest sample is the largest MinTime: samples at 1998, 2005 and 2011 give 2011. The
        // search starts from 0.0, so the result is never negative.
        double latest = 0.0;
        for (int i = 0; i < ACalibrations->Count(); ++i)
            latest = std::max(latest, ACalibrations->GetCalibration(i)->MinTime);
        T.SetLatestTime(latest);
    } else {
        T.SetLatestTime(0.0);
    }
    // Handed over even when empty, so a run without calibrations, or with sample times, replaces
    // the marks of an earlier one.
    std::vector<qint32> marked;
    if (ACalibrations && !sampled)
        for (int i = 0; i < ACalibrations->Count(); ++i)
            marked.push_back(ACalibrations->GetCalibration(i)->GetDisplayNodeId());
    T.SetCalibratedNodes(marked);

    // The bars and bounds read the window's computer, which may be replaced
    // by a later run.
    TTreeViewModel *model = &M;
    // Nodes are numbered from 1 here and from 0 in the computer. The results are distances from
    // the height, not times: height 2.0 with limits 1.6 and 2.5 gives upper 0.5 and lower 0.4. An
    // unknown node or an empty computer gives no bar.
    T.HeightErrBarProc = [model](int i, double &AUpper, double &ALower) {
        AUpper = ALower = 0.0;
        const TReltimeComputer &rt = model->ReltimeComputer();
        if (rt.IsEmpty() || i < 1 || i > rt.GetNodeCount())
            return;
        const double h = rt.GetNodeHeight(i - 1);
        AUpper = rt.GetMaxRelTime(i - 1) - h;
        ALower = h - rt.GetMinRelTime(i - 1);
    };
    // Builds the callback for one side. AMax is captured by value because the callback outlives
    // this call; nodes outside 1 to the array's size read as 0.0.
    auto bound = [model](bool AMax) {
        return [model, AMax](int i) {
            const TReltimeComputer &rt = model->ReltimeComputer();
            const TDivTimesArray &times = AMax ? rt.MaxTimes : rt.MinTimes;
            return rt.IsEmpty() || i < 1 || i > int(times.size()) ? 0.0 : times[size_t(i - 1)];
        };
    };
    T.MinTimeFunc = bound(false);
    T.MaxTimeFunc = bound(true);
}

double RunExplorerDatree(TTreeViewModel &M, const std::function<bool()> &AStopped)
{
    auto checkStop = [&] {
        if (AStopped && AStopped())
            RaiseUserStopped();
    };
    std::unique_ptr<TTreeList> list = ShownTreeList(M);
    // A reference into the list, which therefore has to stay alive until the computation has
    // finished with input.Tree.
    TTreeData &tree = *list->Items(0);
    if (!tree.isBLen())
        throw EVexaError(
            QStringLiteral("The Reltime analysis requires a tree with branch lengths"));
    if (tree.NoOfOutgroupMembers() == 0)
        throw EVexaError(QStringLiteral("An outgroup must be defined for the datree analysis"));

    std::unique_ptr<TCalibrations> calibrations;
    if (M.Calibrations() && M.Calibrations()->Count() > 0) {
        calibrations = std::make_unique<TCalibrations>();
        // The check may re-place or remove calibrations, so it gets a copy; the window's own set
        // is replaced only after the run has succeeded.
        calibrations->Assign(*M.Calibrations());
        const TCalibrationVerdict verdict = CheckExplorerCalibrations(M, *calibrations);
        if (!verdict.Ok)
            throw EVexaError(QStringLiteral("Validation of time constraints failed: ") +
                             verdict.Message);
    }

    // A computer of its own: a failed or stopped run leaves the window's as it was.
    auto computer = std::make_unique<TReltimeComputer>();
    computer->OnProgress = [&](int) { checkStop(); };
    TBLenDatreeInput input;
    input.Tree = &tree;
    input.Names = list->OTUNames;
    input.TreeNames = list->OTUNames;
    input.Calibrations = calibrations.get();
    input.MaxRateRatio = M.AnalysisInfo() ? ReltimeMaxRateRatio(*M.AnalysisInfo(), false) : 20.0;
    checkStop();
    TBLenDatree result = ComputeBLenDatree(*computer, input);
    // The handler refers to locals of this call, so it is cleared before the computer is copied
    // into the window's.
    computer->OnProgress = nullptr;
    std::unique_ptr<QStringList> nexus =
        computer->GenerateNexusDatreeExport(list->OTUNames, result.Calibrated, false);
    // The last point at which a stop is honoured. From here on the model is changed step by step,
    // so a stop raised later would leave it half updated.
    checkStop();

    // Must be read before result.Tree is moved into the list below.
    const double sbl = result.Tree->SBL();
    auto timed = std::make_unique<TTreeList>();
    timed->OTUNames = list->OTUNames;
    timed->isRooted = true;
    timed->Add(std::move(result.Tree));
    timed->SetIsBLen(true);
    M.SetTimedTreeList(std::move(timed));

    ShowDatreeTimes(M, result.Calibrated, calibrations.get(), computer->TimeFactor);
    // Times of a likelihood tree are read with its log likelihood, others with their length.
    M.TimedTree().TreeValue2 = M.MLAnalyzer() ? M.MLAnalyzer()->GetLogLikelihood() : sbl;

    // The bar and bound callbacks read this computer, so until this line they would still answer
    // with the earlier run's numbers.
    M.ReltimeComputer().Assign(*computer);
    if (calibrations)
        M.EnsureCalibrations().Assign(*calibrations);
    if (TAnalysisInfo *info = M.AnalysisInfo()) {
        info->RelTimeTable = std::move(result.Table);
        info->DivTimeNexusExport = std::move(nexus);
        // The caption and the exports speak of the calibrations the times now rest on.
        std::unique_ptr<TCalibrations> used;
        if (calibrations) {
            used = std::make_unique<TCalibrations>();
            used->Assign(*calibrations);
        }
        info->TakeCalibrations(std::move(used));
    }
    M.HasTimedTree = true;
    M.TimesComputed = true;
    M.CanLinearize = false;
    M.CalibrationMode = false;
    M.CalibrationPending = false;
    M.NoActiveData = true;
    return sbl;
}

QString DatreeWaitText(const TTreeViewModel &M)
{
    const bool calibrated = M.Calibrations() && M.Calibrations()->Count() > 0;
    return calibrated || M.MLAnalyzer() ? QStringLiteral("Computing divergence times...")
                                        : QStringLiteral("Computing relative divergence times...");
}

void NoteDatreeRun(TTreeViewModel &M)
{
    const QString done =
        QStringLiteral("  Post Processing ----------------- Estimate Divergence Times (Reltime)");
    // With at least two lines present the note becomes the third: A, B, C turns into A, B, note,
    // C. Shorter texts get it at the end.
    QStringList lines = M.OriTree().GetInformation();
    // A recalibration says it once, not once per run.
    if (!lines.contains(done)) {
        if (lines.size() >= 2)
            lines.insert(2, done);
        else
            lines.append(done);
    }
    M.OriTree().SetInformation(lines);
    M.TimedTree().SetInformation(lines);
    // Has to come before ResortTree, which arranges whichever tree is current.
    M.SetCurrentTree(&M.TimedTree());
    // The dated tree is arranged as the user asked for the shown trees.
    ResortTree(M);
    MarkOutgroupSilver(M);
}

// Expects M.ReltimeComputer() to hold the finished run already: it is read here for the factor and
// the sampling flag, never filled.
void ShowReltimeResult(TTreeViewModel &M)
{
    TAnalysisInfo *record = M.AnalysisInfo();
    if (!record || !record->MyOriTreeList() || record->MyOriTreeList()->NoOfTrees() < 2)
        throw EVexaError(
            QStringLiteral("The divergence time analysis did not produce a timetree to show."));
    TAnalysisInfo &info = *record;
    const TTreeList &trees = *info.MyOriTreeList();
    const bool ml = info.InitialUsrOperation == dtdoRelTimeML;
    QStringList names = trees.OTUNames;
    // The record's names replace the list's only when the counts agree, since one list stands in
    // for the other as a whole.
    if (info.MyTaxaNames && info.MyTaxaNames->size() == names.size())
        names = *info.MyTaxaNames;
    M.HasTimedTree = true;

    // Each control gets its own one-tree list with the record's names.
    auto oneTree = [&](int AIndex) {
        auto list = std::make_unique<TTreeList>();
        list->OTUNames = names;
        list->isRooted = true;
        list->Information = trees.Information;
        // Cloned, so the control's list owns its tree and the record keeps its own.
        list->Add(trees.Items(AIndex)->Clone());
        list->SetIsBLen(true);
        return list;
    };
    // The tree the times were computed on: its branch lengths, or its ML fit.
    std::unique_ptr<TTreeList> analysed = oneTree(1);
    if (ml)
        analysed->ValueName = QStringLiteral("LogL");
    M.SetOriTreeList(std::move(analysed));
    TTreeBox &ori = M.OriTree();
    ori.ShowRoot = false;
    ori.isRooted = false;
    RootByOutgroup(M);
    ori.isRooted = true;

    std::unique_ptr<TTreeList> dated = oneTree(0);
    M.SetTimedTreeList(std::move(dated));
    TTreeBox &T = M.TimedTree();
    T.isTimes = true;
    M.ApplyGroupInfo(info.MyGpNames());
    // Site indexes start at 0, so 500 sites give a maximum of 499.
    T.SetMaxSiteIndex(info.NoOfSites - 1);
    T.CharStateFont = ori.CharStateFont;
    T.SetShowTopologyOnly(false);

    const bool calibrated = info.HasCalibrations();
    if (calibrated)
        M.EnsureCalibrations().Assign(*info.MyCalibrations);
    ShowDatreeTimes(M, calibrated, calibrated ? info.MyCalibrations : nullptr,
                    M.ReltimeComputer().TimeFactor);
    // These settings undo parts of ShowDatreeTimes, which switched ShowScale off, and so must
    // follow it.
    if (ml && M.ReltimeComputer().IsSampled) {
        T.IsSamplingTimes = true;
        T.ShowSamplingTimeScale = true;
        T.ShowScale = true;
        T.ScaleUnit = QStringLiteral("Branch Length");
    }
    if (ml && M.MLAnalyzer())
        T.TreeValue2 = M.MLAnalyzer()->GetLogLikelihood();
    else
        T.TreeValue2 = trees.Items(0)->SBL();
    if (!calibrated)
        T.TimeUnit = QStringLiteral("Relative Time");
    // Overrides ShowDatreeTimes, which shows the time scale only for calibrated times; here
    // relative times get one too.
    T.ShowTimeScale = true;
    // ShowDatreeTimes raised this flag, so it is lowered again for the rooting, as was done for
    // OriTree above.
    T.isRooted = false;
    RootByOutgroup(M);
    T.isRooted = true;
    MarkOutgroupSilver(M);
    CompressOutgroup(M, calibrated);
    M.TimesComputed = true;
    M.CanLinearize = false;
    M.CalibrationMode = false;
    M.NoActiveData = true;
}
