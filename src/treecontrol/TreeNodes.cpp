/*
 * Works on binary trees whose nodes are linked by Des1, Des2 and Anc, using explicit stacks
 * instead of recursion, so a very deep tree cannot exhaust the call stack. Most functions are a
 * pass over PreOrder or PostOrder: values that depend on descendants are gathered bottom-up, those
 * that depend on ancestors top-down. Some results feed later steps: SetClusterSize supplies the
 * Size and MinOTU used by the sorting and the outgroup search, and ComputeLongestPaths supplies
 * the PathUp and PathDown from which ChangeRoot places the root. An interior node needs both
 * descendants.
 */
#include "treecontrol/TreeNodes.h"

#include "datamodel/SimpleTreeNode.h"

#include <algorithm>
#include <cmath>
#include <utility>

TBranchBlock TNode::Block() const
{
    return TBranchBlock{BranchLength, BranchSE, PathUp, PathDown, Stats, StatsPercent};
}

void TNode::SetBlock(const TBranchBlock &B)
{
    BranchLength = B.BranchLength;
    BranchSE = B.BranchSE;
    PathUp = B.PathUp;
    PathDown = B.PathDown;
    Stats = B.Stats;
    StatsPercent = B.StatsPercent;
}

// Slot 0 stays unused so that a node's number is its position: for 4 taxa there are 8 records,
// taxa in 1 to 4 and interior nodes in 5 to 7. Earlier node pointers must not be used after this
// call.
void TNodeArray::Allocate(int ANoOfOTUs)
{
    FNoOfOTUs = ANoOfOTUs;
    FNodes.assign(size_t(2 * ANoOfOTUs), TNode());
    for (int i = 1; i <= 2 * ANoOfOTUs - 1; ++i) {
        TNode &N = FNodes[size_t(i)];
        N.Index = i;
        if (i <= ANoOfOTUs) {
            N.MinOTU = i;
            N.Size = 1;
            N.IsOTU = true;
            N.HighlightColor = 0xFFFFFF;
        }
    }
}

void TNodeArray::Clear()
{
    FNodes.clear();
    FNoOfOTUs = 0;
}

namespace {

// Depth-first order from an explicit stack, Des1 before Des2 or after it.
std::vector<TNode *> DepthFirst(TNode *ARoot, bool ADes1First)
{
    std::vector<TNode *> order;
    if (!ARoot)
        return order;
    std::vector<TNode *> stack{ARoot};
    while (!stack.empty()) {
        TNode *p = stack.back();
        stack.pop_back();
        order.push_back(p);
        if (!p->IsOTU) {
            // The stack returns the last entry first, so the descendant to be visited first is
            // pushed second.
            stack.push_back(ADes1First ? p->Des2 : p->Des1);
            stack.push_back(ADes1First ? p->Des1 : p->Des2);
        }
    }
    return order;
}

} // namespace

bool IsTip(const TNode *ANode)
{
    return ANode->IsOTU || ANode->Compressed;
}

// The branch above the start node is not counted. A node lacking a descendant ends its path like a
// taxon, so partly linked trees are accepted.
double LongestPathDown(const TNode *ANode, const std::function<double(const TNode *)> &AStep)
{
    double longest = 0.0;
    std::vector<std::pair<const TNode *, double>> stack{{ANode, 0.0}};
    while (!stack.empty()) {
        const auto [p, length] = stack.back();
        stack.pop_back();
        if (p->IsOTU || !p->Des1 || !p->Des2) {
            longest = std::max(longest, length);
            continue;
        }
        for (const TNode *d : {p->Des1, p->Des2})
            stack.push_back({d, length + AStep(d)});
    }
    return longest;
}

std::vector<TNode *> PreOrder(TNode *ARoot)
{
    return DepthFirst(ARoot, true);
}

std::vector<TNode *> PostOrder(TNode *ARoot)
{
    // The node, its Des2 cluster, its Des1 cluster, reversed.
    std::vector<TNode *> order = DepthFirst(ARoot, false);
    std::reverse(order.begin(), order.end());
    return order;
}

// Exchanges the two pointer variables only; called on a parent's Des1 and Des2 it swaps the
// children, whose Anc stays right.
void SwapNodes(TNode *&A, TNode *&B)
{
    std::swap(A, B);
}

TNode *GetSibling(const TNode *ANode)
{
    if (!ANode || !ANode->Anc)
        return nullptr;
    return ANode->Anc->Des1 == ANode ? ANode->Anc->Des2 : ANode->Anc->Des1;
}

void SwapBranchPaths(TBranchBlock &ABlock)
{
    std::swap(ABlock.PathUp, ABlock.PathDown);
}

// PathDown is the longest way from the upper end of a node's branch down to a taxon, PathUp the
// longest from its lower end up and away; both include the branch itself. Take a root with taxon a
// (length 2) and cluster b (length 3) holding taxa of lengths 1 and 4: b gets PathDown 7 and
// PathUp 5, a gets PathDown 2 and PathUp 9.
void ComputeLongestPaths(TNode *ARoot)
{
    if (!ARoot || ARoot->IsOTU)
        return;
    for (TNode *p : PostOrder(ARoot)) {
        if (p == ARoot)
            continue;
        if (p->IsOTU)
            p->PathDown = p->BranchLength;
        else
            p->PathDown = std::max(p->Des1->PathDown, p->Des2->PathDown) + p->BranchLength;
    }
    TNode *a = ARoot->Des1;
    TNode *b = ARoot->Des2;
    // The root's children are set first, from each other, because the root has no PathUp for them
    // to inherit.
    a->PathUp = b->PathDown + a->BranchLength;
    b->PathUp = a->PathDown + b->BranchLength;
    for (TNode *top : {a, b}) {
        if (top->IsOTU)
            continue;
        for (TNode *p : PreOrder(top)) {
            if (p == top)
                continue;
            const TNode *sib = GetSibling(p);
            // The way up continues either into the sibling's cluster or past the ancestor,
            // whichever is longer. Pre-order guarantees that the ancestor's PathUp is ready.
            double up = sib->PathDown;
            if (p->Anc->PathUp > up)
                up = p->Anc->PathUp;
            p->PathUp = up + p->BranchLength;
        }
    }
}

// Relies on the Size 1 and MinOTU that Allocate gives the taxa, and adds them up towards ANode.
void SetClusterSize(TNode *ANode)
{
    for (TNode *p : PostOrder(ANode)) {
        if (p->IsOTU)
            continue;
        p->Size = p->Des1->Size + p->Des2->Size;
        p->MinOTU = std::min(p->Des1->MinOTU, p->Des2->MinOTU);
    }
}

namespace {

bool CountsAsLevel(const TNode *d, int c)
{
    return d->IsOTU || d->Compressed || d->StatsPercent >= c;
}

} // namespace

// Depth counts the levels below a node, where a cluster with StatsPercent under the cutoff adds
// none. The first pass counts upwards; the second gives each weak cluster its ancestor's depth, so
// that both stand at the same level.
void SetDepth(TNode *ARoot, int ACutoff)
{
    if (!ARoot)
        return;
    for (TNode *p : PostOrder(ARoot)) {
        if (p->IsOTU || p->Compressed) {
            p->Depth = 0;
            continue;
        }
        p->Depth = 0;
        for (const TNode *d : {p->Des1, p->Des2})
            p->Depth = std::max(p->Depth, d->Depth + (CountsAsLevel(d, ACutoff) ? 1 : 0));
    }
    if (ARoot->IsOTU)
        return;
    TNode *a = ARoot->Des1;
    TNode *b = ARoot->Des2;
    const bool rootHasLeafChild = a->IsOTU || a->Compressed || b->IsOTU || b->Compressed;
    if (rootHasLeafChild) {
        const TNode *deeper = a->Depth > b->Depth ? a : b;
        // Beside a tip, the root stands one level above its deeper child only if that child
        // reaches the cutoff. With cutoff 50 and a child of depth 2, the root gets 2 at 40 percent
        // and 3 at 70.
        ARoot->Depth = deeper->Depth + (deeper->StatsPercent < ACutoff ? 0 : 1);
    }
    for (TNode *top : {a, b}) {
        if (top->IsOTU)
            continue;
        for (TNode *p : PreOrder(top)) {
            if (p->IsOTU)
                continue;
            // The root's depth was just derived from this child, so the child keeps its own.
            if (p == top && rootHasLeafChild)
                continue;
            // In pre-order a chain of weak clusters all ends up with the depth of the nearest
            // settled ancestor.
            if (p->StatsPercent < ACutoff)
                p->Depth = p->Anc->Depth;
        }
    }
}

namespace {

// The largest cluster with the wanted mark that has no ancestor with it,
// searched from AStart down; nodes of the other mark are walked through.
TNode *LargestTopmostCluster(TNode *AStart, bool AWanted, int AMinSizeExclusive)
{
    TNode *best = nullptr;
    std::vector<TNode *> stack{AStart};
    while (!stack.empty()) {
        TNode *p = stack.back();
        stack.pop_back();
        if (p->OutgroupMark == AWanted) {
            if (p->Size > AMinSizeExclusive && (!best || p->Size > best->Size))
                best = p;
            // Nothing below a match is searched, even when the match was too small, since a
            // cluster further down would not be topmost.
            continue;
        }
        if (p->IsOTU)
            continue;
        stack.push_back(p->Des2);
        stack.push_back(p->Des1);
    }
    return best;
}

} // namespace

// Expects the marks on the taxa and valid sizes; the marks of interior nodes are overwritten.
// Returns the node whose branch should carry the root, or ARoot itself when the root can stay.
TNode *FindOutgroupRootNode(TNode *ARoot)
{
    if (!ARoot)
        return nullptr;
    for (TNode *p : PostOrder(ARoot))
        if (!p->IsOTU)
            p->OutgroupMark = p->Des1->OutgroupMark || p->Des2->OutgroupMark;
    if (!ARoot->OutgroupMark)
        return ARoot;
    TNode *p = ARoot;
    // Goes down while only one side holds marked taxa and unmarks the nodes passed. It stops at
    // the smallest cluster that contains the whole outgroup, so the root stays marked only if both
    // its sides hold marked taxa.
    while (!p->IsOTU && (p->Des1->OutgroupMark != p->Des2->OutgroupMark)) {
        p->OutgroupMark = false;
        p = p->Des1->OutgroupMark ? p->Des1 : p->Des2;
    }
    if (!ARoot->OutgroupMark) {
        TNode *marked = LargestTopmostCluster(ARoot, true, 0);
        if (!marked)
            return ARoot;
        if (marked->Size <= ARoot->Size / 2)
            return marked;
        // The cluster around the outgroup covers more than half of the tree, so an unmarked
        // cluster inside it is preferred if it is larger than everything outside. With 10 taxa and
        // a marked cluster of 7, it must have more than 3.
        TNode *unmarked = LargestTopmostCluster(marked, false, ARoot->Size - marked->Size);
        return unmarked ? unmarked : marked;
    }
    // Marked taxa lie on both sides of the root, so the root goes above the largest cluster free
    // of them.
    TNode *unmarked = LargestTopmostCluster(ARoot, false, 0);
    return unmarked ? unmarked : ARoot;
}

namespace {

void ReplaceChild(TNode *AParent, TNode *AOld, TNode *ANew)
{
    if (AParent->Des1 == AOld)
        AParent->Des1 = ANew;
    else
        AParent->Des2 = ANew;
}

// Handles a node directly below the root: the topology stays and length only passes from one root
// branch to the other. Their sum is unchanged, so PathUp remains right for both and only PathDown
// is adjusted.
void SlideRoot(TNode *ANode, bool AMidPoint, bool AKeep)
{
    TNode *sib = GetSibling(ANode);
    if (AMidPoint && sib->PathDown > ANode->PathDown)
        std::swap(ANode, sib);
    const double b = ANode->BranchLength;
    double move;
    double keep;
    if (AMidPoint) {
        // Here g is half the longest path across the root. With PathUp 5, PathDown 6 and a branch
        // of 3, g is 4: 2 moves to the sibling, 1 stays, and both sides are then 4 deep. Otherwise
        // the midpoint is not on this branch and the root stays put.
        if (std::fabs(ANode->PathUp - ANode->PathDown) <= b) {
            const double g = (ANode->PathUp + ANode->PathDown - b) * 0.5;
            move = ANode->PathDown - g;
            keep = ANode->PathUp - g;
        } else {
            move = 0.0;
            keep = b;
        }
    } else {
        move = b * 1.0 / 10.0;
        keep = b * 9.0 / 10.0;
    }
    if (AKeep)
        return;
    sib->BranchLength += move;
    sib->PathDown += move;
    ANode->BranchLength = keep;
    ANode->PathDown -= move;
}

// Reverses the links between ANode and the old root, then reuses the root record on ANode's
// branch. In (((A,B),C),D), rerooting at A gives (A,((D,C),B)), apart from the order of children.
// ANode must be at least two levels below the root.
void RerootDeep(TNode *ARoot, TNode *ANode)
{
    // The path from the node up to the root child above it.
    std::vector<TNode *> path{ANode};
    while (path.back()->Anc != ARoot)
        path.push_back(path.back()->Anc);
    TNode *top = path.back();
    const bool side1 = ARoot->Des1 == top;
    for (size_t i = 0; i + 1 < path.size(); ++i) {
        TNode *x = path[i];
        TNode *a = x->Anc;
        // Puts each path child in the slot opposite to the one top has under the root; the old
        // ancestor will take that slot in the reversal.
        if (side1 ? a->Des2 != x : a->Des1 != x)
            std::swap(a->Des1, a->Des2);
    }
    TNode *sib = GetSibling(top);
    TBranchBlock joined = sib->Block();
    // Without the root its two branches are one, so lengths 2 and 3 become 5. Both described the
    // same split, so the larger support value is kept.
    joined.BranchLength = sib->BranchLength + top->BranchLength;
    joined.BranchSE = sib->BranchSE + top->BranchSE;
    joined.PathDown = top->PathUp;
    joined.Stats = std::max(sib->Stats, top->Stats);
    joined.StatsPercent = std::max(sib->StatsPercent, top->StatsPercent);

    const TBranchBlock nodeBlock = ANode->Block();
    // Blocks and ancestors are copied first, because each step of the reversal overwrites what the
    // next one needs.
    std::vector<TBranchBlock> oldBlocks(path.size());
    std::vector<TNode *> oldAnc(path.size());
    for (size_t i = 0; i < path.size(); ++i) {
        oldBlocks[i] = path[i]->Block();
        oldAnc[i] = path[i]->Anc;
    }
    for (size_t i = 1; i < path.size(); ++i) {
        TNode *x = path[i];
        TNode *child = path[i - 1];
        x->Anc = child;
        ReplaceChild(x, child, oldAnc[i]);
        // The branch between x and child now hangs above x, so x takes over the child's block,
        // with up and down exchanged because the direction has turned.
        TBranchBlock b = oldBlocks[i - 1];
        SwapBranchPaths(b);
        x->SetBlock(b);
    }
    // The old root leaves the branch between top and the sibling.
    ReplaceChild(top, ARoot, sib);
    sib->Anc = top;
    sib->SetBlock(joined);

    TNode *p = oldAnc[0];
    if (side1) {
        ARoot->Des1 = ANode;
        ARoot->Des2 = p;
    } else {
        ARoot->Des1 = p;
        ARoot->Des2 = ANode;
    }
    // p already holds its other children: its old ancestor (or the sibling)
    // took the node's place in the reversal above.
    ANode->Anc = ARoot;
    p->Anc = ARoot;

    const double b = nodeBlock.BranchLength;
    const double u = nodeBlock.PathUp;
    const double d = nodeBlock.PathDown;
    double pLen;
    double nLen;
    // The root goes to the midpoint if that lies on this branch: for u 7, d 5 and b 4, g is 4, and
    // the lengths 1 and 3 leave both sides 4 deep. Otherwise the branch is divided in the ratio d
    // to u, or in half when all lengths are zero.
    if (std::fabs(u - d) <= b) {
        const double g = (u + d - b) * 0.5;
        pLen = d - g;
        nLen = u - g;
    } else if (u + d > 0.0) {
        pLen = b * d / (u + d);
        nLen = b * u / (u + d);
    } else {
        pLen = b * 0.5;
        nLen = b * 0.5;
    }
    TBranchBlock pBlock = nodeBlock;
    pBlock.BranchLength = pLen;
    pBlock.PathUp = d;
    pBlock.PathDown = u - nLen;
    TBranchBlock nBlock = nodeBlock;
    nBlock.BranchLength = nLen;
    nBlock.PathUp = u;
    nBlock.PathDown = d - pLen;
    p->SetBlock(pBlock);
    ANode->SetBlock(nBlock);
}

} // namespace

// Does nothing for the root itself or a node without an ancestor. AMidPoint and AKeep matter only
// for a child of the root; a deeper node always has its branch divided by the path lengths, so
// ComputeLongestPaths must have run before.
void ChangeRoot(TNode *ARoot, TNode *ANode, bool AMidPoint, bool AKeep)
{
    if (!ARoot || !ANode || ANode == ARoot || !ANode->Anc)
        return;
    if (ANode->Anc == ARoot)
        SlideRoot(ANode, AMidPoint, AKeep);
    else
        RerootDeep(ARoot, ANode);
}

// Puts the larger cluster first below a first descendant and last below a second one, which drives
// large clusters to the outer edges. Sizes 2 and 5 become 5, 2 under a first descendant and 2, 5
// under a second. Equal sizes go by the lower MinOTU.
void SortByClusterSize(TNode *ANode)
{
    if (!ANode)
        return;
    // Each entry: a node and whether it is a second descendant.
    std::vector<std::pair<TNode *, bool>> stack{{ANode, false}};
    while (!stack.empty()) {
        auto [p, second] = stack.back();
        stack.pop_back();
        if (p->IsOTU)
            continue;
        const int s1 = p->Des1->Size;
        const int s2 = p->Des2->Size;
        bool swap;
        if (s1 == s2)
            swap = p->Des2->MinOTU < p->Des1->MinOTU;
        else
            swap = second ? s2 < s1 : s1 < s2;
        if (swap)
            std::swap(p->Des1, p->Des2);
        stack.push_back({p->Des2, true});
        stack.push_back({p->Des1, false});
    }
}

void SortByInputOrder(TNode *ANode)
{
    // PreOrder returns a finished list, so swapping descendants during the loop cannot disturb the
    // walk.
    for (TNode *p : PreOrder(ANode))
        if (!p->IsOTU && p->Des2->MinOTU < p->Des1->MinOTU)
            std::swap(p->Des1, p->Des2);
}

// Swapping at every level mirrors the whole cluster, so a second call restores the order.
void FlipCluster(TNode *ANode)
{
    for (TNode *p : PreOrder(ANode))
        if (!p->IsOTU)
            std::swap(p->Des1, p->Des2);
}

TSimpleTreeNode *GetSimpleSibling(const TSimpleTreeNode *ANode)
{
    if (!ANode || !ANode->Ancestor)
        return nullptr;
    return ANode->Ancestor->Des1 == ANode ? ANode->Ancestor->Des2 : ANode->Ancestor->Des1;
}

// Makes the same link reversal as RerootDeep, without branch values. A child of the root is left
// alone, as the root already lies on its branch.
void ChangeRootSimple(TSimpleTreeNode *&ARoot, TSimpleTreeNode *&ANode)
{
    TSimpleTreeNode *root = ARoot;
    TSimpleTreeNode *node = ANode;
    if (!root || !node || node == root || !node->Ancestor || node->Ancestor == root)
        return;
    auto replaceChild = [](TSimpleTreeNode *AParent, TSimpleTreeNode *AOld, TSimpleTreeNode *ANew) {
        if (AParent->Des1 == AOld)
            AParent->Des1 = ANew;
        else
            AParent->Des2 = ANew;
    };
    std::vector<TSimpleTreeNode *> path{node};
    while (path.back()->Ancestor != root)
        path.push_back(path.back()->Ancestor);
    TSimpleTreeNode *top = path.back();
    const bool side1 = root->Des1 == top;
    for (size_t i = 0; i + 1 < path.size(); ++i) {
        TSimpleTreeNode *a = path[i]->Ancestor;
        if (side1 ? a->Des2 != path[i] : a->Des1 != path[i])
            std::swap(a->Des1, a->Des2);
    }
    TSimpleTreeNode *sib = GetSimpleSibling(top);
    // The loop below overwrites the Ancestor links, so the old ones are kept for filling the freed
    // slots and for finding p.
    std::vector<TSimpleTreeNode *> oldAnc(path.size());
    for (size_t i = 0; i < path.size(); ++i)
        oldAnc[i] = path[i]->Ancestor;
    for (size_t i = 1; i < path.size(); ++i) {
        path[i]->Ancestor = path[i - 1];
        replaceChild(path[i], path[i - 1], oldAnc[i]);
    }
    // The reversal left the old root as a descendant of top; the sibling replaces it, which frees
    // the root record for its new place.
    replaceChild(top, root, sib);
    sib->Ancestor = top;
    TSimpleTreeNode *p = oldAnc[0];
    if (side1) {
        root->Des1 = node;
        root->Des2 = p;
    } else {
        root->Des1 = p;
        root->Des2 = node;
    }
    node->Ancestor = root;
    p->Ancestor = root;
}
