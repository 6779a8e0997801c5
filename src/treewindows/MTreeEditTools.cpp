/*
 * Arms and carries out the tree editing tools: flipping, swapping and compressing clusters,
 * placing the root and colouring the outgroup. ChooseTool decides whether a tool runs at once on
 * the focused target, is armed for later use or gives way to the pointer. The functions for
 * clusters and for the focused branch work on the tree box's own focus, so that has to be set
 * before they are called. After a change of root the tree is sorted again with ResortTree.
 */
#include "treewindows/MTreeEditTools.h"

#include "foundation/ErrorMessages.h"
#include "treecontrol/MTreeBoxTrees.h"
#include "treewindows/MTreeDisplayActions.h"
#include "treewindows/MTreeViewModel.h"

namespace {

constexpr int clOutgroupRed = 0x0000FF;

// A focused branch is named by the node at its lower end: the tools that
// work on a node take that node.
void FocusNodeOfBranch(TTreeBox &T)
{
    if (T.BranchFocused)
        T.FocusOnNode(T.FocusedIndex);
}

bool MarksOutgroupWhenRooting(const TTreeViewModel &M, const TTreeToolState &AState)
{
    return M.RootingMode && !AState.KeepOutgroupUnmarked;
}

} // namespace

int ToolCursorNumber(TTreeTool ATool)
{
    switch (ATool) {
    case TTreeTool::Compress: return 1;
    case TTreeTool::Swap: return 2;
    case TTreeTool::Flip: return 3;
    case TTreeTool::RootOnBranch: return 4;
    case TTreeTool::DisplaySeparately: return 5;
    default: return 0;
    }
}

// Perform leaves the state untouched, so a tool armed earlier stays armed. Choosing the armed tool
// again puts it down: with Flip armed Cursor is 3, ToolCursorNumber gives 3 for Flip, and the
// pointer comes back.
TToolStep ChooseTool(TTreeToolState &S, TTreeTool ATool, bool ATargetFocused)
{
    if (ATool == TTreeTool::Point) {
        S.CurTool = TTreeTool::Point;
        S.Cursor = 0;
        return TToolStep::BackToPointer;
    }
    if (ATargetFocused)
        return TToolStep::Perform;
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
    // An armed tool keeps its cursor, so it can be used on several targets in a row.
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
    case TTreeTool::DisplaySeparately: return T.NodeFocused || T.BranchFocused;
    default: return false;
    }
}

void FlipFocusedCluster(TTreeViewModel &M, const TTreeToolState &AState)
{
    TTreeBox *T = M.Tree();
    if (!T)
        return;
    FocusNodeOfBranch(*T);
    T->FlipCluster();
    // A flip by hand departs from both automatic orders, so neither may stay checked.
    M.BalancedTreeChecked = false;
    M.InputOrderTreeChecked = false;
    // Node 0 makes MarkOutgroup take the root's Des2, which a flip at the root can change, so the
    // mark is set afresh.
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
    if (!T->NodeFocused || T->IsRootFocused())
        return false;
    const int node = T->FocusedIndex;
    TNodeAttrib A;
    const bool own = T->GetSubtreeAttrib(A, node);
    // A caption that is not the node's own must not be stored as its own by the SetSubtreeAttrib
    // call below.
    if (!own)
        A.Caption.clear();
    A.Compressed = !A.Compressed;
    T->SetSubtreeAttrib(A, node);
    // True tells the caller that the node has no caption; it does not tell whether the cluster is
    // now compressed.
    return A.Caption.isEmpty();
}

void CheckRootingChoice(const TTreeBox &T, int ANodeIndex)
{
    const int nodes = T.GetNoOfNodes();
    if (T.NoOfOTUs() < 2 || !T.Root)
        throw EVexaError(QStringLiteral("There is no tree to root."));
    if (ANodeIndex < 1 || ANodeIndex > nodes)
        throw EVexaError(QStringLiteral("There is no branch ") + QString::number(ANodeIndex) +
                         QStringLiteral(" in this tree: the root can only be placed on a branch numbered 1 to ") +
                         QString::number(nodes) + QStringLiteral("."));
    // The root's index lies within 1 to the node count, so the range test above lets it through
    // and it needs a test of its own.
    if (ANodeIndex == T.Root->Index)
        throw EVexaError(QStringLiteral("Node ") + QString::number(ANodeIndex) +
                         QStringLiteral(" is the root itself and has no branch: please choose a branch of the tree to "
                                        "place the root on."));
}

void RootOnFocusedBranch(TTreeViewModel &M, TTreeToolState &AState)
{
    TTreeBox *T = M.Tree();
    if (!T || (!T->NodeFocused && !T->BranchFocused))
        return;
    CheckRootingChoice(*T, T->FocusedIndex);
    // Recorded before the root moves, because marking the outgroup below shifts the focus to the
    // root.
    if (M.RootingMode)
        AState.ChosenRootNode = T->FocusedIndex;
    T->MoveRoot();
    ResortTree(M);
    M.RootOnMidpointChecked = false;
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
    // Checked before the rooted flag is cleared, so a refused index throws with the tree
    // unchanged.
    CheckRootingChoice(*T, ANodeIndex);
    T->SetIsRooted(false);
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
    // Switching off only clears the flag; the root stays at the midpoint.
    if (M.RootOnMidpointChecked) {
        M.RootOnMidpointChecked = false;
        return false;
    }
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
    // Zero or less stands for the root's second descendant. Finding it moves the focus to the
    // root, even when there is no such descendant and nothing gets marked.
    if (ANodeIndex <= 0) {
        T->FocusOnRoot();
        if (!T->Root->Des2)
            return;
        ANodeIndex = T->Root->Des2->Index;
    }
    T->MarkOutgroupCluster(AColor, ANodeIndex);
}
