/*
 * Takes finished analyses, ready tree lists and Newick text into three tree boxes (original,
 * bootstrap, dated) and decides how each is shown. SetAnalysisInfo is the main path: it takes over
 * the result record, extracts the parsimony data and distance matrix, fills the boxes through the
 * Set...List methods, then installs callbacks and display settings according to the tree types in
 * the record's pack. The boxes call back into the model for branch lengths and node heights, so
 * the model must outlive their use. FTree points at the box on show, and HasBootTree and
 * HasTimedTree tell the shared setters which other boxes to include.
 */
#include "treewindows/TreeViewModel.h"

#include "datamodel/AnalysisInfo.h"
#include "datamodel/CalibrationData.h"
#include "datamodel/PartitionList.h"
#include "datamodel/TreeData.h"
#include "datamodel/TreeList.h"
#include "datamodel/TreePack.h"
#include "divtime/ReltimeComputer.h"
#include "foundation/ErrorMessages.h"
#include "foundation/KeywordConsts.h"
#include "likelihood/MLTree.h"
#include "likelihood/MLTreeAnalyzer.h"
#include "treesearch/ComputeParsimInfo.h"
#include "treesearch/OLSTree.h"
#include "treewindows/TreeDatree.h"

#include "foundation/PrivateFolder.h"
#include "foundation/SessionStream.h"

#include <QFile>
#include <QFileInfo>

namespace {

bool PackContains(const TAnalysisInfo &AInfo, TTreeType AType)
{
    return AInfo.MyTreePack && AInfo.MyTreePack->DoesContain(AType);
}

// Operations whose trees keep the rooting they were made with.
bool KeepsRooting(TDistTreeDlgOption AOperation)
{
    switch (AOperation) {
    case dtdoMLClockTest:
    case dtdoMLClockTestLocal:
    case dtdoMPComputeUserTreeBLens:
    case dtdoOLSComputeUserTreeBLens:
    case dtdoMLComputeUserTreeBLens:
    case dtdoRelTimeML:
    case dtdoRelTimeBLens:
    case dtdoRelTimeLS:
    case dtdoMLInferAncSeqDrova:
    case dtdoMPInferAncSeqDrova:
    case dtdoGeneDupInference:
        return true;
    // SetAnalysisInfo negates this result, so the operations not listed start with midpoint
    // rooting checked.
    default:
        return false;
    }
}

// The full symmetric matrix of a record's distances (full or lower-triangle rows).
std::shared_ptr<TDoubleMatrix> FullMatrixOf(const TDoubleMatrix &D)
{
    const int n = int(D.size());
    // With fewer than two taxa there is no pair to measure, so callers get no matrix instead of an
    // empty one.
    if (n < 2)
        return nullptr;
    auto M = std::make_shared<TDoubleMatrix>(NewSquareMatrix(n));
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            if (i == j)
                continue;
            double v = 0.0;
            // A cell missing from its own row is looked up mirrored. With lower-triangle rows,
            // cell (0,2) finds row 0 too short and takes D[2][0]. A pair absent from both rows
            // stays 0.
            if (size_t(j) < D[size_t(i)].size())
                v = D[size_t(i)][size_t(j)];
            else if (size_t(i) < D[size_t(j)].size())
                v = D[size_t(j)][size_t(i)];
            (*M)[size_t(i)][size_t(j)] = v;
        }
    return M;
}

} // namespace

// Scans once, keeping a stack of the open parentheses, and stops at the first fault. For "((a,b);"
// the ")" at column 6 closes the "(" of column 2, so the ";" at column 7 still finds column 1 open
// and the message names both places. Text without any "(" gives an empty result, since there is no
// tree to judge.
QString NewickErrorPlace(const QString &AText)
{
    int line = 1, column = 0;
    int openLine = 0, openColumn = 0;
    std::vector<std::pair<int, int>> open;
    bool quoted = false;
    int comment = 0;
    bool sawTree = false, ended = false;
    auto place = [](int L, int C) {
        return QStringLiteral("line ") + QString::number(L) + QStringLiteral(", column ") +
               QString::number(C);
    };
    for (const QChar c : AText) {
        // Line breaks are counted before the quote and comment checks, so positions stay right
        // after a label or comment that spans lines.
        if (c == QLatin1Char('\n')) {
            ++line;
            column = 0;
            continue;
        }
        ++column;
        // Parentheses and semicolons inside a quoted label are plain text. A doubled quote needs
        // no special case: the first one ends the label and the second starts it again at once.
        if (quoted) {
            quoted = c != QLatin1Char('\'');
            continue;
        }
        if (comment > 0) {
            // Square-bracket comments may nest, so a depth is kept: "[a[b]c]" goes 1, 2, 1, 0 and
            // scanning resumes only after the last bracket.
            comment += c == QLatin1Char('[') ? 1 : c == QLatin1Char(']') ? -1 : 0;
            continue;
        }
        if (c == QLatin1Char('\''))
            quoted = true;
        else if (c == QLatin1Char('['))
            comment = 1;
        else if (c == QLatin1Char('(')) {
            open.emplace_back(line, column);
            sawTree = true;
            ended = false;
        } else if (c == QLatin1Char(')')) {
            if (open.empty())
                return place(line, column) + QStringLiteral(" (a \")\" without its \"(\")");
            open.pop_back();
        } else if (c == QLatin1Char(';')) {
            if (!open.empty()) {
                // The innermost open parenthesis is reported, being the one the next ")" would
                // have closed.
                openLine = open.back().first;
                openColumn = open.back().second;
                return place(openLine, openColumn) +
                       QStringLiteral(" (a \"(\" not closed before the \";\" at ") +
                       place(line, column) + QStringLiteral(")");
            }
            ended = true;
        } else if (!c.isSpace()) {
            // Anything but white space after a ";" starts new text that needs its own ";", while
            // trailing blanks leave the tree ended.
            ended = false;
        }
    }
    if (!open.empty())
        return place(open.back().first, open.back().second) +
               QStringLiteral(" (a \"(\" that is never closed)");
    if (sawTree && !ended)
        return place(line, column) + QStringLiteral(" (the text ends without \";\")");
    return QString();
}

// The original box is made current at once, so FTree is set before any result arrives. The dated
// box is linearized from the start.
TTreeViewModel::TTreeViewModel()
    : FOriTree(std::make_unique<TTreeBox>()), FBootTree(std::make_unique<TTreeBox>()),
      FTimedTree(std::make_unique<TTreeBox>()),
      FReltimeComputer(std::make_unique<TReltimeComputer>())
{
    FTimedTree->isLinearized = true;
    FTree = FOriTree.get();
}

// Members are destroyed in reverse order of declaration, which would free FParsimSeqs before the
// FParsimInfo that points at it. Resetting the information first keeps that pointer valid for its
// whole life. The destructor also has to be defined here, where the types the header only declares
// are complete.
TTreeViewModel::~TTreeViewModel()
{
    // The boxes share the matrix; they do not own the parsimony rows.
    FParsimInfo.reset();
}

int TTreeViewModel::IndexOfTree(const TTreeBox *ATree) const
{
    if (ATree == FOriTree.get())
        return 0;
    if (ATree == FBootTree.get())
        return 1;
    if (ATree == FTimedTree.get())
        return 2;
    return -1;
}

// The inverse of IndexOfTree: the two must use the same numbers, and the -1 given there for an
// unknown box comes back as null here.
TTreeBox *TTreeViewModel::TreeByIndex(int AIndex)
{
    switch (AIndex) {
    case 0:
        return FOriTree.get();
    case 1:
        return FBootTree.get();
    case 2:
        return FTimedTree.get();
    default:
        return nullptr;
    }
}

// The boxes share one matrix through the shared pointer. The bootstrap and dated boxes get it only
// once their flags are set, so a matrix set before they are filled must be handed out again
// afterwards.
void TTreeViewModel::SetDistMatrix(std::shared_ptr<TDoubleMatrix> AMatrix)
{
    FDistMatrix = std::move(AMatrix);
    FOriTree->SetDistanceMatrix(FDistMatrix);
    if (HasBootTree)
        FBootTree->SetDistanceMatrix(FDistMatrix);
    if (HasTimedTree)
        FTimedTree->SetDistanceMatrix(FDistMatrix);
}

void TTreeViewModel::SetParsimInfo(std::unique_ptr<TComputeParsimInfo> AInfo,
                                   std::vector<QByteArray> ASeqs)
{
    // The old information is destroyed before the sequences it may point at are replaced. Cached
    // facts belong to the old data and are dropped too.
    FParsimInfo = std::move(AInfo);
    FParsimSeqs = std::move(ASeqs);
    FParsimSeqsView = nullptr;
    FParsimonyFacts.clear();
    if (!FParsimInfo)
        return;
    // Without sequences the view stays null here; SetAnalysisInfo then points it at those of the
    // record.
    if (!FParsimSeqs.empty()) {
        FParsimInfo->SetSeqs(&FParsimSeqs);
        FParsimSeqsView = &FParsimSeqs;
    }
}

// Results are cached by tree number, which counts from 1, so going back to a tree already visited
// costs no new computation. SetParsimInfo and ClearTrees empty the cache.
bool TTreeViewModel::OriTreeParsimonyFacts(TParsimonyFacts &AFacts) const
{
    TTreeBox &T = *FOriTree;
    // A consensus (tree number 0) is no parsimony tree of its own.
    const int t = T.TreeIndex();
    if (!FParsimInfo || !FParsimSeqsView || !T.TreeReady() || T.NoOfOTUs() < 2 || t < 1)
        return false;
    AFacts.TreeNumber = t;
    AFacts.NoOfTrees = T.NoOfTrees();
    if (auto it = FParsimonyFacts.find(t); it != FParsimonyFacts.end()) {
        AFacts.TreeLength = it->second.TreeLength;
        AFacts.Indices = it->second.Indices;
        return true;
    }
    // The length of the topology shown, whatever value the list carries.
    TTreeData tree(T.NoOfOTUs(), T.GetIsBranchLength(), T.GetIsSE(), T.GetIsStats());
    // The topology is copied out of the box, so the parsimony calculation works on a separate tree
    // and this method can stay const.
    T.GetTreeData(tree);
    FParsimInfo->SetTreeData(tree);
    AFacts.TreeLength = FParsimInfo->ComputeTreeLength();
    double *v = AFacts.Indices.data();
    FParsimInfo->ComputeTreeIndices(v[0], v[1], v[2], v[3], v[4], v[5]);
    FParsimonyFacts[t] = AFacts;
    return true;
}

// Resets the boxes, their flags and the matrix, but leaves the analysis record, analyzer,
// parsimony information and calibrations in place. FTree returns to the original box so that it
// does not stay on an emptied one.
void TTreeViewModel::ClearTrees()
{
    FParsimonyFacts.clear();
    TreesAssigned = false;
    HasBootTree = false;
    HasTimedTree = false;
    SubtreeLengths = TSubtreeLengths::BranchLengths;
    FDistMatrix.reset();
    for (TTreeBox *box : {FOriTree.get(), FBootTree.get(), FTimedTree.get()}) {
        box->SetDistanceMatrix(nullptr);
        box->Clear();
    }
    FTree = FOriTree.get();
}

// ---- Result intake ----------------------------------------------------------------

void TTreeViewModel::SetAnalysisInfo(std::unique_ptr<TAnalysisInfo> AInfo, bool AHasSequenceData)
{
    // A null record is refused before any member changes. The later steps depend on their order:
    // matrix before tree lists, tree lists before bootstrap, and callbacks after the flags that
    // say which boxes are filled.
    if (!AInfo)
        throw EVexaError(QStringLiteral("There is no analysis result to show."));
    NoActiveData = !AHasSequenceData;
    FAnalysisInfo = std::move(AInfo);
    TAnalysisInfo &info = *FAnalysisInfo;
    const TDistTreeDlgOption operation = info.InitialUsrOperation;
    const bool relTime = IsRelTimeOrCorrTestOption(operation);
    // A RelTime run hands over its dated tree first, the tree it dated second.
    const bool datedResult = (operation == dtdoRelTimeML || operation == dtdoRelTimeBLens ||
                              operation == dtdoRelTimeLS) &&
                             info.MyOriTreeList() && info.MyOriTreeList()->NoOfTrees() >= 2;
    // The two RelTime and clock conditions above differ in width: relTime covers every option
    // IsRelTimeOrCorrTestOption accepts, datedResult only three operations that delivered at least
    // two trees.
    RootOnMidpointChecked = !KeepsRooting(operation);
    HasSpeciesInfo =
        info.IsGeneDupsTree() || (info.MyOriTreeList() && info.MyOriTreeList()->HasSpeciesNames());

    // The analyzer and the RelTime computer pass to the model with the record,
    // so that each is released once.
    if (auto *ml = dynamic_cast<TMLTreeAnalyzer *>(info.MyMLAnalyzer.get())) {
        (void)info.MyMLAnalyzer.release();
        FMLAnalyzer.reset(ml);
    }
    // Parsimony information already given through SetParsimInfo takes precedence; otherwise it is
    // built from the record's rows.
    if (!FParsimInfo && !info.MyParsimSeqs.empty() && PackContains(info, ttMP) &&
        info.NoOfSites > 0) {
        auto parsim = std::make_unique<TComputeParsimInfo>();
        // The row length tells the coding apart. With 100 sites a nucleotide row has 100 bytes,
        // below 400, while a row of 32-bit words has 400 and is taken as not nucleotide.
        parsim->SetIsNuc(int(info.MyParsimSeqs.front().size()) < info.NoOfSites * 4);
        parsim->NoOfSites = info.NoOfSites;
        SetParsimInfo(std::move(parsim), info.MyParsimSeqs);
    }
    // This view borrows the rows from the record, so it is valid only as long as FAnalysisInfo
    // holds that same record.
    if (!FParsimSeqsView && FParsimInfo)
        FParsimSeqsView = &info.MyParsimSeqs;

    // MyOriD wins over MyD when both are filled. This must come before SetOriTreeList, which
    // passes the matrix on to its box.
    if (!info.MyOriD.empty())
        FDistMatrix = FullMatrixOf(info.MyOriD);
    else if (!info.MyD.empty())
        FDistMatrix = FullMatrixOf(info.MyD);

    if (!relTime) {
        HasTimedTree = false;
        FCalibrations = std::make_unique<TCalibrations>();
        TTreeBox &shown = *FOriTree;
        if (operation == dtdoGeneDupInference || info.IsGeneDupsTree()) {
            if (!RootingMode && info.IsGeneDupsTree()) {
                shown.IsGeneDups = true;
                shown.ShowGeneDupMarkers = true;
            } else {
                shown.IsGeneDups = false;
            }
        }
        if (!info.MyOriTreeList())
            throw EVexaError(QStringLiteral("The analysis result holds no tree to show."));
        auto list = std::make_unique<TTreeList>();
        // The box gets a list object of its own, so the record still has its list after the
        // hand-over.
        list->Assign(*info.MyOriTreeList());
        SetOriTreeList(std::move(list));
        ApplyGroupInfo(info.MyGpNames());
    } else {
        HasTimedTree = true;
        NoActiveData = true;
        if (info.MyOriTreeList())
            info.MyOriTreeList()->isRooted = true;
        FTimedTree->ForceLinearized = true;
        FTimedTree->ShowRoot = false;
        FOriTree->ShowRoot = false;
        // A dated result is not put into the original box here; its list is left for
        // ShowReltimeResult further down.
        if (info.MyOriTreeList() && !datedResult) {
            auto list = std::make_unique<TTreeList>();
            list->Assign(*info.MyOriTreeList());
            SetOriTreeList(std::move(list));
        }
    }

    // UPGMA is tested before parsimony and wins if the pack holds both. Its root is hidden when
    // bootstrap is present too.
    if (PackContains(info, ttUPGMA)) {
        FOriTree->ForceLinearized = true;
        FOriTree->ShowRoot = !PackContains(info, ttBootstrap);
        CanLinearize = false;
    } else if (PackContains(info, ttMP)) {
        FOriTree->SetShowTopologyOnly(true);
        FOriTree->ValueDecimals = 0;
        // Site indices start at 0, so 500 sites give a highest index of 499.
        FOriTree->SetMaxSiteIndex(info.NoOfSites - 1);
        InitTreeDisplayStates({});
    }

    // The length function is chosen first, so that it is in place when SetBootPartitions fills the
    // box. Trees that are neither UPGMA, parsimony nor likelihood get least-squares lengths from
    // the distance matrix.
    if (PackContains(info, ttBootstrap) && info.MyBootPartitions) {
        if (PackContains(info, ttUPGMA))
            FBootTree->BLenFunc = nullptr;
        else if (PackContains(info, ttMP) || PackContains(info, ttML))
            FBootTree->BLenFunc = FOriTree->BLenFunc;
        else
            SetBootLeastSquaresBLens();
        SetBootPartitions(std::move(info.MyBootPartitions));
        if (PackContains(info, ttUPGMA) && FBootTree->TreeReady()) {
            // The bootstrap tree is rooted like the original by borrowing its outgroup marks for a
            // moment; they are cleared again once the root is placed. Taxa count from 1, and the
            // smaller count keeps the index valid in both boxes.
            const int n = std::min(FOriTree->NoOfOTUs(), FBootTree->NoOfOTUs());
            for (int i = 1; i <= n; ++i)
                FBootTree->SetIsOutgroupMember(i, FOriTree->GetIsOutgroupMember(i));
            if (FBootTree->HasOutgroup())
                FBootTree->MakeRootByOutgroup(false);
            for (int i = 1; i <= n; ++i)
                FBootTree->SetIsOutgroupMember(i, false);
            FBootTree->ForceLinearized = true;
        }
        FOriTree->ShowStats = true;
        FBootTree->ShowStats = true;
        if (PackContains(info, ttMP))
            FBootTree->SetShowTopologyOnly(true);
        if (PackContains(info, ttML))
            FBootTree->ValueDecimals = 2;
        HasBootTree = true;
    }
    if (PackContains(info, ttCPTest))
        FOriTree->ShowStats = true;
    // Must follow the bootstrap step: SetupMLCallbacks serves the bootstrap box only when
    // HasBootTree is already true.
    if (PackContains(info, ttML) && FMLAnalyzer)
        SetupMLCallbacks();

    if (relTime) {
        // The computer inside the analyzer's tree is preferred, and the record's own one is used
        // when there is no such tree. It is copied before ShowReltimeResult receives the model.
        if (FMLAnalyzer && FMLAnalyzer->GetMLTree())
            FReltimeComputer->Assign(FMLAnalyzer->GetMLTree()->ReltimeComputer());
        else if (auto *computer = dynamic_cast<TReltimeComputer *>(info.MyRelTimeComputer.get()))
            FReltimeComputer->Assign(*computer);
        if (datedResult)
            ShowReltimeResult(*this);
    }
    if (info.ClockType == ctLocal || operation == dtdoMLClockTest || operation == dtdoRelTimeML ||
        operation == dtdoRelTimeBLens || operation == dtdoRelTimeLS) {
        FOriTree->IsClockAnalysis = true;
        CanLinearize = false;
        if (FTree)
            FTree->isTimes = true;
    } else {
        // A UPGMA tree keeps the CanLinearize value of false it was given above.
        if (!PackContains(info, ttUPGMA)) {
            CanLinearize = true;
            if (FTree)
                FTree->isTimes = false;
        }
        FReltimeComputer = std::make_unique<TReltimeComputer>();
    }
    // The matrix is handed out again because the bootstrap and dated boxes may have been filled
    // after the original one received it.
    if (FDistMatrix)
        SetDistMatrix(FDistMatrix);
    if (relTime && FTimedTree->NoOfTrees() > 0)
        FTree = FTimedTree.get();
}

// Parsimony callbacks go in before the list, so the box has its length function while taking the
// trees. If the box refuses the list, the exception leaves FTree and TreesAssigned as they were.
void TTreeViewModel::SetOriTreeList(std::unique_ptr<TTreeList> AList)
{
    SetupParsimonyCallbacks();
    if (!FOriTree->SetTreeList(AList, true))
        throw EVexaError(FOriTree->LastError.isEmpty()
                             ? QStringLiteral("The tree list holds no tree to show.")
                             : FOriTree->LastError);
    if (FDistMatrix)
        FOriTree->SetDistanceMatrix(FDistMatrix);
    FTree = FOriTree.get();
    TreesAssigned = true;
}

// On the first call HasBootTree is still false, so SetupParsimonyCallbacks leaves the box's length
// function alone and the one SetAnalysisInfo chose stays in force.
void TTreeViewModel::SetBootPartitions(std::unique_ptr<TPartitionList> AList)
{
    SetupParsimonyCallbacks();
    if (!FBootTree->SetPartitionList(std::move(AList)))
        throw EVexaError(FBootTree->LastError.isEmpty()
                             ? QStringLiteral("The bootstrap result holds no tree to show.")
                             : FBootTree->LastError);
    // The original box normally is current already, so adding a bootstrap tree does not change
    // what is shown.
    if (!FTree)
        FTree = FBootTree.get();
    HasBootTree = true;
    TreesAssigned = true;
}

// Unlike SetBootPartitions, this switches the view to the new box. The display switches are set
// after the list has been accepted.
void TTreeViewModel::SetTimedTreeList(std::unique_ptr<TTreeList> AList)
{
    if (!FTimedTree->SetTreeList(AList, true))
        throw EVexaError(FTimedTree->LastError.isEmpty()
                             ? QStringLiteral("The dated tree list holds no tree.")
                             : FTimedTree->LastError);
    if (FDistMatrix)
        FTimedTree->SetDistanceMatrix(FDistMatrix);
    FTimedTree->ShowRoot = false;
    FTimedTree->ForceLinearized = true;
    FTimedTree->ShowHeightErrBar = true;
    FTree = FTimedTree.get();
    HasTimedTree = true;
    TreesAssigned = true;
}

void TTreeViewModel::ApplyGroupInfo(const QStringList &AGroupNames)
{
    if (AGroupNames.isEmpty())
        return;
    FOriTree->SetGroupInfo(AGroupNames);
    if (HasTimedTree)
        FTimedTree->SetGroupInfo(AGroupNames);
    if (HasBootTree)
        FBootTree->SetGroupInfo(AGroupNames);
    // Saved attributes are read once per group into the original box and then copied to the others
    // by index. That works because all boxes got their groups from the same name list.
    for (int i = 0; i < FOriTree->GroupAttrib.Count(); ++i) {
        TNodeAttrib &attrib = *FOriTree->GroupAttrib[i];
        LoadGroupAttribFile(attrib);
        if (attrib.Marker.Shape != msNone)
            FOriTree->SetTaxonMarkerOfGroup(attrib.Name, attrib.Marker);
        for (TTreeBox *other :
             {HasBootTree ? FBootTree.get() : nullptr, HasTimedTree ? FTimedTree.get() : nullptr})
            if (other && i < other->GroupAttrib.Count()) {
                other->GroupAttrib[i]->Assign(attrib);
                if (attrib.Marker.Shape != msNone)
                    other->SetTaxonMarkerOfGroup(attrib.Name, attrib.Marker);
            }
    }
}

bool TTreeViewModel::LoadGroupAttribFile(TNodeAttrib &AAttrib)
{
    // The group name comes from the user's data: it must name a file in the
    // group folder, never a path leading elsewhere.
    const QString name = AAttrib.Name;
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
        name.contains(QLatin1String("..")))
        return false;
    const QString path =
        GetPrivateFile(QStringLiteral("Private/Group/") + name + QStringLiteral(".dat"), false);
    QFile file(path);
    if (path.isEmpty() || !file.exists() || !file.open(QIODevice::ReadOnly))
        return false;
    try {
        TSessionReader F(file);
        // Reading goes into a temporary, so a file that fails halfway leaves AAttrib untouched.
        // The name is put back afterwards because it has to stay the group's own, whatever the
        // file contains.
        TNodeAttrib read;
        if (!read.ReadFromFile(F, 10, SessionVersion))
            return false;
        read.Name = name;
        AAttrib.Assign(read);
        return true;
    } catch (const EVexaError &) {
        // An unreadable attribute file counts as absent, so it does not stop the result from being
        // shown.
        return false;
    }
}

// The lengths go back through ATree; the return value is -1 whether or not they were computed.
double TTreeViewModel::ParsimonyBLens(TTreeData &ATree)
{
    if (!FParsimInfo)
        return -1.0;
    ParsimonyRunning = true;
    try {
        FParsimInfo->SetTreeData(ATree);
        std::vector<double> blens;
        FParsimInfo->ComputeAverageBranchLengths(blens);
        ATree.SetIsBLen(true);
        // A rooted binary tree of n taxa has 2n-2 branches, so 5 taxa fill indices 0 to 7 and any
        // surplus value is ignored.
        for (int j = 0; j < int(blens.size()) && j < 2 * ATree.NoOfOTUs() - 2; ++j)
            ATree.SetBLen(j, blens[size_t(j)]);
    } catch (...) {
        // The flag is cleared on failure as well, or the model would look busy for good.
        ParsimonyRunning = false;
        throw;
    }
    ParsimonyRunning = false;
    return -1.0;
}

void TTreeViewModel::SetupParsimonyCallbacks()
{
    if (!FParsimInfo)
        return;
    // The callbacks capture this model by pointer, which holds because the model owns the boxes
    // and cannot be copied.
    auto blen = [this](TTreeData &T) { return ParsimonyBLens(T); };
    FOriTree->BLenFunc = blen;
    if (HasBootTree)
        FBootTree->BLenFunc = blen;
    AncStateAllProc = [this](QStringList &S, int A, const TTreeData &T) {
        ParsimonyAllStatesProc(S, A, T);
    };
    AncStateAllExtProc = AncStateAllProc;
    AncStateUnambiguousProc = [this](QStringList &S, int A, const TTreeData &T) {
        ParsimonyUnambiguousProc(S, A, T);
    };
}

void TTreeViewModel::SetupMLCallbacks()
{
    if (!FMLAnalyzer)
        return;
    const int sites = FAnalysisInfo ? FAnalysisInfo->NoOfSites : FMLAnalyzer->GetNoOfSites();
    auto blen = [this](TTreeData &T) { return ComputeMLBranchLengths(T); };
    // Each height function remembers its own box, since ComputeMLNodeHeights also stores the log
    // likelihood there.
    const auto heightsOf = [this](TTreeBox &ABox) {
        return [this, box = &ABox](TTreeData &T) { ComputeMLNodeHeights(*box, T); };
    };
    FOriTree->HeightFunc = heightsOf(*FOriTree);
    FOriTree->BLenFunc = blen;
    FOriTree->ValueDecimals = 2;
    FOriTree->SetMaxSiteIndex(sites - 1);
    if (HasBootTree) {
        FBootTree->HeightFunc = heightsOf(*FBootTree);
        FBootTree->BLenFunc = blen;
        FBootTree->ValueDecimals = 2;
    }
    if (HasTimedTree) {
        FTimedTree->BLenFunc = blen;
        // The dated tree has no height function, so likelihood heights do not replace its own.
        FTimedTree->HeightFunc = nullptr;
        FTimedTree->ValueDecimals = 2;
        FTimedTree->SetMaxSiteIndex(sites - 1);
    }
    AncStateAllProc = [this](QStringList &S, int A, const TTreeData &T) {
        MLAllStatesProc(S, A, T);
    };
    AncStateMostProbProc = [this](QStringList &S, int A, const TTreeData &T) {
        MLMostProbableProc(S, A, T);
    };
    AncStateUnambiguousProc = [this](QStringList &S, int A, const TTreeData &T) {
        MLUnambiguousProc(S, A, T);
    };
    // Cleared because a parsimony setup may have left its procedure here.
    AncStateAllExtProc = nullptr;
}

void TTreeViewModel::SetBootLeastSquaresBLens()
{
    FBootTree->BLenFunc = [this](TTreeData &T) {
        // The matrix is looked up when the function runs, so one set later is still used. A
        // missing matrix, or one smaller than the tree, gives 0 and leaves the lengths alone.
        if (!FDistMatrix || int(FDistMatrix->size()) < T.NoOfOTUs())
            return 0.0;
        T.SetIsBLen(true);
        // The fit works on a copy, because the original is shared by the boxes.
        TDoubleMatrix D = *FDistMatrix;
        return FitBranchLengthsToDistances(T, D);
    };
}

void TTreeViewModel::DisplayTreeList(std::unique_ptr<TTreeList> AList)
{
    // Old trees go before the new list is checked, so a refused list leaves the explorer empty.
    if (TreesAssigned)
        ClearTrees();
    if (!AList || AList->NoOfTrees() == 0)
        throw EVexaError(QStringLiteral("The tree list holds no tree to show."));
    // Asked before the hand-over, since the list may no longer be in AList afterwards.
    const bool hasLengths = AList->isBLen();
    if (!FOriTree->SetTreeList(AList, false))
        throw EVexaError(FOriTree->LastError.isEmpty()
                             ? QStringLiteral("The tree list holds no tree to show.")
                             : FOriTree->LastError);
    if (hasLengths)
        FOriTree->SetShowBLen(true);
    FDistMatrix = FOriTree->DistanceMatrix;
    FTree = FOriTree.get();
    RootOnMidpointChecked = BalancedTreeChecked = InputOrderTreeChecked = false;
    TreesAssigned = true;
    NoActiveData = true;
    FOriTree->SortNodesBalanced();
}

bool TTreeViewModel::ImportNewick(const QString &AFileName, bool AFlag)
{
    LastError.clear();
    if (TreesAssigned)
        ClearTrees();
    if (!FOriTree->ImportFromNewickStandard(AFileName, AFlag)) {
        LastError = FOriTree->LastError.isEmpty()
                        ? QStringLiteral("The file %1 holds no tree that can be shown.")
                              .arg(QFileInfo(AFileName).fileName())
                        : FOriTree->LastError;
        // The box gives the reason; a second pass over the text looks for the place. Files of 64
        // MiB or more skip it, as the whole text has to be held in memory. Faults other than
        // unpaired parentheses or a missing ";" add no place.
        QFile file(AFileName);
        if (file.size() < 64 * 1024 * 1024 && file.open(QIODevice::ReadOnly)) {
            const QString place = NewickErrorPlace(QString::fromUtf8(file.readAll()));
            if (!place.isEmpty())
                LastError += QStringLiteral(" The fault is at ") + place + QStringLiteral(".");
        }
        FOriTree->Clear();
        return false;
    }
    FDistMatrix = FOriTree->DistanceMatrix;
    FTree = FOriTree.get();
    RootOnMidpointChecked = BalancedTreeChecked = InputOrderTreeChecked = false;
    TreesAssigned = true;
    NoActiveData = true;
    return true;
}

// ---- Display states -------------------------------------------------------------------

void TTreeViewModel::SaveTreeDisplayState(int i, int ATreeNumber,
                                          const TDisplayActionChecks &AChecks)
{
    // An index outside the list, or no current box, is ignored. Here i counts from 0, while
    // ATreeNumber is the number the list uses.
    if (i < 0 || i >= int(TreeDisplayStates.size()) || !FTree)
        return;
    TreeDisplayState &s = TreeDisplayStates[size_t(i)];
    s.ShowDivergenceTimes = FTree->ShowDivergenceTimes;
    s.ShowBLen = FTree->ShowBLen();
    s.ShowNodeIds = FTree->ShowNodeIds;
    s.ShowTimeScale = FTree->ShowTimeScale;
    s.ShowCalibrationMarkers = FTree->ShowCalibrationMarkers;
    s.HasFocus = FTree->NodeFocused || FTree->BranchFocused;
    // Without focus the earlier FocusedIndex stays, so HasFocus has to be checked before it is
    // used.
    if (s.HasFocus)
        s.FocusedIndex = FTree->FocusedIndex;
    s.TimeUnit = FTree->TimeUnit;
    s.IsLinearized = FTree->isLinearized;
    s.BranchLengthDisplayChecked = AChecks.BranchLengthDisplay;
    s.DivergenceTimesChecked = AChecks.DivergenceTimes;
    s.TimescaleChecked = AChecks.Timescale;
    s.NodeIdsChecked = AChecks.NodeIds;
    s.Valid = true;
    TreeDisplayStatesSavedFor = ATreeNumber;
}

void TTreeViewModel::InitTreeDisplayStates(const TDisplayActionChecks &AChecks)
{
    // A single tree has nothing to switch between, so the existing entries are left alone.
    if (!FTree || FTree->NoOfTrees() == 1)
        return;
    // Each tree starts with a copy of the current display. Four trees with the consensus (number
    // 0) on show give four entries, and TreeDisplayStatesSavedFor becomes 1.
    TreeDisplayStates.assign(size_t(std::max(0, FTree->NoOfTrees())), TreeDisplayState());
    for (int i = 0; i < int(TreeDisplayStates.size()); ++i)
        SaveTreeDisplayState(i, std::max(1, FTree->TreeIndex()), AChecks);
    for (TreeDisplayState &s : TreeDisplayStates)
        s.IsLinearized = false;
}

// ---- Tabs ---------------------------------------------------------------------------------

QStringList TTreeViewModel::TreeTabNames() const
{
    QStringList tabs;
    // The wording depends on the contents: a bootstrap box with a consensus but no list trees
    // gives "Bootstrap consensus tree", next to "Original Tree" if the original box has list
    // trees. A dated tree without bootstrap gives "Original Tree" and "Datree".
    if (FBootTree->NoOfTrees() > 0 || FBootTree->isConsensus()) {
        tabs << (FOriTree->NoOfTrees() > 0 ? QStringLiteral("Original Tree")
                                           : QStringLiteral("Consensus tree"));
        tabs << (FBootTree->NoOfTrees() > 0 ? QStringLiteral("Bootstrap tree")
                                            : QStringLiteral("Bootstrap consensus tree"));
    }
    if (FTimedTree->NoOfTrees() > 0) {
        if (tabs.isEmpty())
            tabs << QStringLiteral("Original Tree");
        if (!tabs.contains(QStringLiteral("Datree")))
            tabs << QStringLiteral("Datree");
    }
    return tabs;
}

bool TTreeViewModel::ShowsMultiTreePanel() const
{
    if (!FTree || FTree->NoOfTrees() <= 1 || FTree->TreeIndex() <= 0 || FTree == FTimedTree.get())
        return false;
    return !(FAnalysisInfo && IsRelTimeOrCorrTestOption(FAnalysisInfo->InitialUsrOperation));
}

TTreeBox *TTreeViewModel::TreeForTab(const QString &ATabText)
{
    // These texts must match those of TreeTabNames exactly, because a tab is recognised by its
    // text alone. An unknown text gives null.
    if (ATabText == QLatin1String("Original Tree") || ATabText == QLatin1String("Consensus tree"))
        return FOriTree.get();
    if (ATabText == QLatin1String("Bootstrap tree") ||
        ATabText == QLatin1String("Bootstrap consensus tree"))
        return FBootTree.get();
    if (ATabText == QLatin1String("Datree"))
        return FTimedTree.get();
    return nullptr;
}
