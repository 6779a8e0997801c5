/*
 * Drives a divergence-time, rate-correlation, probability or codon run as a chain of commands,
 * where a command usually does its work through the ports and then reports the next step by
 * OnStepChanged. The commands share one analysis record, either owned in FRecord or borrowed from
 * a tree explorer, plus the wizard's own calibration list. The usual order is set-up, sequence
 * data, tree, outgroup, calibrations, settings and launch; WizardMode and IsBLensOnly decide which
 * of these are skipped. Changing the outgroup empties the calibration list, and launching hands
 * the owned record over to the launcher. Problems in the user's input are shown as messages, and
 * the step to repeat is usually reported with them.
 */
#include "divtime/wizard/DatreeWizard.h"

#include "datamodel/AnalysisInfo.h"
#include "datamodel/CalibrationData.h"
#include "datamodel/GroupInfo.h"
#include "datamodel/OtuInfo.h"
#include "datamodel/TreeData.h"
#include "datamodel/TreeList.h"
#include "datamodel/TreePack.h"
#include "divtime/TreeDataAdapter.h"
#include "foundation/ErrorMessages.h"
#include "foundation/RuntimeProgress.h"
#include "foundation/VexaStrings.h"
#include "launch/run/RelTimeLaunchers.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <set>

namespace {

const QString NeedsOutgroup = QStringLiteral("An outgroup must be defined for the datree analysis");

// Takes the name by value because the stripping works in place; the caller's string stays as it
// was.
QString Cleaned(QString AName)
{
    StripInvalidChars(AName);
    return AName;
}

// Gathers the leaf names below a node by walking both descendants. A null node adds nothing, and
// because the result is a set, equal names count once and two results can be compared with ==
// whatever the order of the branches.
void CollectTaxa(const TSimpleTreeNode *ANode, std::set<QString> &ANames)
{
    if (!ANode)
        return;
    if (ANode->IsOtu) {
        ANames.insert(ANode->Name());
        return;
    }
    CollectTaxa(ANode->Des1, ANames);
    CollectTaxa(ANode->Des2, ANames);
}

} // namespace

// AValue is written only on success, so a caller keeps its old value after a bad entry. Both ends
// are accepted: "5" and " 100 " pass, while "4.9", "101" and "abc" fail.
bool ParseMaxRateRatio(const QString &AText, double &AValue)
{
    bool ok = false;
    const double value = QLocale::c().toDouble(AText.trimmed(), &ok);
    // Written as a negated range test so that a NaN, for which both comparisons are false, is
    // refused as well.
    if (!ok || !(value >= 5.0 && value <= 100.0))
        return false;
    AValue = value;
    return true;
}

// The ports are held by reference and must outlive the wizard, whose destructor may still call
// them to close the editor.
TDatreeWizard::TDatreeWizard(IDatreeWizardPorts &APorts)
    : FPorts(APorts), FCalibrations(std::make_unique<TCalibrations>())
{
}

// An open calibration editor was given a reference to this wizard, so it is told to close before
// the wizard goes.
TDatreeWizard::~TDatreeWizard()
{
    ReleaseCalibrationHost();
}

// The owned record takes precedence over the explorer's. The result is null until a set-up or
// CreateAnalysisInfo has supplied one, so callers check it or create a record first.
TAnalysisInfo *TDatreeWizard::AnalysisInfo() const
{
    return FRecord ? FRecord.get() : FExplorerInfo;
}

void TDatreeWizard::Step(int AStep)
{
    if (OnStepChanged)
        OnStepChanged(AStep);
}

// Derives the mode and the branch-length flag from the kind. Mode 0 is the one that visits the
// calibration step; for example dtdoEpML gives mode 2, so StepAfterOutgroup answers dwsSettings
// instead of dwsCalibrations.
void TDatreeWizard::SetUpFor(TDistTreeDlgOption AKind)
{
    AnalysisKind = AKind;
    IsBLensOnly = AKind == dtdoRelTimeBLens || AKind == dtdoCorrTestBlens;
    switch (AKind) {
    case dtdoCorrTestBlens:
    case dtdoCorrTestML:
        WizardMode = 1;
        break;
    case dtdoEpML:
        WizardMode = 2;
        break;
    case dtdoMLCodonOmega:
        WizardMode = 3;
        break;
    default:
        WizardMode = 0;
        break;
    }
    // Runs on branch lengths alone need no sequence data; LoadTree creates their record when it
    // finds none.
    if (IsBLensOnly)
        return;
    // Evolutionary probabilities cannot start without sequences; the others
    // wait for the data step when none are open.
    if (AKind == dtdoEpML || FPorts.HasSequenceData())
        CreateAnalysisInfo();
}

void TDatreeWizard::SetUpFromTreeExplorer(TAnalysisInfo *AInfo, const TTreeList &ATrees)
{
    AnalysisKind = dtdoRelTimeML;
    WizardMode = 0;
    IsBLensOnly = false;
    FromTreeExplorer = true;
    // An owned record would hide the explorer's one in AnalysisInfo, so it is dropped first.
    FRecord.reset();
    FExplorerInfo = AInfo;
    // The wizard marks and re-roots this copy, which leaves the explorer's own trees unchanged
    // until the explorer takes the result over.
    FExplorerTreeList = std::make_unique<TTreeList>();
    FExplorerTreeList->Assign(ATrees);
}

// Builds a new record and installs it only at the very end. If SetupUsedTaxa raises, the previous
// record, owned or borrowed, is therefore still in place.
void TDatreeWizard::CreateAnalysisInfo()
{
    TAnalysisRecordPtr record = NewAnalysisRecord();
    record->DataFilename = FPorts.DataFileName();
    if (record->MyProgress)
        record->MyProgress->SetDataFileName(record->DataFilename);
    record->SetMyProcessPack(ProcessPack);
    record->MyTreePack = std::make_unique<TTreePack>();
    record->InitialUsrOperation = AnalysisKind;
    // These kinds work on the open data set, so their taxa come from it. The branch-length kinds
    // fall to the default and get their names from the tree in LoadTree.
    switch (AnalysisKind) {
    case dtdoMLCodonOmega:
    case dtdoRelTimeML:
    case dtdoRelTimeLS:
    case dtdoCorrTestML:
    case dtdoEpML:
        FPorts.SetupUsedTaxa(*record, AnalysisKind);
        break;
    default:
        break;
    }
    record->SetMyOriTreeList(std::make_unique<TTreeList>());
    // Guarantees a name list, possibly empty, for the kinds that did not have one filled in from
    // the data.
    if (!record->MyTaxaNames)
        record->MyTaxaNames = std::make_unique<QStringList>();
    FExplorerInfo = nullptr;
    FRecord = std::move(record);
}

// Checks that data is open, that it holds sequences and, in mode 3, that it is coding, before a
// record is built from it. Each failed check leads back to the data step.
bool TDatreeWizard::LoadSequenceData()
{
    if (!FPorts.EnsureDataForAnalysis()) {
        Step(dwsLoadSeqData);
        return false;
    }
    if (!FPorts.HasSequenceData()) {
        Message(QStringLiteral("Maximum Likelihood Analysis requires sequence data."));
        Step(dwsLoadSeqData);
        return false;
    }
    if (WizardMode == 3 && !FPorts.IsCodingNucleotideData()) {
        Message(QStringLiteral("Codon selection analysis requires protein-coding sequence data."));
        // The unsuitable data set is closed so that the user can open another one when the data
        // step is repeated.
        FPorts.CloseData();
        Step(dwsLoadSeqData);
        return false;
    }
    CreateAnalysisInfo();
    // Mode 3 goes straight to its settings, while the other modes still need a user tree.
    Step(WizardMode == 3 ? dwsSettings : dwsLoadTree);
    return true;
}

// Reads the user's tree into the record and picks the next step: settings in mode 3, the step
// after the outgroup when the data already defines one, otherwise the outgroup step. A failure
// stays at the tree step.
bool TDatreeWizard::LoadTree()
{
    if (!AnalysisInfo())
        CreateAnalysisInfo();
    TAnalysisInfo &info = *AnalysisInfo();
    QString messages;
    if (!FPorts.LoadUserTree(info, messages)) {
        Message(
            messages.isEmpty()
                ? QStringLiteral("An unknown error occurred when attempting to load the tree file. "
                                 "Please validate all input files")
                : messages);
        Step(dwsLoadTree);
        return false;
    }
    TTreeList *list = info.MyOriTreeList();
    if (IsBLensOnly && (!list || list->NoOfTrees() == 0 || !list->isBLen())) {
        Message(QStringLiteral("Oh no! An error has occurred: The Reltime analysis requires a tree "
                               "with branch lengths "
                               "but the loaded tree has none"));
        Step(dwsLoadTree);
        return false;
    }
    // Reached only once the tree has been accepted: from here on the run follows the loaded tree,
    // and the copy of the explorer's trees is no longer used.
    FromTreeExplorer = false;
    FExplorerTreeList.reset();
    // The record's kind replaces the wizard's, so later choices such as ChooseLaunch follow what
    // the record says.
    AnalysisKind = info.InitialUsrOperation;
    if (!info.UserTreeFile.isEmpty())
        QDir::setCurrent(QFileInfo(info.UserTreeFile).absolutePath());
    // Messages may come with a successful load too, and are then shown without stopping the run.
    if (!messages.isEmpty())
        Message(messages);

    if (WizardMode == 3) {
        Step(dwsSettings);
        return true;
    }
    // An outgroup flagged in both the data and the record makes the outgroup step needless; the
    // groups are rebuilt from those flags instead.
    if (!IsBLensOnly && FPorts.DataHasOutgroup() && info.OutgroupDefined()) {
        info.UpdateGroupsFromOtuInfos();
        Step(StepAfterOutgroup());
        return true;
    }
    if (IsBLensOnly)
        info.MyTaxaNames = std::make_unique<QStringList>(list->OTUNames);
    // A rooted tree already suggests an outgroup, the smaller side of its root. It is only a
    // proposal: the user still gets the outgroup step, and a failure to infer it is reported
    // without rejecting the tree.
    if (list->isRooted && list->NoOfTrees() > 0) {
        try {
            TSimpleTreeDataAdapter adapter;
            adapter.SetOutgroupToSmallerRootSide(*list->Items(0));
        } catch (const EVexaError &E) {
            Message(QStringLiteral(
                        "Oh no! An error occurred when inferring the outgroup in the tree: ") +
                    E.message());
        }
        // Branch-length runs keep the marks on the tree alone; the others also need them on the
        // record's taxa.
        if (!IsBLensOnly)
            CopyOutgroupMarksByName();
    }
    Step(dwsOutgroup);
    return true;
}

// Carries the outgroup marks of the first tree over to the record's taxa. Requires a record with a
// tree list. Tree names are cleaned before the comparison, the first match wins, and a taxon
// without a match keeps its flag.
void TDatreeWizard::CopyOutgroupMarksByName()
{
    TAnalysisInfo &info = *AnalysisInfo();
    const TOutgroupNameValuePairArray pairs = info.MyOriTreeList()->OutgroupNameValuePairs(0);
    for (TOtuInfo &otu : info.MyUsedOtuInfos)
        for (const TOutgroupNameValuePair &pair : pairs)
            if (Cleaned(pair.TaxonName) == otu.Name) {
                otu.IsOutgroup = pair.IsOutgroup;
                break;
            }
}

// Compares the outgroup, and also its complement, with the taxa below each node of the first tree.
// In (a,(b,(c,d))) no node holds just a and b, yet the outgroup {a,b} passes because its
// complement {c,d} is a node; {a,c} fails, since neither it nor {b,d} is one. With no tree or an
// empty outgroup there is nothing to check and the answer is true.
bool TDatreeWizard::CheckOutgroupIsCluster(const QStringList &AOutgroup)
{
    TAnalysisInfo *info = AnalysisInfo();
    TTreeList *list = info ? info->MyOriTreeList() : nullptr;
    if (!list || list->NoOfTrees() == 0 || AOutgroup.isEmpty())
        return true;
    TSimpleTreeDataAdapter adapter;
    adapter.SetTreeDataWithNames(*list->Items(0), true, list->OTUNames);
    std::set<QString> outgroup, all;
    // The chosen names are cleaned and put in lower case, then compared exactly with the names of
    // the adapter's nodes, so both sides have to be in that form to match.
    for (const QString &name : AOutgroup)
        outgroup.insert(Cleaned(name).toLower());
    CollectTaxa(adapter.Root(), all);
    std::set<QString> ingroup;
    for (const QString &name : all)
        if (!outgroup.count(name))
            ingroup.insert(name);
    // On an unrooted tree the outgroup must be what one branch cuts off:
    // the taxa below some node, or all taxa but those.
    for (const auto &node : adapter.GetNodes()) {
        std::set<QString> below;
        CollectTaxa(node.get(), below);
        if (below == outgroup || below == ingroup)
            return true;
    }
    Message(QStringLiteral(
        "The outgroup taxa do not form a cluster in the tree: they are separated by ingroup taxa. "
        "Please choose taxa that one branch of the tree separates from the ingroup."));
    Step(dwsOutgroup);
    return false;
}

// An empty list leaves the current groups alone rather than clearing the outgroup.
void TDatreeWizard::SetOutgroupTaxa(const QStringList &ANames)
{
    if (!ANames.isEmpty())
        AnalysisInfo()->GroupInfo().SetOutgroupTaxa(ANames);
}

// Only a tree explorer is told of group changes. Without its tree copy, the record's own group
// lines are sent.
void TDatreeWizard::NotifyGroupsChanged()
{
    if (!FromTreeExplorer || !OnGroupsChanged)
        return;
    if (!FExplorerTreeList) {
        OnGroupsChanged(AnalysisInfo()->MyGpNames());
        return;
    }
    // The outgroup is marked on the wizard's copy of the explorer's trees,
    // not on the record's: the lines follow the copy.
    TGroupInfo groups;
    groups.SetTreeList(FExplorerTreeList.get());
    groups.GroupNames() = AnalysisInfo()->MyGpNames();
    OnGroupsChanged(groups.GetTaxaGroupsList());
}

// Lets the user flag the outgroup on the data's taxa and then brings the record into line. The
// calibrations are cleared only after the cluster check has passed, so a rejected choice does not
// lose them.
bool TDatreeWizard::SpecifyOutgroup()
{
    if (!AnalysisInfo())
        CreateAnalysisInfo();
    if (!FPorts.EditDataOutgroup() || !FPorts.DataHasOutgroup()) {
        Message(NeedsOutgroup);
        Step(dwsOutgroup);
        return false;
    }
    TAnalysisInfo &info = *AnalysisInfo();
    // The record's taxa are copies: take the new flags over from the data.
    FPorts.SetupUsedTaxa(info, AnalysisKind);
    QStringList outgroup;
    for (const TOtuInfo &otu : info.MyUsedOtuInfos)
        if (otu.IsOutgroup)
            outgroup << otu.Name;
    if (!CheckOutgroupIsCluster(outgroup))
        return false;
    // Constraint calibrations are chosen among the ingroup taxa, so those made for the former
    // outgroup may no longer fit.
    FCalibrations->Clear();
    info.UpdateGroupsFromOtuInfos();
    info.GroupInfo().MarkOutgroupFromOtuInfos();
    NotifyGroupsChanged();
    Step(StepAfterOutgroup());
    return true;
}

// The route for taxa known only from the tree: the names come from the record's list and the marks
// go onto the trees instead of onto a data set. Until all checks have passed, neither the trees
// nor the calibrations change.
bool TDatreeWizard::SpecifyOutgroupFromTreeTaxa()
{
    TAnalysisInfo *info = AnalysisInfo();
    if (!info)
        return false;
    QStringList outgroup, ingroup;
    const QStringList taxa = info->MyTaxaNames ? *info->MyTaxaNames : QStringList();
    if (!FPorts.ChooseOutgroupTaxa(taxa, outgroup, ingroup) || outgroup.isEmpty()) {
        Message(NeedsOutgroup);
        Step(dwsOutgroup);
        return false;
    }
    // Of six taxa, for example, an outgroup of four leaves an ingroup of two and is refused.
    if (ingroup.size() < 3) {
        Message(QStringLiteral(
            "At least 3 taxa are required for the ingroup for the Reltime analysis"));
        Step(dwsOutgroup);
        return false;
    }
    if (!CheckOutgroupIsCluster(outgroup))
        return false;
    FCalibrations->Clear();
    SetOutgroupTaxa(outgroup);
    // The explorer's copy too: it is the tree an explorer's run goes on.
    for (TTreeList *list : {info->MyOriTreeList(), FExplorerTreeList.get()})
        if (list) {
            list->ClearOutgroupFlags();
            list->SetOutgroupMembers(outgroup);
        }
    NotifyGroupsChanged();
    Step(StepAfterOutgroup());
    return true;
}

// Lets the user pick a branch in an explorer and adopts the tree re-rooted there. An error shows a
// message and returns false without reporting a step.
bool TDatreeWizard::SelectOutgroupInExplorer()
{
    TAnalysisInfo *info = AnalysisInfo();
    if (!info)
        return false;
    try {
        TTreeList &list = FExplorerTreeList ? *FExplorerTreeList : *info->MyOriTreeList();
        if (FExplorerTreeList) {
            TNewickExportOptions options;
            options.BranchLengths = true;
            options.BootstrapVals = list.isStats();
            info->UserTreeNewick = list.OutputNewickTreeWithOptions(0, options, 0.0);
        }
        // The picker re-roots the list it is given, so it gets a copy; cancelling then leaves the
        // wizard's trees as they were.
        auto copy = std::make_unique<TTreeList>();
        copy->Assign(list);
        QStringList outgroup;
        if (!FPorts.PickOutgroupInExplorer(*copy, outgroup) || outgroup.isEmpty()) {
            Step(dwsOutgroup);
            return false;
        }
        copy->isRooted = true;
        // An explorer's record keeps its own trees as they are: the wizard's copy is re-rooted.
        if (FExplorerTreeList)
            FExplorerTreeList->Assign(*copy);
        else
            info->SetMyOriTreeList(std::move(copy));
        SetOutgroupTaxa(outgroup);
        // Every flag is rewritten, so taxa of the former outgroup lose theirs.
        for (TOtuInfo &otu : info->MyUsedOtuInfos)
            otu.IsOutgroup = outgroup.contains(otu.Name);
        NotifyGroupsChanged();
        // Tells SpecifyCalibrations and LaunchAnalysis that the tree is already rooted, so that
        // they do not root it again.
        OutgroupFromExplorer = true;
        FCalibrations->Clear();
        Step(StepAfterOutgroup());
        return true;
    } catch (const EVexaError &E) {
        Message(QStringLiteral("Oh no! an error occurred: ") + E.message());
    }
    return false;
}

// Moves the outgroup flags from the record's taxa to the tree list, roots the tree on them and
// keeps the result in RootedNewick. Without a tree it does nothing and RootedNewick stays as it
// was.
void TDatreeWizard::RootOnOutgroup()
{
    TAnalysisInfo &info = *AnalysisInfo();
    TTreeList *list = info.MyOriTreeList();
    if (!list || list->NoOfTrees() == 0)
        return;
    // Taxa and tree entries are paired by position, so both must be in the same order; the loop
    // ends with the shorter of the two. It only sets flags and does not clear existing ones.
    for (int i = 0; i < int(info.MyUsedOtuInfos.size()) && i < list->NoOfOTUs(); ++i)
        if (info.MyUsedOtuInfos[size_t(i)].IsOutgroup)
            list->SetIsOutgroupMember(i, true);
    RootTreeOnOutgroup(info);
    list->isRooted = true;
    RootedNewick = list->OutputNewickTree(0, true, false, 0.0);
}

// Roots the tree, asks for the calibration kind and opens the editor, whose answer arrives later
// through CalibrationsAccepted or CalibrationsCancelled. True therefore means that the editor was
// opened, not that calibrations exist. For an explorer's run the work goes to its callback and the
// result is false.
bool TDatreeWizard::SpecifyCalibrations()
{
    if (FromTreeExplorer) {
        if (OnSpecifyCalibrations)
            OnSpecifyCalibrations();
        return false;
    }
    TAnalysisInfo *info = AnalysisInfo();
    if (!info)
        return false;
    try {
        if (!OutgroupFromExplorer)
            RootOnOutgroup();
        int kind = 0;
        if (!FPorts.PromptForCalibrationType(kind))
            return false;
        CalibrationType = kind;
        // Set before the editor opens because an answer is ignored while the flag is false, even
        // one given during the call itself. The handler below takes it back if opening fails.
        FEditorOpen = true;
        FPorts.OpenCalibrationEditor(*this, *info, CalibrationType);
    } catch (const EVexaError &E) {
        FEditorOpen = false;
        Message(QStringLiteral("Oh no! An error has occurred: ") + E.message());
        return false;
    }
    return true;
}

// Answers that come when no editor is open, such as a second one after closing, are ignored.
void TDatreeWizard::CalibrationsAccepted(const TCalibrations &ACalibrations)
{
    if (!FEditorOpen)
        return;
    // Copied before the editor is told to close, since the list passed in may belong to it.
    FCalibrations->Assign(ACalibrations);
    ReleaseCalibrationHost();
    Step(FromTreeExplorer ? dwsLaunch : dwsSettings);
}

void TDatreeWizard::CalibrationsCancelled()
{
    if (!FEditorOpen)
        return;
    ReleaseCalibrationHost();
    Step(dwsCalibrations);
}

void TDatreeWizard::ReleaseCalibrationHost()
{
    if (!FEditorOpen)
        return;
    // Cleared before the port is called, so an answer triggered by the closing finds the step
    // already over and cannot change the wizard.
    FEditorOpen = false;
    FPorts.CloseCalibrationEditor();
}

// Collects the options for the kind of run. When an options dialog is cancelled the result is
// still true, and only the reported step, dwsSettings instead of dwsLaunch, shows it.
bool TDatreeWizard::ChooseAnalysisSettings()
{
    TAnalysisInfo *info = AnalysisInfo();
    if (!info)
        return false;
    if (WizardMode == 3) {
        Step(FPorts.GetAnalysisOptions(*info, dtdoMLCodonOmega) ? dwsLaunch : dwsSettings);
        return true;
    }
    if (FromTreeExplorer || IsBLensOnly) {
        QString text = QString::number(20.0, 'f', 0);
        // Asks again until the number is valid or the user cancels; the text is kept between
        // rounds, so a wrong entry can be corrected.
        for (;;) {
            if (!FPorts.InputText(QStringLiteral("Maximum Relative Rate Ratio"),
                                  QStringLiteral("Please provide a number between 5 and 100"),
                                  text)) {
                Step(dwsSettings);
                return false;
            }
            double ratio = 0.0;
            if (ParseMaxRateRatio(text, ratio)) {
                info->MaxRateRatio = ratio;
                Step(dwsLaunch);
                return true;
            }
        }
    }
    if (info->MyProcessPack())
        info->MyProcessPack()->TreeFileName = info->UserTreeFile;
    Step(FPorts.GetAnalysisOptions(*info, AnalysisKind) ? dwsLaunch : dwsSettings);
    return true;
}

// An explorer's run looks at the marks on the first tree of the wizard's copy, the other runs at
// the open data set.
bool TDatreeWizard::IsOutgroupDefined() const
{
    if (FromTreeExplorer)
        return FExplorerTreeList && FExplorerTreeList->NoOfTrees() > 0 &&
               FExplorerTreeList->NoOfOutgroupMembers(0) > 0;
    return FPorts.DataHasOutgroup();
}

// Ties the calibrations to nodes of the record's first tree. Needs an owned record whose list
// holds at least one tree.
void TDatreeWizard::ResolveCalibrations()
{
    TAnalysisInfo &info = *FRecord;
    TTreeList &list = *info.MyOriTreeList();
    list.ResolveCalibrations(*FCalibrations);
    list.Items(0)->FindCalibrationNodes(*FCalibrations);
    FCalibrations->SetInfo(&info);
}

// Chooses the starter from the kind and, for the three RelTime kinds, from the calibrations, which
// are resolved on the tree along the way. For dtdoRelTimeML, no calibrations give RelTimeML,
// divergence times alone AnchoredRelTimeML and sample times alone CalibratedRelTimeML.
// Combinations that cannot be run raise EVexaError, which LaunchAnalysis turns into a message.
TWizardLaunch TDatreeWizard::ChooseLaunch()
{
    const bool calibratedKind = AnalysisKind == dtdoRelTimeML || AnalysisKind == dtdoRelTimeBLens ||
                                AnalysisKind == dtdoRelTimeLS;
    bool divTimes = false, tipDates = false;
    if (calibratedKind && FCalibrations->Count() > 0) {
        TTreeList &list = *FRecord->MyOriTreeList();
        list.SetNodeLabelsFromCalibrations(*FCalibrations);
        ResolveCalibrations();
        FCalibrations->GetCalibrationTypes(divTimes, tipDates);
        // Exactly one of the two types must be present; equal flags, both set or both clear, are
        // refused.
        if (divTimes == tipDates)
            throw EVexaError(
                QStringLiteral("mixing sample times with divergence times is not supported"));
    }
    switch (AnalysisKind) {
    case dtdoRelTimeML:
        return tipDates ? TWizardLaunch::CalibratedRelTimeML
                        : (divTimes ? TWizardLaunch::AnchoredRelTimeML : TWizardLaunch::RelTimeML);
    case dtdoCorrTestML:
        return TWizardLaunch::CorrTestML;
    case dtdoEpML:
        return TWizardLaunch::Ep;
    case dtdoRelTimeBLens:
        return divTimes || tipDates ? TWizardLaunch::CalibratedRelTimeBLen
                                    : TWizardLaunch::RelTimeBLen;
    case dtdoCorrTestBlens:
        return TWizardLaunch::CorrTestBlen;
    // Divergence times do not change the starter here; LaunchAnalysis puts them on the record
    // instead.
    case dtdoRelTimeLS:
        if (tipDates)
            throw EVexaError(QStringLiteral("not implemented"));
        return TWizardLaunch::RelTimeLS;
    case dtdoMLCodonOmega:
        return TWizardLaunch::CodonSelection;
    default:
        break;
    }
    throw EVexaError(QStringLiteral("Invalid reltime method called"));
}

// Completes the record, picks the starter and gives the record away. It does nothing without an
// owned record, which is the case while the wizard works on an explorer's one.
void TDatreeWizard::LaunchAnalysis()
{
    if (!FRecord)
        return;
    QString prefix;
    switch (AnalysisKind) {
    case dtdoCorrTestBlens:
        prefix =
            QStringLiteral("Oh no! An error occurred when launching the rate correlation test: ");
        break;
    case dtdoMLCodonOmega:
        prefix = QStringLiteral("Oh no! Failed to launch HyPhy analysis: ");
        break;
    case dtdoEpML:
        prefix =
            QStringLiteral("Oh no! An error has occurred while setting up the EP calculation: ");
        break;
    case dtdoCorrTestML:
        prefix = QStringLiteral(
            "Oh no! An error has occurred while setting up the rate correlation test: ");
        break;
    case dtdoRelTimeML:
        prefix = QStringLiteral(
            "Oh no! An error has occurred while setting up the datree computation: ");
        break;
    default:
        prefix = QStringLiteral("Oh no! An error occurred when launching the Reltime analysis: ");
        break;
    }
    try {
        if (AnalysisKind == dtdoMLCodonOmega)
            FRecord->InitialUsrOperation = dtdoMLCodonOmega;
        if (IsBLensOnly)
            FRecord->InitialUsrOperation = AnalysisKind;
        // An empty RootedNewick means that the calibration step has not rooted the tree, as when
        // the user skipped it. Branch-length and codon runs go on without this rooting.
        if (RootedNewick.isEmpty() && !IsBLensOnly && AnalysisKind != dtdoMLCodonOmega &&
            !OutgroupFromExplorer)
            RootOnOutgroup();
        const TWizardLaunch launch = ChooseLaunch();
        // The three plain starters take no calibrations here. With calibrations, dtdoRelTimeML and
        // dtdoRelTimeBLens have already been switched to another starter by ChooseLaunch, so only
        // dtdoRelTimeLS needs the second branch.
        if (launch != TWizardLaunch::RelTimeML && launch != TWizardLaunch::RelTimeBLen &&
            launch != TWizardLaunch::RelTimeLS && FCalibrations->Count() > 0) {
            // The record keeps its own copy: the wizard's list stays the wizard's.
            auto copy = std::make_unique<TCalibrations>();
            copy->Assign(*FCalibrations);
            copy->SetInfo(FRecord.get());
            FRecord->TakeCalibrations(std::move(copy));
        } else if (AnalysisKind == dtdoRelTimeLS && FCalibrations->Count() > 0) {
            auto copy = std::make_unique<TCalibrations>();
            copy->Assign(*FCalibrations);
            copy->SetInfo(FRecord.get());
            FRecord->TakeCalibrations(std::move(copy));
        }
        // The record is moved out before the launcher runs, so FRecord is empty afterwards
        // whatever the outcome. False means that the user declined, and the wizard then closes.
        if (!FPorts.Launch(launch, std::move(FRecord)))
            Step(dwsClose);
    } catch (const EVexaError &E) {
        FRecord.reset();
        // An error without text ends the launch silently.
        if (!E.message().isEmpty())
            Message(prefix + E.message());
    } catch (const std::exception &E) {
        FRecord.reset();
        Message(prefix + QString::fromUtf8(E.what()));
    }
    // Whatever the outcome, the wizard holds no record of its own now; another launch needs a new
    // one from CreateAnalysisInfo.
    FRecord.reset();
}

// Drops the data of the run while the kind and mode stay as set. The editor is closed first
// because it was opened on the record that is released next.
void TDatreeWizard::Reset()
{
    ReleaseCalibrationHost();
    FExplorerTreeList.reset();
    FRecord.reset();
    FExplorerInfo = nullptr;
    RootedNewick.clear();
    OutgroupFromExplorer = false;
    FCalibrations->Clear();
}
