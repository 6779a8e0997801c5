/*
 * Runs the tree window's mouse tools, rerooting and outgroup marking on the shown tree, and words
 * the answers to node queries and calibration requests. The tree commands take their box from the
 * view model and work through its focused node or branch, so the focus is state they share and
 * often move. A reroot goes through CheckRootingChoice, MoveRoot and ResortTree in that order, and
 * in rooting mode ends in MarkOutgroup. Which tool is armed lives apart from the tree, in
 * TTreeToolState.
 */
#include "treewindows/TreeEditTools.h"

#include "foundation/ErrorMessages.h"
#include "treecontrol/TreeBox.h"
#include "treewindows/TreeDisplayActions.h"
#include "treewindows/TreeViewModel.h"

namespace {

// Red sits in the low byte of these colour numbers, so 0x0000FF is red here and not blue.
constexpr int clOutgroupRed = 0x0000FF;

// A focused branch is named by the node at its lower end: the tools that
// work on a node take that node.
void FocusNodeOfBranch(TTreeBox &T)
{
    // FocusedIndex holds the same number for a branch and for the node below it, so only the kind
    // of focus changes.
    if (T.BranchFocused)
        T.FocusOnNode(T.FocusedIndex);
}

bool MarksOutgroupWhenRooting(const TTreeViewModel &M, const TTreeToolState &AState)
{
    return M.RootingMode && !AState.KeepOutgroupUnmarked;
}

} // namespace

// Each tool needs a number of its own, and not 0: ChooseTool recognises a repeated choice by
// comparing these numbers.
int ToolCursorNumber(TTreeTool ATool)
{
    switch (ATool) {
    case TTreeTool::Compress:
        return 1;
    case TTreeTool::Swap:
        return 2;
    case TTreeTool::Flip:
        return 3;
    case TTreeTool::RootOnBranch:
        return 4;
    case TTreeTool::DisplaySeparately:
        return 5;
    default:
        return 0;
    }
}

TToolStep ChooseTool(TTreeToolState &S, TTreeTool ATool)
{
    // Without this case, choosing the pointer while a tool is armed would fall through to the end
    // and report Armed.
    if (ATool == TTreeTool::Point) {
        S.CurTool = TTreeTool::Point;
        S.Cursor = 0;
        return TToolStep::BackToPointer;
    }
    // With Flip armed the cursor is 3: choosing Flip again matches and brings back the pointer,
    // while choosing Swap (2) does not match and replaces Flip.
    if (S.Cursor == ToolCursorNumber(ATool)) {
        S.CurTool = TTreeTool::Point;
        S.Cursor = 0;
        return TToolStep::BackToPointer;
    }
    S.CurTool = ATool;
    S.Cursor = ToolCursorNumber(ATool);
    return TToolStep::Armed;
}

void AfterToolPerformed(TTreeToolState &S)
{
    // An armed tool must keep its cursor number, or ChooseTool would no longer see a second choice
    // of it as switching it off.
    if (S.CurTool == TTreeTool::Point)
        S.Cursor = 0;
}

bool ToolTargetFocused(const TTreeBox &T, TTreeTool ATool)
{
    switch (ATool) {
    case TTreeTool::Flip:
    case TTreeTool::Swap:
    case TTreeTool::Compress:
        // A focused branch stands for the node below it.
        return T.NodeFocused || T.BranchFocused;
    case TTreeTool::RootOnBranch:
    case TTreeTool::DisplaySeparately:
        return T.NodeFocused || T.BranchFocused;
    default:
        return false;
    }
}

void FlipFocusedCluster(TTreeViewModel &M, const TTreeToolState &AState)
{
    TTreeBox *T = M.Tree();
    if (!T)
        return;
    FocusNodeOfBranch(*T);
    T->FlipCluster();
    // The new order is the user's own, so neither sort describes it any more; with both flags off,
    // a later ResortTree has no chosen order to bring back.
    M.BalancedTreeChecked = false;
    M.InputOrderTreeChecked = false;
    // Marking comes after the flip because index 0 makes MarkOutgroup take the root's second child
    // as it stands then.
    if (MarksOutgroupWhenRooting(M, AState) && T->IsRootFocused())
        MarkOutgroup(M, clOutgroupRed, 0);
}

void SwapFocusedCluster(TTreeViewModel &M)
{
    TTreeBox *T = M.Tree();
    if (!T)
        return;
    FocusNodeOfBranch(*T);
    T->SwapCluster();
    M.BalancedTreeChecked = false;
    M.InputOrderTreeChecked = false;
}

bool CompressFocusedCluster(TTreeViewModel &M)
{
    TTreeBox *T = M.Tree();
    if (!T)
        return false;
    FocusNodeOfBranch(*T);
    // Tested after the branch focus was turned into a node focus; before that, a focused branch
    // would be refused here.
    if (!T->NodeFocused || T->IsRootFocused())
        return false;
    const int node = T->FocusedIndex;
    TNodeAttrib A;
    // When the node has no attribute of its own, the caption is emptied, since SetSubtreeAttrib
    // below would otherwise store whatever caption A holds as this node's own.
    const bool own = T->GetSubtreeAttrib(A, node);
    if (!own)
        A.Caption.clear();
    A.Compressed = !A.Compressed;
    T->SetSubtreeAttrib(A, node);
    return A.Caption.isEmpty();
}

void CheckRootingChoice(const TTreeBox &T, int ANodeIndex)
{
    // The missing root is ruled out first because the last test reads Root->Index. In a tree of 7
    // nodes whose root is node 7, the numbers 1 to 6 pass, 0 and 8 raise the range message, and 7
    // raises the message about the root.
    const int nodes = T.GetNoOfNodes();
    if (T.NoOfOTUs() < 2 || !T.Root)
        throw EVexaError(QStringLiteral("There is no tree to root."));
    if (ANodeIndex < 1 || ANodeIndex > nodes)
        throw EVexaError(
            QStringLiteral("There is no branch ") + QString::number(ANodeIndex) +
            QStringLiteral(
                " in this tree: the root can only be placed on a branch numbered 1 to ") +
            QString::number(nodes) + QStringLiteral("."));
    if (ANodeIndex == T.Root->Index)
        throw EVexaError(
            QStringLiteral("Node ") + QString::number(ANodeIndex) +
            QStringLiteral(
                " is the root itself and has no branch: please choose a branch of the tree to "
                "place the root on."));
}

void RootOnFocusedBranch(TTreeViewModel &M, TTreeToolState &AState)
{
    TTreeBox *T = M.Tree();
    if (!T || (!T->NodeFocused && !T->BranchFocused))
        return;
    // Throws before anything has changed, so a refused choice leaves the tree, the switches and
    // ChosenRootNode as they were.
    CheckRootingChoice(*T, T->FocusedIndex);
    if (M.RootingMode)
        AState.ChosenRootNode = T->FocusedIndex;
    T->MoveRoot();
    ResortTree(M);
    // The root now sits where the user put it; with the switch cleared, the next
    // ToggleRootOnMidpoint moves the root instead of merely switching off.
    M.RootOnMidpointChecked = false;
    // Has to follow ResortTree: the outgroup is taken from the root's second child, and sorting
    // can change which child that is.
    if (MarksOutgroupWhenRooting(M, AState)) {
        T->FocusOnRoot();
        MarkOutgroup(M, clOutgroupRed, 0);
    }
}

void RootOnNode(TTreeViewModel &M, TTreeToolState &AState, int ANodeIndex)
{
    TTreeBox *T = M.Tree();
    if (!T)
        return;
    // Checked here as well as in RootOnFocusedBranch, so that a bad number throws before the
    // rooted flag is cleared and the focus moved.
    CheckRootingChoice(*T, ANodeIndex);
    T->SetIsRooted(false);
    // RootOnFocusedBranch takes no node number; the focus set here is how it learns the target.
    T->FocusOnBranch(ANodeIndex);
    RootOnFocusedBranch(M, AState);
    T->SetIsRooted(true);
    T->SetTreeListRooted(true);
}

bool RootByOutgroup(TTreeViewModel &M)
{
    TTreeBox *T = M.Tree();
    if (!T || !T->HasOutgroup())
        return false;
    T->MakeRootByOutgroup(false);
    ResortTree(M);
    return true;
}

bool ToggleRootOnMidpoint(TTreeViewModel &M)
{
    if (M.RootOnMidpointChecked) {
        M.RootOnMidpointChecked = false;
        return false;
    }
    // The switch goes on even when no tree is shown; only the rooting and the sorting need one.
    M.RootOnMidpointChecked = true;
    if (TTreeBox *T = M.Tree()) {
        T->MakeRootOnMidPoint();
        ResortTree(M);
    }
    return true;
}

void MarkOutgroup(TTreeViewModel &M, int AColor, int ANodeIndex)
{
    TTreeBox *T = M.Tree();
    if (!T || !T->Root)
        return;
    // Only this path moves the focus, to the root; a caller that gives a node number keeps the
    // focus it has.
    if (ANodeIndex <= 0) {
        T->FocusOnRoot();
        if (!T->Root->Des2)
            return;
        ANodeIndex = T->Root->Des2->Index;
    }
    T->MarkOutgroupCluster(AColor, ANodeIndex);
}

void GetOutgroupNames(const TTreeViewModel &M, QStringList &ANames)
{
    const TTreeBox *T = M.Tree();
    if (!T)
        return;
    // Taxa fill the node numbers 1 to NoOfOTUs, so this walk needs no test for tips. ANames is
    // added to, not cleared.
    for (int i = 1; i <= T->NoOfOTUs(); ++i)
        if (T->GetIsOutgroupMember(i))
            ANames << T->Node[i]->Name;
}

namespace {

constexpr int clSilver = 0xC0C0C0;

bool OutgroupUnder(const TNode *ASide)
{
    // PreOrder is given a non-const node, hence the cast; the loop only reads. One flagged tip is
    // enough to end the walk.
    for (const TNode *p : PreOrder(const_cast<TNode *>(ASide)))
        if (p->IsOTU && p->IsOutgroup)
            return true;
    return false;
}

void MarkOutgroupSide(TTreeViewModel &M, int AColor)
{
    TTreeBox *T = M.Tree();
    if (!T || !T->Root || !T->Root->Des1)
        return;
    T->FocusOnRoot();
    // The first child wins when flagged tips lie on both sides, and the second child is taken
    // without a test of its own.
    const TNode *side = OutgroupUnder(T->Root->Des1) ? T->Root->Des1 : T->Root->Des2;
    MarkOutgroup(M, AColor, side->Index);
}

} // namespace

void MarkOutgroupSilver(TTreeViewModel &M)
{
    MarkOutgroupSide(M, clSilver);
}

void UnmarkOutgroup(TTreeViewModel &M)
{
    MarkOutgroupSide(M, 0);
}

void CompressOutgroup(TTreeViewModel &M, bool AGrey)
{
    TTreeBox *T = M.Tree();
    if (!T || !T->Root || !T->HasOutgroup())
        return;
    const int node = T->GetOutgroupRootIndex();
    // A cluster at the root would be the whole tree, so it is not compressed.
    if (node <= 0 || node == T->Root->Index)
        return;
    T->FocusOnNode(node);
    TNodeAttrib A;
    T->GetSubtreeAttrib(A, node);
    // Set, not flipped as in CompressFocusedCluster, so a second call leaves the cluster
    // compressed.
    A.Compressed = true;
    if (AGrey) {
        A.SetLineColor(clSilver);
        A.CaptionFont.Color = clSilver;
        // The assignment brings the colour of OTU_Font along, so silver has to be set after it.
        A.Font = T->OTU_Font;
        A.Font.Color = clSilver;
        A.SetBracketLineColor(clSilver);
    }
    A.NodeIndex = node;
    T->SetSubtreeAttrib(A, node);
    // This call gets only the node number, so the attribute must already be stored on the node.
    if (A.OverwriteDownstream)
        T->OverwriteAttribDownstream(node);
    if (A.ApplyToTaxonMarkers)
        T->SetTaxonMarkerOfSubtree(node, A.Marker);
}

QString GoToNodePrompt(int ANodeCount)
{
    return QStringLiteral("Node or Branch number [1-") + QString::number(ANodeCount) +
           QStringLiteral("]");
}

TGoToNodeAnswer ReadGoToNodeText(const QString &AText, int ANodeCount)
{
    TGoToNodeAnswer R;
    const QString text = AText.trimmed();
    if (text.isEmpty())
        return R;
    bool ok = false;
    // Read as 64 bits so that a number such as 3000000000 still parses and gets the "too large"
    // message instead of a repeated query. With 20 nodes, " 12 " gives Node 12, "0" and "21" give
    // messages, and "2.5" asks again. The later cast to int cannot overflow, as n is at most
    // ANodeCount by then.
    const qlonglong n = text.toLongLong(&ok);
    if (!ok) {
        R.AskAgain = true;
        return R;
    }
    if (n <= 0)
        R.Message = QStringLiteral("Node or branch must be a value >= 1");
    else if (n > ANodeCount)
        R.Message =
            QStringLiteral("Node or branch must be a value <= ") + QString::number(ANodeCount);
    else
        R.Node = int(n);
    return R;
}

QString FoundInClusterText(const TTreeCustomControl &ATree, int ATaxon)
{
    // No enclosing compressed cluster means the taxon is not hidden, and the empty text tells the
    // caller so.
    const TNode *cluster = ATree.CompressedClusterOf(ATaxon);
    if (!cluster)
        return QString();
    // Trimmed, so a caption of blanks counts as none.
    const QString caption = ATree.GetNodeAttrib(cluster)->Caption.trimmed();
    const QString where = caption.isEmpty()
                              ? QStringLiteral("a compressed subtree")
                              : QStringLiteral("the compressed subtree \"%1\"").arg(caption);
    return QStringLiteral("\"%1\" is inside %2 (node %3); expand it with Compress/Expand "
                          "Subtree to see the taxon.")
        .arg(ATree.Node[ATaxon]->Name, where)
        .arg(cluster->Index);
}

QString AddCalibrationRefusal(const TTreeBox &T, int ACalibrationType)
{
    const bool focused = T.NodeFocused || T.BranchFocused;
    // Null stands both for no focus and for a focused number outside 1 to GetNoOfNodes, so the
    // array is never read out of range.
    const TNode *p = focused && T.FocusedIndex >= 1 && T.FocusedIndex <= T.GetNoOfNodes()
                         ? T.Node[T.FocusedIndex]
                         : nullptr;
    if (ACalibrationType == 0 && (!p || p->IsOTU))
        return QStringLiteral(
            "Please select an internal node in the tree for adding calibration time constraints");
    if (ACalibrationType == 1 && (!p || !p->IsOTU))
        return QStringLiteral("Please select a leaf node in the tree for adding sample times");
    // Types 0 and 1 have already refused a null node above; this catches it for other type numbers
    // and keeps the walk below from starting at null.
    if (!p)
        return QStringLiteral(
            "Please select an internal node in the tree for adding calibration time constraints");
    // A single outgroup tip anywhere below refuses the node, so a node joining ingroup and
    // outgroup is refused too. For a tip the walk checks the tip itself.
    for (const TNode *q : PreOrder(const_cast<TNode *>(p)))
        if (q->IsOTU && q->IsOutgroup)
            return QStringLiteral("Calibrations cannot be applied to outroup nodes");
    return QString();
}

const char *const RootingConfirmText =
    "Please confirm: the tree is correctly rooted with the outgroup displayed (drawn in "
    "red) at the lower part of the Tree Explorer window";
const char *const RootingHintText =
    "Click on a branch or node in the tree to set the root at that position.";

int RootingFinishedResult(TRootingAnswer AAnswer)
{
    switch (AAnswer) {
    case TRootingAnswer::Yes:
        return 1;
    case TRootingAnswer::Cancel:
        return 2;
    // No ends up here: 0 keeps the window open, so the user can still move the root.
    default:
        return 0;
    }
}
