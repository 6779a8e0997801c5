// Rerooting, swapping and flipping of the tree control's tree.
#include "treecontrol/TreeCustomControl.h"

#include <algorithm>
#include <cmath>

// Changes where the root lies and in which order children are drawn. MakeRootOnBranch does the
// bare rerooting; its callers here then refresh cluster sizes and after them the node heights.
// MoveRoot can also slide the root along its two branches. Rerooting by midpoint, outgroup or
// focus does nothing once the tree counts as rooted, while swapping and flipping still work and
// end by recomputing positions.
void TTreeCustomControl::MakeRootOnBranch(int ANodeIndex, bool AMidPoint)
{
    TNode *p = NodeAt(ANodeIndex);
    if (p && Root)
        ChangeRoot(Root, p, AMidPoint, false);
}

// A branch qualifies when it is at least as long as the difference between its two path lengths:
// length 5 with paths 8 and 4 does, with 8 and 2 it does not. The last one that qualifies wins,
// and the root's first child is the fallback.
int TTreeCustomControl::GetMidPointNode() const
{
    if (!Root || Root->IsOTU)
        return 0;
    int result = Root->Des1->Index;
    for (int i = 1; i <= GetNoOfNodes(); ++i) {
        const TNode *p = Node[i];
        if (p != Root && p->BranchLength - std::fabs(p->PathUp - p->PathDown) >= 0.0)
            result = i;
    }
    return result;
}

void TTreeCustomControl::MakeRootOnMidPoint()
{
    if (isRooted || !GetIsBranchLength() || !Root)
        return;
    ClearFocus();
    MakeRootOnBranch(GetMidPointNode(), true);
    SetClusterSizesAndHeights();
    ComputeNodeHeights();
    SetAttrIndex();
}

void TTreeCustomControl::FlipIfOutgroupFirst()
{
    if (!Root || Root->IsOTU)
        return;
    for (const TNode *p : PreOrder(Root->Des1))
        if (p->IsOTU && p->IsOutgroup) {
            ::FlipCluster(Root);
            // The flip changes the tree being walked, so the walk must stop here.
            return;
        }
}

void TTreeCustomControl::MakeRootByOutgroup(bool AFlipAgain)
{
    if (isRooted || !Root || !HasOutgroup())
        return;
    TNode *p = NodeAt(GetOutgroupRootIndex());
    if (!p || p == Root)
        return;
    MakeRootOnBranch(p->Index, true);
    SetClusterSizesAndHeights();
    if (Root->Des1->OutgroupMark)
        ::FlipCluster(Root);
    if (AFlipAgain)
        FlipIfOutgroupFirst();
    ComputeNodeHeights();
}

void TTreeCustomControl::MoveRoot()
{
    if (!Root || isRooted || (!NodeFocused && !BranchFocused) || FocusedIndex == Root->Index)
        return;
    TNode *q = NodeAt(FocusedIndex);
    if (!q)
        return;
    if (q->Anc == Root) {
        double c;
        if (TreeStyle() == tsRadiation) {
            const double toNode = std::hypot(double(q->X - Root->X), double(q->Y - Root->Y));
            if (toNode == 0.0)
                return;
            const double toPoint =
                std::hypot(double(FocusPoint.x() - Root->X), double(FocusPoint.y() - Root->Y));
            c = std::min(toPoint * q->BranchLength / toNode, q->BranchLength);
        } else {
            // A child drawn at the root's own x gives no fraction to move by.
            if (q->X == Root->X)
                return;
            c = double(FocusPoint.x() - Root->X) * q->BranchLength / double(q->X - Root->X);
        }
        // c is how far the root moves towards q; the sum of both branches stays the same. With q 6
        // long and drawn 60 pixels away, a sibling of length 2 and a point at 30 pixels, c is 3
        // and the lengths become 3 and 5.
        TNode *sib = GetSibling(q);
        // The root stays on its two branches, whichever way the point lies.
        c = std::clamp(c, -sib->BranchLength, q->BranchLength);
        sib->BranchLength += c;
        sib->PathDown += c;
        q->BranchLength -= c;
        q->PathDown -= c;
    } else {
        MakeRootOnBranch(q->Index, false);
        SetClusterSizesAndHeights();
    }
    ComputeNodeHeights();
    SetAttrIndex();
    FocusOnRoot();
}

void TTreeCustomControl::SwapCluster()
{
    if (!NodeFocused && !BranchFocused)
        return;
    TNode *p = NodeAt(FocusedIndex);
    if (!p || p->IsOTU)
        return;
    // Just the two direct children change places; the order inside each stays.
    std::swap(p->Des1, p->Des2);
    CalcPosition();
}

void TTreeCustomControl::FlipCluster()
{
    if ((!NodeFocused && !BranchFocused) || FocusedIndex <= FNoOfOTUs)
        return;
    TNode *p = NodeAt(FocusedIndex);
    if (!p)
        return;
    ::FlipCluster(p);
    CalcPosition();
}
