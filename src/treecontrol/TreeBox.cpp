// The tree box: loading a tree list or a partition list, completing tree
// data lazily with the consensus tree, switching the shown tree and writing
// the shown tree back into its data.
#include "treecontrol/TreeBox.h"

#include "datamodel/PartitionList.h"
#include "datamodel/TreeData.h"
#include "datamodel/TreeList.h"
#include "foundation/ErrorMessages.h"

#include <algorithm>
#include <cmath>

namespace {

// Tells whether values need decimals when shown: 3.0 gives false and 0.25 true. Infinity and NaN
// give false, since the difference is then NaN and the comparison fails.
bool HasFraction(double AValue)
{
    return std::abs(AValue - std::trunc(AValue)) > 0.0;
}

TTreeFont MakeFont(qint32 ACharset, qint32 AHeight, const char *AName, quint8 AStyle)
{
    TTreeFont f;
    f.Charset = ACharset;
    f.Color = clWindowText;
    f.Height = AHeight;
    f.Name = QLatin1String(AName);
    f.Style = AStyle;
    return f;
}

} // namespace

TTreeBox::TTreeBox()
{
    InitDefaultValues();
}

TTreeBox::~TTreeBox()
{
    // Clearing explicitly releases DistanceMatrix before the partition list it may point into,
    // whatever the order in which the members are declared.
    TTreeBox::ClearTree();
}

void TTreeBox::InitDefaultValues()
{
    IsGeneDups = HasGeneDups = HasSpeciations = ShowGeneDupMarkers = ShowSpeciationMarkers = false;
    OTU_Font = MakeFont(0, -15, "Arial", 0);
    StatsFont = MakeFont(0, -11, "MS Sans Serif", 0);
    BLensFont = MakeFont(1, -11, "Tahoma", 0);
    TimesFont = MakeFont(1, -11, "Tahoma", 0);
    ScaleFont = MakeFont(0, -11, "MS Sans Serif", 0);
    CharStateFont = MakeFont(0, -13, "MS Sans Serif", fsBold);
    ForceLinearized = false;
    Radius = 300;
    StartAngle = 0;
    SetStoredCenterMargin(20);
    AutoSize = true;
    SetStoredTreeWidth(400);
    SetStoredPixelsPerGroupMember(2);
    SetStoredPixelsPerOTU(24);
    SetStoredTreeStyle(tsTraditional);
    SetBranchStyle(bsRectangular);
    FillSubtreeDelta = true;
    StatsPosition = TimesPosition = BLenPosition = bipAutomatic;
    BLenDecimals = 0;
    // The first attribute entry must already exist when the defaults are set, as its flags are
    // written without a check.
    AttribList[0]->ShowTaxonName = true;
    AttribList[0]->ShowSpeciesName = false;
    ShowSelection = true;
    AttribList[0]->ShowTaxonMarker = false;
    ShowStats = true;
    ShowDataCoverage = ShowDivergenceTimes = ShowNodeIds = false;
    SetStoredShowBLen(false);
    ShowScale = ShowTimeScale = true;
    ShowSamplingTimeScale = false;
    SetShowCharState(false);
    ShowHeightErrBar = true;
    ShowRoot = true;
    SetStoredShowTopologyOnly(false);
    HorzTaxonName = AlignCaption = false;
    EditNameEnabled = true;
    ShowMappedTreeNames = false;
    FreqDecimals = 0;
    isTimes = false;
    FConsensusValue = 0;
    CondenseValue = 0;
    FSiteIndex = 0;
    FMaxSiteIndex = 0;
}

// ---- Loading --------------------------------------------------------------------

TTreeData *TTreeBox::TreeOf(int i) const
{
    // Index 0 means the consensus tree and 1 to NoOfTrees the list's trees, which the list itself
    // counts from 0. The result is null when there is no such tree, and the box keeps ownership.
    if (i == 0)
        return ConsensusTree.get();
    if (!TreeList || i < 1 || i > TreeList->NoOfTrees())
        return nullptr;
    return TreeList->Items(i - 1);
}

// FNoOfTrees must be set before this call, because the per-tree arrays get one slot more than
// that: three trees give four slots, with slot 0 for the consensus tree.
void TTreeBox::InitTree(int ANoOfOTUs)
{
    TTreeCustomControl::InitTree(ANoOfOTUs);
    TreeDataReady.assign(size_t(FNoOfTrees + 1), 0);
    TreeInitialized.assign(size_t(FNoOfTrees + 1), 0);
    RootChosenFlags.assign(size_t(FNoOfTrees + 1), 0);
    // Clearing before resizing destroys the lists of an earlier set of trees; resizing alone would
    // carry them over to the new one.
    TreeAttribLists.clear();
    TreeAttribLists.resize(size_t(FNoOfTrees + 1));
    FAttribsShownFor = -1;
    ConsensusHasValue = false;
}

void TTreeBox::ClearTree()
{
    // The matrix of a partition list belongs to it, so the reference goes first.
    DistanceMatrix.reset();
    ConsensusTree.reset();
    TreeList.reset();
    PartitionList.reset();
    TreeDataReady.clear();
    TreeInitialized.clear();
    FreeSubtreeAttribs();
    TreeAttribLists.clear();
    FAttribsShownFor = -1;
    FNoOfTrees = 0;
    FSiteIndex = 0;
    FMaxSiteIndex = 0;
    FTreeIndex = 0;
    TTreeCustomControl::ClearTree();
}

// Runs the building steps as one unit. An EVexaError puts its message into LastError and empties
// the box, so no half-built tree stays behind; exceptions of other types pass through to the
// caller.
bool TTreeBox::LoadOrClear(const std::function<void()> &ASteps)
{
    try {
        ASteps();
    } catch (const EVexaError &e) {
        LastError = e.message();
        ClearTree();
        return false;
    }
    return true;
}

// Needs TreeList and the nodes made by InitTree. Taxa occupy nodes 1 to FNoOfOTUs while the list
// counts them from 0.
void TTreeBox::NameTaxonNodes()
{
    for (int i = 1; i <= FNoOfOTUs; ++i) {
        TNode *p = Node[i];
        p->Name = TreeList->OTUName(i - 1);
        p->LoadedName = p->Name;
        p->MappedName.clear();
    }
}

// The pointer comes by reference so that a list refused by the checks, through false or an
// exception, stays with the caller. Ownership moves once they have passed; a later failure in
// LoadOrClear destroys the list with the rest of the box.
bool TTreeBox::SetTreeList(std::unique_ptr<TTreeList> &AList, bool AAutoRoot)
{
    LastError.clear();
    if (!AList || AList->NoOfTrees() == 0)
        return false;
    const int n = AList->NoOfOTUs();
    for (int t = 0; t < AList->NoOfTrees(); ++t)
        if (AList->Items(t)->NoOfOTUs() != n)
            throw EVexaError(
                QStringLiteral(
                    "The trees of the list do not share one set of taxa: tree %1 has %2 taxa, "
                    "the first has %3.")
                    .arg(t + 1)
                    .arg(AList->Items(t)->NoOfOTUs())
                    .arg(n));
    if (AList->OTUNames.size() < n)
        throw EVexaError(QStringLiteral("The tree list names %1 taxa for trees of %2.")
                             .arg(AList->OTUNames.size())
                             .arg(n));
    // The old content goes only after the new list has passed its checks, so a refused list leaves
    // the shown tree alone.
    if (FNoOfTrees > 0 || FNoOfOTUs > 0)
        ClearTree();
    // This refers to the list object, not to the caller's pointer, and therefore stays valid after
    // the move into TreeList.
    TTreeList &list = *AList;
    TreeSource = QStringLiteral("TreeList");
    isSE = list.isSE();
    isStats = list.isStats();
    isRooted = list.isRooted;
    NoAutoRoot = !AAutoRoot;
    HasValue = !list.ValueName.isEmpty();
    ValueName = list.ValueName;
    HasValue2 = !list.Value2Name.isEmpty();
    Value2Name = list.Value2Name;
    FreqName = list.FreqName;
    if (!FreqName.isEmpty()) {
        FreqDecimals = 0;
        // One fractional frequency is enough to show 8 decimals for the whole list.
        for (int t = 0; t < list.NoOfTrees(); ++t)
            if (HasFraction(list.Items(t)->Freq)) {
                FreqDecimals = 8;
                break;
            }
    }
    StatsNameText = list.StatsName;
    MaxStats = list.MaxStats;
    FNoOfTrees = list.NoOfTrees();
    TreeList = std::move(AList);
    // With a length function the lengths are worked out on demand. Starting as topology only puts
    // that work off until lengths are to be shown, when LoadTreeIntoNodes calls the function.
    if (BLenFunc) {
        TreeList->SetIsBLen(true);
        SetStoredShowTopologyOnly(true);
    }
    if (SEFunc)
        TreeList->SetIsSE(true);
    if (StatsFunc)
        TreeList->SetIsStats(true);
    // A consensus needs at least two trees and some weight among them. Without this object index 0
    // is refused by SetTreeIndex.
    if (TreeList->NoOfTrees() > 1 && TreeList->TotalFrequency() > 0.0)
        ConsensusTree = std::make_unique<TTreeData>(n, false, false, true);
    return LoadOrClear([&] {
        InitTree(n);
        NameTaxonNodes();
        for (int i = 1; i <= n; ++i) {
            Node[i]->SpeciesName = TreeList->SpeciesName(i - 1);
            Node[i]->IsOutgroup = TreeList->Items(0)->IsOutgroupMember(i - 1);
        }
        auto decimals = [&](bool AHas, bool AFunc, double TTreeData::*AField) {
            if (!AHas)
                return 0;
            // A function's results are not known before the trees are completed, so they cannot be
            // scanned for fractions and get 8 decimals outright.
            if (AFunc)
                return 8;
            for (int t = 0; t < TreeList->NoOfTrees(); ++t)
                if (HasFraction(TreeList->Items(t)->*AField))
                    return 8;
            return 0;
        };
        if (HasValue)
            ValueDecimals = decimals(true, bool(ValueFunc), &TTreeData::Value);
        if (HasValue2)
            Value2Decimals = decimals(true, bool(Value2Func), &TTreeData::Value2);
        BuildTree();
    });
}

void TTreeBox::SetTreeListRooted(bool AValue)
{
    if (TreeList && TreeList->isRooted != AValue)
        TreeList->isRooted = AValue;
}

// The list belongs to the box from the call on, unlike the one given to SetTreeList, so a failed
// load destroys it.
bool TTreeBox::SetPartitionList(std::unique_ptr<TPartitionList> AList)
{
    LastError.clear();
    if (!AList)
        return false;
    if (FNoOfTrees > 0 || FNoOfOTUs > 0 || TreeSource == QLatin1String("PartitionList"))
        ClearTree();
    PartitionList = std::move(AList);
    TPartitionList &pl = *PartitionList;
    TreeSource = QStringLiteral("PartitionList");
    isRooted = pl.isRooted;
    isSE = false;
    isStats = true;
    StatsNameText = pl.StatsName.isEmpty() ? pl.FreqName : pl.StatsName;
    // Split support is counted in trees, so the total frequency is the full scale.
    MaxStats = pl.TotalFrequency();
    HasValue = !pl.ValueName.isEmpty();
    ValueName = pl.ValueName;
    HasValue2 = !pl.Value2Name.isEmpty();
    Value2Name = pl.Value2Name;
    ValueDecimals = Value2Decimals = FreqDecimals = 0;
    for (int t = 0; t < pl.NoOfTrees(); ++t) {
        if (HasFraction(pl.Value(t)))
            ValueDecimals = 8;
        if (HasFraction(pl.Value2(t)))
            Value2Decimals = 8;
        if (HasFraction(pl.Freq(t)))
            FreqDecimals = 8;
    }
    FreqName = pl.FreqName;
    const int n = pl.NoOfOTUs();
    // The matrix is a member of the partition list, so the shared pointer gets a deleter that does
    // nothing. It only borrows the matrix and must be dropped before PartitionList, as ClearTree
    // does.
    if (!pl.DistanceMatrix.empty())
        DistanceMatrix = std::shared_ptr<TDoubleMatrix>(&pl.DistanceMatrix, [](TDoubleMatrix *) {});
    NoAutoRoot = false;
    FNoOfTrees = pl.NoOfTrees();
    return LoadOrClear([&] {
        if (n < 2)
            throw EVexaError(
                QStringLiteral("The partition list holds trees of fewer than two taxa."));
        // A tree list is built beside the partition list so that naming, loading and switching
        // work the same way for both sources.
        TreeList = std::make_unique<TTreeList>();
        TreeList->Information = pl.Information;
        TreeList->FreqName = pl.FreqName;
        TreeList->ValueName = pl.ValueName;
        TreeList->Value2Name = pl.Value2Name;
        TreeList->StatsName = pl.StatsName;
        TreeList->MaxStats = pl.TotalFrequency();
        TreeList->isRooted = pl.isRooted;
        for (int i = 0; i < n; ++i)
            TreeList->SetOTUName(i, pl.OTUName(i));
        const bool lengths = pl.HasBranchLengths();
        // These trees are placeholders of the right size; CompleteTreeData fills one from the
        // partitions when it is first needed.
        for (int t = 0; t < FNoOfTrees; ++t)
            TreeList->Add(std::make_unique<TTreeData>(n, lengths, bool(SEFunc), true));
        // A fully resolved unrooted tree of n taxa has n - 3 inner splits, so fewer stored splits
        // cannot resolve one: six taxa need at least three.
        if (pl.NoOfPartitions() >= n - 3 && pl.TotalFrequency() > 0.0)
            ConsensusTree = std::make_unique<TTreeData>(n, false, false, true);
        if (FNoOfTrees == 0 && !ConsensusTree)
            throw EVexaError(QStringLiteral(
                "The partition list holds no tree and too few splits for a consensus tree."));
        InitTree(n);
        NameTaxonNodes();
        BuildTree();
    });
}

void TTreeBox::AssignPartitionList(TPartitionList &ADest) const
{
    if (PartitionList)
        ADest.CopyFrom(*PartitionList);
}

bool TTreeBox::HasPartitions() const
{
    return PartitionList && PartitionList->NoOfPartitions() > 0;
}

void TTreeBox::GetTreeList(TTreeList &ADest) const
{
    if (TreeList)
        ADest.Assign(*TreeList);
}

bool TTreeBox::HasSpeciesNames() const
{
    return TreeList && TreeList->HasSpeciesNames();
}

bool TTreeBox::HasInternalNodeLbls() const
{
    return TreeList && TreeList->HasInternalNodeLbls();
}

QStringList TTreeBox::GetInformation() const
{
    return TreeList ? TreeList->Information : QStringList();
}

void TTreeBox::SetInformation(const QStringList &ALines)
{
    if (TreeList)
        TreeList->Information = ALines;
}

QStringList TTreeBox::CreateOTUNameList() const
{
    QStringList names;
    GetOTUNames(names);
    return names;
}

QStringList TTreeBox::CreateSpeciesNameList() const
{
    if (!TreeList || !TreeList->SpeciesNames())
        return {};
    return *TreeList->SpeciesNames();
}

void TTreeBox::GetOTUNames(QStringList &ADest) const
{
    ADest.clear();
    if (TreeList)
        for (int i = 0; i < TreeList->NoOfOTUs(); ++i)
            ADest << TreeList->OTUName(i);
}

// AIndex counts from 1. List, node and measured width are updated together; the width includes a
// trailing blank.
void TTreeBox::SetOTUName(int AIndex, const QString &AName)
{
    if (!TreeList || AIndex < 1 || AIndex > FNoOfOTUs)
        return;
    TreeList->SetOTUName(AIndex - 1, AName);
    Node[AIndex]->Name = AName;
    Node[AIndex]->NameWidth = FMeasure.Width(OTU_Font, AName + QLatin1Char(' '));
}

// The function returned looks up internal-node labels and holds a bare pointer to the present
// list, so it must not be called once the box has been cleared or given other trees.
std::function<QString(int)> TTreeBox::GetOTUNameFunc() const
{
    const TTreeList *list = TreeList.get();
    return [list](int k) { return list ? list->InternalNodeLbl(k) : QString(); };
}

void TTreeBox::ApplyEditedName(int ANodeIndex, const QString &AName)
{
    TNode *p = NodeAt(ANodeIndex);
    if (!p || !TreeList)
        return;
    p->Name = AName;
    // Taxon names and internal labels live in separate lists that count from 0. With 5 taxa, node
    // 2 is taxon 1 and node 7 is label 7 - 5 - 1 = 1.
    if (p->IsOTU)
        TreeList->SetOTUName(ANodeIndex - 1, AName);
    else
        TreeList->SetInternalNodeLbl(ANodeIndex - FNoOfOTUs - 1, AName);
    NamesAreChanged = true;
}

// ---- Completing tree data ------------------------------------------------------------

void TTreeBox::CompleteTreeData(int i)
{
    // The ready flag limits the work to once per tree. The size test covers calls made before
    // InitTree or after ClearTree, when the flags are empty.
    if (i < 0 || i > FNoOfTrees || TreeDataReady.size() <= size_t(i) || TreeDataReady[size_t(i)])
        return;
    TTreeData *tree = TreeOf(i);
    if (!tree)
        return;
    if (i == 0) {
        MakeConsensusTree();
        // Room for lengths and errors is switched on after the topology is built; the values come
        // later, from LoadTreeIntoNodes.
        if (BLenFunc)
            ConsensusTree->SetIsBLen(true);
        if (SEFunc)
            ConsensusTree->SetIsSE(true);
    } else if (PartitionList) {
        std::unique_ptr<TTreeData> made = PartitionList->MakeTreeData(i - 1);
        if (!made)
            throw EVexaError(
                QStringLiteral("Tree %1 is not among the stored topologies of the partition list.")
                    .arg(i));
        // The placeholder's setting for standard errors is saved here because Assign takes over
        // the made tree; it is put back right after.
        const bool se = tree->isSE();
        // Lengths survive only if the made tree has them and the placeholder was created with
        // them.
        made->SetIsBLen(made->isBLen() && tree->isBLen());
        tree->Assign(*made);
        tree->SetIsSE(se);
        tree->SetIsStats(true);
        if (BLenFunc)
            tree->SetIsBLen(true);
        // A function takes precedence over the stored value. It is given the tree itself, so it
        // has to run after the topology has been assigned.
        if (ValueFunc)
            tree->Value = ValueFunc(*tree);
        else if (!PartitionList->ValueName.isEmpty())
            tree->Value = PartitionList->Value(i - 1);
        if (Value2Func)
            tree->Value2 = Value2Func(*tree);
        else if (!PartitionList->Value2Name.isEmpty())
            tree->Value2 = PartitionList->Value2(i - 1);
        tree->Freq = PartitionList->Freq(i - 1);
    } else {
        if (StatsFunc)
            StatsFunc(*tree);
        if (ValueFunc)
            tree->Value = ValueFunc(*tree);
        if (Value2Func)
            tree->Value2 = Value2Func(*tree);
    }
    // The flag is set last, so a tree whose completion threw an exception is tried again on the
    // next request.
    TreeDataReady[size_t(i)] = 1;
}

void TTreeBox::MakeConsensusTree()
{
    if (!ConsensusTree)
        return;
    const int n = FNoOfOTUs;
    std::unique_ptr<TPartitionList> temporary;
    TPartitionList *source = PartitionList.get();
    if (!source) {
        // A plain tree list has no splits at hand, so they are gathered in a temporary partition
        // list that lives just for this build.
        temporary = std::make_unique<TPartitionList>(n, 0);
        for (int t = 0; t < TreeList->NoOfTrees(); ++t) {
            TTreeData copy(n, false, false, false);
            // Lengths are switched off on a copy, since the consensus rests on topology alone and
            // the list's own tree must keep its lengths.
            copy.Assign(*TreeList->Items(t));
            copy.SetIsBLen(false);
            temporary->AddTreeData(copy, false);
        }
        source = temporary.get();
    }
    TTreeData &c = *ConsensusTree;
    c.SetIsStats(true);
    source->BuildConsensusTree(c);
    // Without a function the consensus has no value of its own; the flag records this for
    // isValue() while index 0 is shown.
    if (ValueFunc) {
        c.Value = ValueFunc(c);
        ConsensusHasValue = true;
    } else if (isValue()) {
        c.Value = 0.0;
        ConsensusHasValue = false;
    }
    if (Value2Func) {
        c.Value2 = Value2Func(c);
        ConsensusHasValue2 = true;
    } else if (isValue2()) {
        c.Value2 = 0.0;
        ConsensusHasValue2 = false;
    }
    // If the consensus topology is among the source's trees it takes that tree's frequency,
    // otherwise 0.
    const int found = source->IndexOfTree(c.Nodes(), nullptr);
    c.Freq = found >= 0 ? source->Freq(found) : 0.0;
    // The joins' frequencies come by internal-node index; nodes keep them.
    for (int k = n - 3; k >= 0; --k)
        c.SetStats(n + k, c.Stats(k));
    // The first n entries belong to the taxa, which carry no support. With 5 taxa, entries 0 to 2
    // have just been copied to 5 to 7, and 0 to 4 are now cleared.
    for (int k = 0; k < n; ++k)
        c.SetStats(k, 0.0);
}

// ---- Per-tree values ------------------------------------------------------------------

TTreeData *TTreeBox::CompletedTree(int i)
{
    // The getters below go through here, so asking for a value may first build the tree's data and
    // can raise the errors of CompleteTreeData. A missing tree gives null, which they report as 0.
    TTreeData *tree = (i >= 0 && i <= FNoOfTrees && !TreeDataReady.empty()) ? TreeOf(i) : nullptr;
    if (tree)
        CompleteTreeData(i);
    return tree;
}

double TTreeBox::GetValue(int i)
{
    const TTreeData *tree = CompletedTree(i);
    return tree ? tree->Value : 0.0;
}

double TTreeBox::GetValue2(int i)
{
    const TTreeData *tree = CompletedTree(i);
    return tree ? tree->Value2 : 0.0;
}

double TTreeBox::GetFrequency(int i)
{
    const TTreeData *tree = CompletedTree(i);
    return tree ? tree->Freq : 0.0;
}

// Does not complete the tree first, so a value set before completion can be replaced when
// CompleteTreeData runs.
void TTreeBox::SetValue(int i, double AValue)
{
    if (TTreeData *tree = (i >= 0 && i <= FNoOfTrees) ? TreeOf(i) : nullptr)
        tree->Value = AValue;
}

void TTreeBox::SetValue2(int i, double AValue)
{
    if (TTreeData *tree = (i >= 0 && i <= FNoOfTrees) ? TreeOf(i) : nullptr)
        tree->Value2 = AValue;
}

bool TTreeBox::IsTreeDataReady(int i) const
{
    return i >= 0 && size_t(i) < TreeDataReady.size() && TreeDataReady[size_t(i)] != 0;
}

double TTreeBox::GetSumOfBranchLengths(int i)
{
    const TTreeData *tree = CompletedTree(i);
    return tree ? tree->SBL() : 0.0;
}

double TTreeBox::TotalFrequency() const
{
    if (TreeSource == QLatin1String("PartitionList") && PartitionList)
        return PartitionList->TotalFrequency();
    return TreeList ? TreeList->TotalFrequency() : 0.0;
}

double TTreeBox::GetMaxStats() const
{
    // Support in a consensus tree counts the trees that contain a split, so its scale is the total
    // frequency and not the list's own maximum.
    if (FTreeIndex == 0 && ConsensusTree) {
        if (TreeSource == QLatin1String("PartitionList") && PartitionList)
            return PartitionList->TotalFrequency();
        if (TreeList && TreeList->NoOfTrees() > 0)
            return TreeList->TotalFrequency();
    }
    return MaxStats;
}

QString TTreeBox::StatsName() const
{
    if (FTreeIndex == 0 && ConsensusTree)
        return QStringLiteral("Consensus value");
    return StatsNameText;
}

bool TTreeBox::isValue() const
{
    if (ValueFunc)
        return true;
    return FTreeIndex == 0 ? ConsensusHasValue : HasValue;
}

bool TTreeBox::isValue2() const
{
    if (Value2Func)
        return true;
    return FTreeIndex == 0 ? ConsensusHasValue2 : HasValue2;
}

bool TTreeBox::isFreq() const
{
    return FNoOfTrees > 1 && !FreqName.isEmpty() && TreeList && TreeList->TotalFrequency() != 0.0;
}

void TTreeBox::SetConsensusValue(int AValue)
{
    // CondenseValue is the cut-off in force for the shown tree, so it follows at once only while
    // the consensus tree is shown; otherwise SaveListSettings brings the new value in at the next
    // switch.
    FConsensusValue = std::clamp(AValue, 0, 100);
    if (FTreeIndex == 0 && ConsensusTree)
        CondenseValue = FConsensusValue;
}

int TTreeBox::GetCondenseValue() const
{
    // While the consensus tree is shown, CondenseValue holds the consensus cut-off and the one for
    // list trees is parked. With a consensus cut-off of 50 and a condense value of 70, this
    // returns 70.
    return (FTreeIndex == 0 && ConsensusTree) ? SavedCondenseValue : CondenseValue;
}

void TTreeBox::SetCondenseValue(int AValue)
{
    AValue = std::clamp(AValue, 0, 100);
    if (FTreeIndex == 0 && ConsensusTree)
        SavedCondenseValue = AValue;
    else
        CondenseValue = AValue;
}

// ---- Showing and switching --------------------------------------------------------------

void TTreeBox::SaveListSettings()
{
    // Parks the settings of the list trees and puts the consensus tree's in force: condensed,
    // topology only, unrooted and with its own cut-off. It must run once per switch to index 0,
    // since a second call would save the consensus settings over the parked ones.
    SavedCondensed = GetCondensed();
    SavedTopologyOnly = StoredShowTopologyOnly();
    SavedRooted = isRooted;
    isCondensed = true;
    SetStoredShowTopologyOnly(true);
    isRooted = false;
    SavedCondenseValue = CondenseValue;
    CondenseValue = FConsensusValue;
}

void TTreeBox::RestoreListSettings()
{
    isCondensed = SavedCondensed;
    SetStoredShowTopologyOnly(SavedTopologyOnly);
    isRooted = SavedRooted;
    CondenseValue = SavedCondenseValue;
}

void TTreeBox::BuildTree()
{
    // A partition list without stored topologies has just the consensus tree to show, so its
    // settings go in force before loading. In other cases the first list tree is shown.
    if (FNoOfTrees == 0 && TreeSource == QLatin1String("PartitionList")) {
        FTreeIndex = 0;
        SaveListSettings();
    } else {
        FTreeIndex = 1;
    }
    CompleteTreeData(FTreeIndex);
    LoadTreeIntoNodes(FTreeIndex);
    TreeInitialized[size_t(FTreeIndex)] = TreeDataReady[size_t(FTreeIndex)];
    // The consensus cut-off starts again at 50 percent for new trees. SaveListSettings may have
    // put the older value in force above, so CondenseValue is set once more for a consensus tree.
    FConsensusValue = 50;
    if (FTreeIndex == 0)
        CondenseValue = FConsensusValue;
    else
        SavedCondenseValue = CondenseValue;
    // The base build sets the shown flags it needs; the box keeps its own.
    const bool condensed = isCondensed;
    const bool rooted = isRooted;
    RestoreTreeAttribs();
    TTreeCustomControl::BuildTree();
    isCondensed = condensed;
    // A list tree keeps the rooting state the base build left, while a consensus tree goes back to
    // the one held before it.
    if (FTreeIndex == 0)
        isRooted = rooted;
    TopologyOnlyNow = !GetIsBranchLength() || ShowTopologyOnly();
}

void TTreeBox::LoadTreeIntoNodes(int i)
{
    TTreeData *tree = TreeOf(i);
    if (!tree)
        throw EVexaError(QStringLiteral("Tree %1 does not exist.").arg(i));
    // Lengths are computed when they are first to be shown, and a sum of practically zero means
    // that this has not been done yet. Standard errors are computed after the lengths.
    if (!ShowTopologyOnly() && BLenFunc && tree->SBL() < 1e-12) {
        tree->SetIsBLen(true);
        BLenFunc(*tree);
        if (SEFunc) {
            tree->SetIsSE(true);
            SEFunc(*tree);
        }
        // New lengths can call for another root, so the tree counts as not yet set up and
        // SetTreeIndex chooses its root again.
        TreeInitialized[size_t(i)] = 0;
    }
    TopologyOnlyNow = !tree->isBLen() || ShowTopologyOnly();
    TreeValue = tree->Value;
    TreeValue2 = tree->Value2;
    const int n = FNoOfOTUs;
    for (int v = 1; v <= GetNoOfNodes(); ++v) {
        TNode *p = Node[v];
        // Parent links are cleared because the search for the root below looks for the internal
        // node without one; a stale link would hide it.
        p->Anc = nullptr;
        p->Compressed = p->Hidden = p->OutgroupMark = false;
    }
    // These flags describe the whole list, so they are held across the filling of the nodes and
    // put back afterwards.
    const bool se = isSE, stats = isStats;
    const bool geneDups = HasGeneDups, speciations = HasSpeciations;
    QStringList names;
    for (int t = 1; t <= n; ++t)
        names << Node[t]->Name;
    FillNodesFromTreeData(*tree, names);
    // Trees made elsewhere may keep their root in any internal record.
    for (int v = n + 1; v <= GetNoOfNodes(); ++v)
        if (!Node[v]->Anc)
            Root = Node[v];
    // SaveNodesToTree leaves out the lengths and support of the last node, so the root has to be
    // the one that sits there.
    MoveRootToLastRecord();
    isSE = se;
    isStats = stats;
    for (int t = 1; t <= n; ++t)
        Node[t]->LoadedName = TreeList->OTUName(t - 1);
    for (int k = 1; k <= n - 1; ++k) {
        TNode *p = Node[n + k];
        // Internal labels belong to the list trees; the consensus tree gets empty ones, and
        // SaveNodesToTree likewise does not write its names back.
        p->Name = i >= 1 ? TreeList->InternalNodeLbl(k - 1) : QString();
        p->CharState.clear();
    }
    if (!IsGeneDups) {
        HasGeneDups = geneDups;
        HasSpeciations = speciations;
    }
    FTreeReady = true;
}

// Carries the shown topology, lengths and labels back into the tree's data before other content
// overwrites the nodes. It does nothing if the tree or the root is missing or the numbers of taxa
// differ.
void TTreeBox::SaveNodesToTree(int i)
{
    TTreeData *tree = TreeOf(i);
    const int n = FNoOfOTUs;
    if (!tree || !Root || tree->NoOfOTUs() != n)
        return;
    for (int k = 1; k <= n - 1; ++k) {
        const TNode *p = Node[n + k];
        // Nodes count from 1 and the data from 0. With 5 taxa, node 6 is record 0, and its child
        // node 3 is stored as 2.
        tree->NodeArray(k - 1).des1 = p->Des1->Index - 1;
        tree->NodeArray(k - 1).des2 = p->Des2->Index - 1;
        if (i >= 1)
            TreeList->SetInternalNodeLbl(k - 1, p->Name);
    }
    for (int t = 0; t < n; ++t)
        tree->SetIsOutgroupMember(t, Node[t + 1]->IsOutgroup);
    // Covers the nodes except the root, which has no branch above it: with 5 taxa, j runs from 0
    // to 7 for nodes 1 to 8, and the root is node 9.
    for (int j = 0; j <= 2 * n - 3; ++j) {
        const TNode *p = Node[j + 1];
        if (tree->isBLen())
            tree->SetBLen(j, p->BranchLength);
        if (tree->isSE())
            tree->SetSE(j, p->BranchSE);
        if (tree->isStats())
            tree->SetStats(j, p->Stats);
    }
    // A clade the reader made to resolve a multifurcation is marked to be
    // merged again on writing; under a root the user chose it is a clade of
    // the rooted tree.
    if (RootChosen(i))
        for (const TNode *d : {Root->Des1, Root->Des2})
            if (!d->IsOTU && tree->Stats(d->Index - 1) < 0.0)
                tree->SetStats(d->Index - 1, 0.0);
}

// Rebuilds what is derived from freshly loaded nodes; used after a switch and also when a failed
// switch goes back to the previous tree.
void TTreeBox::SetUpShownTree()
{
    SetStats();
    if (GetIsBranchLength())
        ComputeLongestPaths(Root);
    SetClusterSizesAndHeights();
    RestoreTreeAttribs();
    SetAttrIndex();
}

void TTreeBox::SetTreeIndex(int AIndex)
{
    // An index without a tree is ignored silently and the shown tree stays.
    if (AIndex < 0 || AIndex > FNoOfTrees || (AIndex == 0 && !ConsensusTree) ||
        TreeDataReady.empty())
        return;
    // The nodes are shared by the trees, so changes to the shown one must be saved before another
    // is loaded over them.
    SaveNodesToTree(FTreeIndex);
    CheckInAttribs();
    // This may raise an error, and it runs while settings and nodes still belong to the shown
    // tree, so nothing has to be undone.
    CompleteTreeData(AIndex);
    const int previous = FTreeIndex;
    // Acts only when the switch crosses between the consensus tree and a list tree; calling it
    // with the arguments exchanged undoes it.
    auto switchSettings = [this](int AFrom, int ATo) {
        if (AFrom == 0 && ATo > 0)
            RestoreListSettings();
        else if (AFrom > 0 && ATo == 0)
            SaveListSettings();
    };
    // The settings must change before the load, because LoadTreeIntoNodes asks ShowTopologyOnly()
    // whether lengths are needed.
    switchSettings(previous, AIndex);
    try {
        LoadTreeIntoNodes(AIndex);
    } catch (const EVexaError &) {
        // A tree that cannot be shown leaves the one shown before in place.
        switchSettings(AIndex, previous);
        // FTreeIndex has not changed yet, so the calls that follow work on the previous tree
        // again.
        LoadTreeIntoNodes(previous);
        SetUpShownTree();
        ComputeNodeHeights();
        CalcPosition();
        throw;
    }
    FTreeIndex = AIndex;
    const bool first = TreeInitialized[size_t(AIndex)] == 0;
    if (first)
        InitOutgroupMarks();
    SetUpShownTree();
    if (first) {
        bool rerooted = false;
        // On first display an outgroup decides the root, if the tree is unrooted. Otherwise a list
        // tree with lengths is rooted at its midpoint unless automatic rooting is off, and a
        // consensus tree at the midpoint or, without lengths, by the outgroup root index.
        if (HasOutgroup() && !isRooted) {
            const TNode *p = NodeAt(GetOutgroupRootIndex());
            // A node directly below the root already has the root on its branch, so there is
            // nothing to move.
            if (p && p->Anc != Root) {
                MakeRootOnBranch(p->Index, true);
                rerooted = true;
            }
        } else if (AIndex > 0 && !NoAutoRoot && !isRooted && GetIsBranchLength()) {
            MakeRootOnBranch(GetMidPointNode(), true);
            rerooted = true;
        } else if (AIndex == 0 && !isRooted) {
            if (GetIsBranchLength())
                MakeRootOnBranch(GetMidPointNode(), true);
            else
                MakeRootOnBranch(GetOutgroupRootIndex(), false);
            rerooted = true;
        }
        if (rerooted)
            SetClusterSizesAndHeights();
        // Attributes are applied a second time because rooting may have rearranged the nodes they
        // were applied to.
        RestoreTreeAttribs();
        SetAttrIndex();
    }
    ComputeNodeHeights();
    // Copies the ready flag, so a tree counts as set up only if its data was completed.
    TreeInitialized[size_t(AIndex)] = TreeDataReady[size_t(AIndex)];
    if (AncStateProc)
        RefreshAncStates();
    CalcPosition();
}

void TTreeBox::MoveRoot()
{
    // The first child and its length are noted beforehand, because sliding the root along one
    // branch changes the length but not the child. An unchanged pair means the root did not move,
    // and the tree is not marked.
    const TNode *before = Root ? Root->Des1 : nullptr;
    const double length = before ? before->BranchLength : 0.0;
    TTreeCustomControl::MoveRoot();
    if (Root && (Root->Des1 != before || Root->Des1->BranchLength != length) &&
        size_t(FTreeIndex) < RootChosenFlags.size())
        RootChosenFlags[size_t(FTreeIndex)] = 1;
}

void TTreeBox::MakeRootOnMidPoint()
{
    TTreeCustomControl::MakeRootOnMidPoint();
    // The choice is recorded only for an unrooted tree with lengths.
    if (!isRooted && GetIsBranchLength() && size_t(FTreeIndex) < RootChosenFlags.size())
        RootChosenFlags[size_t(FTreeIndex)] = 1;
}

void TTreeBox::MakeRootByOutgroup(bool AFlipAgain)
{
    TTreeCustomControl::MakeRootByOutgroup(AFlipAgain);
    if (!isRooted && HasOutgroup() && size_t(FTreeIndex) < RootChosenFlags.size())
        RootChosenFlags[size_t(FTreeIndex)] = 1;
}

// Index 0 is excluded, so a consensus tree does not count as rooted by the user and keeps its
// negative support marks when saved.
bool TTreeBox::RootChosen(int i) const
{
    return i >= 1 && size_t(i) < RootChosenFlags.size() && RootChosenFlags[size_t(i)] != 0;
}

void TTreeBox::GetTreeData(TTreeData &ATree) const
{
    // Although the method is const, the shown nodes are first written into the stored tree, so
    // that root moves and edits are part of the result.
    const_cast<TTreeBox *>(this)->SaveNodesToTree(FTreeIndex);
    TTreeCustomControl::GetTreeData(ATree);
}

// ---- Overrides ---------------------------------------------------------------------------

void TTreeBox::SetStats()
{
    // The percentages follow the scale of the shown tree, which for the
    // consensus tree is the number of trees it summarises.
    const double kept = MaxStats;
    MaxStats = std::max(GetMaxStats(), 0.0);
    TTreeCustomControl::SetStats();
    MaxStats = kept;
}

void TTreeBox::SetShowTopologyOnly(bool AValue)
{
    TTreeCustomControl::SetShowTopologyOnly(AValue);
    // A box of a consensus tree alone holds no list trees, yet computes lengths too.
    if ((FNoOfTrees > 0 || (FTreeIndex == 0 && ConsensusTree)) && FTreeReady && !AValue &&
        BLenFunc) {
        // Selecting the tree already shown loads it again, and that load runs the length function
        // if lengths are still missing.
        SetTreeIndex(FTreeIndex);
        if (ScaleValue == 0.0)
            SetScaleFromRoot();
    }
}

void TTreeBox::SetShowOTUMarker(bool AValue)
{
    TTreeCustomControl::SetShowOTUMarker(AValue);
    // Subtree attributes stored for the shown tree carry their own marker flag and would otherwise
    // keep the old setting; those of other trees are left alone.
    if (size_t(FTreeIndex) < TreeAttribLists.size() && TreeAttribLists[size_t(FTreeIndex)])
        for (int k = 0; k < TreeAttribLists[size_t(FTreeIndex)]->Count(); ++k)
            TreeAttribLists[size_t(FTreeIndex)]->Items(k)->ShowTaxonMarker = AValue;
}

bool TTreeBox::GetIsBranchLength() const
{
    const TTreeData *tree = TreeOf(FTreeIndex);
    if (!tree)
        return TTreeCustomControl::GetIsBranchLength();
    // Lengths that add up to practically nothing count as none, so such a tree is treated as
    // topology only.
    return tree->isBLen() && tree->SBL() > 1e-14;
}

bool TTreeBox::GetIsSE() const
{
    if (SEFunc)
        return true;
    if (FTreeIndex == 0 && ConsensusTree)
        return ConsensusTree->isSE();
    return isSE;
}

bool TTreeBox::GetIsStats() const
{
    return StatsFunc || (FTreeIndex == 0 && ConsensusTree) || isStats;
}

void TTreeBox::AssignTreeAttrib(const TTreeCustomControl &ASource)
{
    TTreeCustomControl::AssignTreeAttrib(ASource);
    // A source that is not a tree box has no consensus settings, so only the base part is taken
    // from it.
    const auto *box = dynamic_cast<const TTreeBox *>(&ASource);
    if (!box)
        return;
    FConsensusValue = box->FConsensusValue;
    FreqDecimals = box->FreqDecimals;
    const bool sourceConsensus = box->FTreeIndex == 0 && box->ConsensusTree;
    const bool ownConsensus = FTreeIndex == 0 && ConsensusTree;
    // CondenseValue means different things in the two modes, so the right one is picked when they
    // differ. A source showing its consensus with 50 in force and 70 parked gives a box showing a
    // list tree 70; in the other direction the source's list cut-off is parked and its consensus
    // cut-off put in force.
    if (sourceConsensus && !ownConsensus) {
        CondenseValue = box->SavedCondenseValue;
    } else if (ownConsensus && !sourceConsensus) {
        SavedCondenseValue = box->CondenseValue;
        CondenseValue = box->FConsensusValue;
    }
    ShowDivergenceTimes = box->ShowDivergenceTimes;
    TimeFactor = box->TimeFactor;
    ShowHeightErrBar = box->ShowHeightErrBar;
    isLinearized = box->isLinearized;
    TimeText = box->TimeText;
}
