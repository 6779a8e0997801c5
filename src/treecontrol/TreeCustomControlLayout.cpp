// The layout of the tree control: node positions in every tree style,
// hidden flags, cluster heights and bracket columns. Every pass walks the
// tree without recursion, and the walks that follow chains of descendants
// keep the chain ends per node, so each pass is linear in the tree's size.
#include "treecontrol/TreeCustomControl.h"

#include "foundation/VexaFormat.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double Pi = std::numbers::pi;

// Later passes compare rounded coordinates with ==, so positions meant to coincide must go through
// this one function.
int Round(double AValue)
{
    return int(RoundHalfToEven(AValue));
}

// Post-order over the nodes drawn on their own: a compressed cluster is one
// leaf, so nothing inside it takes a row or an angle of its own.
std::vector<TNode *> ShownPostOrder(TNode *ARoot)
{
    // The stack yields each node before its second and then its first descendant. Reversed, that
    // becomes first, second, node: a root with leaves A and B gives A, B, root, so rows are handed
    // out from top to bottom.
    std::vector<TNode *> order, stack{ARoot};
    while (!stack.empty()) {
        TNode *p = stack.back();
        stack.pop_back();
        order.push_back(p);
        if (!IsTip(p)) {
            stack.push_back(p->Des1);
            stack.push_back(p->Des2);
        }
    }
    std::reverse(order.begin(), order.end());
    return order;
}

// The first leaf along first descendants and the last along second
// descendants of every node, by node index; a node inside a compressed
// cluster is its own leaf.
struct TLeafEnds
{
    std::vector<TNode *> First, Last;
};

// Needs an order with descendants before ancestors, since each entry is copied from a descendant's
// finished entry. The vectors have one extra slot because node indexes start at 1, and nodes
// missing from the order keep null.
TLeafEnds LeafEnds(const std::vector<TNode *> &APostOrder, int ANoOfNodes)
{
    TLeafEnds ends{std::vector<TNode *>(size_t(ANoOfNodes + 1), nullptr),
                   std::vector<TNode *>(size_t(ANoOfNodes + 1), nullptr)};
    for (TNode *p : APostOrder) {
        const size_t i = size_t(p->Index);
        if (IsTip(p) || (p->Anc && p->Anc->Compressed)) {
            ends.First[i] = ends.Last[i] = p;
        } else {
            ends.First[i] = ends.First[size_t(p->Des1->Index)];
            ends.Last[i] = ends.Last[size_t(p->Des2->Index)];
        }
    }
    return ends;
}

} // namespace

// Works upwards from the taxa, so that a node can add the heights of its descendants. With 20
// pixels per taxon and 5 per group member, a compressed cluster of Size 6 gets max(20, 30) = 30. A
// compressed taxon still counts as one taxon, because IsOTU is tested first.
void TTreeCustomControl::SetClusterHeights(TNode *ANode)
{
    if (!FTreeReady || !ANode)
        return;
    for (TNode *p : PostOrder(ANode)) {
        if (p->IsOTU)
            p->ClusterHeight = FPixelsPerOTU;
        else if (p->Compressed)
            p->ClusterHeight = std::max(FPixelsPerOTU, FPixelsPerGroupMember * p->Size);
        else
            p->ClusterHeight = p->Des1->ClusterHeight + p->Des2->ClusterHeight;
    }
}

int TTreeCustomControl::GetTreeHeight() const
{
    return Root ? Root->ClusterHeight : 0;
}

// Counts the rows actually shown, with a compressed cluster as one. CircleLayout uses the number
// to choose its angular step.
int TTreeCustomControl::GetTreeHeightLevels() const
{
    if (!Root)
        return 0;
    int levels = 0;
    std::vector<const TNode *> stack{Root};
    while (!stack.empty()) {
        const TNode *p = stack.back();
        stack.pop_back();
        if (IsTip(p)) {
            ++levels;
            continue;
        }
        stack.push_back(p->Des2);
        stack.push_back(p->Des1);
    }
    return levels;
}

// Lays out the whole tree in a fixed order. The scale comes first, then x, then y, which needs x
// to recognise coinciding nodes. Corrections that need both follow, and bracket columns come last
// because they start from the final right edges.
void TTreeCustomControl::CalcPosition()
{
    if (!FTreeReady || !Root)
        return;
    ++FLayoutStamp;
    {
        // The x passes hide nodes afresh, so earlier results are cleared. The walk stops at
        // compressed clusters, which leaves their members hidden.
        std::vector<TNode *> stack{Root};
        while (!stack.empty()) {
            TNode *p = stack.back();
            stack.pop_back();
            p->Hidden = false;
            if (!IsTip(p)) {
                stack.push_back(p->Des2);
                stack.push_back(p->Des1);
            }
        }
    }
    ReportProgress(5);

    const bool linear = isLinearized || ForceLinearized;
    // A linearized tree with a real root height is drawn to scale even when branch lengths are
    // switched off. Otherwise switching them off means a plain topology.
    if (!GetIsBranchLength() && (!linear || Root->Height <= 1e-12)) {
        TopologyOnlyNow = true;
    } else {
        if (linear && Root->Height > 1e-12)
            MaxHeight = Root->Height;
        else
            MaxHeight = std::max(Root->Des1->PathDown, Root->Des2->PathDown);
        // With practically no length in the tree, FTreeWidth / MaxHeight would blow up, so the
        // topology is drawn instead.
        if (MaxHeight < 1e-12)
            TopologyOnlyNow = true;
    }
    ReportProgress(10);

    if (TopologyOnlyNow) {
        SetDepth(Root, isCondensed ? CondenseValue : 0);
        MaxDepth = std::max(Root->Depth, 1);
        // The division is in whole pixels: a width of 250 over 7 levels gives 35 per level. The
        // lower bound of 1 keeps levels apart when there are more levels than pixels.
        XScale = std::max(TopologyWidth / MaxDepth, 1);
    } else if (std::fabs(FBLenScale) >= 1e-14 &&
               std::fabs(MaxHeight * FBLenScale) < double(1 << 24)) {
        // A scale that would make the tree wider than any canvas (a damaged
        // session, say) is dropped for the tree width instead.
        XScale = FBLenScale;
        // A scale that is set determines the width, not the other way round: a height of 0.5 at
        // 1000 pixels per unit makes the tree 500 wide.
        FTreeWidth = int(std::ceil(MaxHeight * FBLenScale));
    } else {
        XScale = FTreeWidth / MaxHeight;
        // Keeping the derived scale means that the next layout takes the branch above and draws at
        // the same scale.
        FBLenScale = XScale;
    }
    ReportProgress(20);

    if (FTreeStyle == tsCircle) {
        CircleLayout();
    } else if (FTreeStyle == tsRadiation) {
        RadiationLayout();
    } else {
        if (FBranchStyle == bsStraight && TopologyOnlyNow)
            SlantedTopologyXPass();
        else
            TraditionalXPass();
        const bool centred =
            FBranchStyle == bsStraight || (FBranchStyle == bsCurved && !TopologyOnlyNow);
        if (centred)
            CentredYPass();
        else
            RectangularYPass();
    }
    ReportProgress(40);
    // Runs after the y or angle pass because it copies the ancestor's finished position.
    if (FTreeStyle == tsCircle || (FTreeStyle == tsTraditional && FBranchStyle != bsRectangular))
        CoincidencePass();
    ReportProgress(60);
    // This pass computes x from y, so it can only follow the y passes. TraditionalXPass has by
    // then supplied the x of the tips, which it needs as end points.
    if (FTreeStyle == tsTraditional && FBranchStyle == bsCurved && TopologyOnlyNow)
        CurvedCladogramXPass();
    ReportProgress(80);
    if (FTreeStyle == tsTraditional)
        BracketColumns();
    ReportProgress(100);
}

// Goes from the root outwards, since without linearization a node's x is its ancestor's x plus its
// own branch.
void TTreeCustomControl::TraditionalXPass()
{
    const bool linear = isLinearized || ForceLinearized;
    std::vector<TNode *> stack{Root};
    while (!stack.empty()) {
        TNode *p = stack.back();
        stack.pop_back();
        if (p == Root) {
            p->X = 0;
        } else {
            // In a linearized tree x depends on the height alone: with MaxHeight 0.8, height 0.3
            // and scale 500 it is 250. In a topology every tip goes to the far edge, and inner
            // nodes are placed by their depth below it.
            if (!TopologyOnlyNow)
                p->X = linear ? Round((MaxHeight - p->Height) * XScale)
                              : Round(p->BranchLength * XScale) + p->Anc->X;
            else if (IsTip(p))
                p->X = Round(MaxDepth * XScale);
            else
                p->X = Round((MaxDepth - p->Depth) * XScale);
            // A negative branch, or a node higher than its ancestor, would otherwise be drawn
            // backwards.
            p->X = std::max(p->X, p->Anc->X);
            // An inner node at its ancestor's x has no visible branch of its own. Together such
            // nodes look like one node with several branches.
            if (!p->IsOTU && !p->Compressed && p->X == p->Anc->X)
                p->Hidden = true;
        }
        if (p->IsOTU)
            continue;
        if (p->Compressed) {
            // The first two descendants of a compressed cluster serve as the corners of its far
            // edge. That edge is the common end of all taxa in a linearized tree, the longest path
            // inside the clade when drawn by branch lengths, and the node's own x in a topology.
            int edge = p->X;
            if (!TopologyOnlyNow)
                edge = linear ? Round(MaxHeight * XScale) : Round(CladeDepth(p) * XScale) + p->X;
            p->Des1->X = p->Des2->X = edge;
            continue;
        }
        stack.push_back(p->Des2);
        stack.push_back(p->Des1);
    }
}

// Places nodes by the number of tips below them, so that straight branches can form an evenly
// slanted tree.
void TTreeCustomControl::SlantedTopologyXPass()
{
    const std::vector<TNode *> order = PreOrder(Root);
    // Counts tips from the bottom up, with a compressed cluster as one.
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        TNode *p = *it;
        p->Width = IsTip(p) ? 1.0 : p->Des1->Width + p->Des2->Width;
    }
    const int n = Round(Root->Width);
    const int farEdge = Round(MaxDepth * XScale);
    // The topmost ancestor of each node's run of equal depth, kept per node.
    std::vector<TNode *> runTop(size_t(GetNoOfNodes() + 1), nullptr);
    // Nodes at the same depth as their ancestor, as in a condensed tree, borrow the tip count of
    // the topmost node in the run. They thereby land on exactly the same x and get hidden below.
    for (TNode *p : order) {
        TNode *top = p;
        if (p->Anc && p->Anc->Depth == p->Depth)
            top = runTop[size_t(p->Anc->Index)];
        runTop[size_t(p->Index)] = top;
        if (p == Root) {
            p->X = 0;
        } else if (IsTip(p)) {
            p->X = farEdge;
        } else {
            // The root's share is 1, which puts it at x 0. With 5 tips and a far edge at 400, a
            // clade of 2 tips has share 1/4 and lies at 300. The test on n avoids dividing by zero
            // when only one tip is shown.
            const double share = n > 1 ? (top->Width - 1.0) / (n - 1) : 1.0;
            p->X = Round(MaxDepth * (1.0 - share) * XScale);
            if (p->X == p->Anc->X)
                p->Hidden = true;
        }
        if (p->Compressed && !p->IsOTU)
            p->Des1->X = p->Des2->X = farEdge;
    }
}

// Gives each tip a row from top to bottom and centres every inner node between the outermost
// branches that leave its vertical line. X must already be final, as it decides which nodes share
// that line.
void TTreeCustomControl::RectangularYPass()
{
    const std::vector<TNode *> order = ShownPostOrder(Root);
    // End of the chain of first (second) descendants drawn at the node's x.
    std::vector<TNode *> end1(size_t(GetNoOfNodes() + 1), nullptr), end2(end1);
    int t = 0;
    for (TNode *p : order) {
        if (p->Hidden && p->Anc && p->Anc->Compressed)
            continue;
        if (p->IsOTU) {
            // A taxon lies in the middle of its row: with 20 pixels per taxon and t at 40, y is 50
            // and the next row starts at 60.
            p->Y = t + FPixelsPerOTU / 2;
            t += FPixelsPerOTU;
        } else if (p->Compressed) {
            if (TopologyOnlyNow) {
                p->Y = t + FPixelsPerOTU / 2;
                t += FPixelsPerOTU;
                p->Des1->Y = p->Y - FPixelsPerOTU / 2;
                p->Des2->Y = p->Y + FPixelsPerOTU / 2;
            } else {
                const int h = p->ClusterHeight;
                // A cluster drawn to scale takes its own height plus the height of one more
                // member. With h 30 and 5 per member it uses 35 pixels, and its node lies 17 below
                // the top.
                p->Y = (h + FPixelsPerGroupMember) / 2 + t;
                t += h + FPixelsPerGroupMember;
                p->Des1->Y = p->Y - CompressedHalfHeight(p);
                p->Des2->Y = p->Y + CompressedHalfHeight(p);
            }
        } else {
            auto chainEnd = [&](TNode *d, std::vector<TNode *> &ends) {
                // A descendant no further right than p is not a separate node to the eye, so the
                // end of its own chain stands in for it. The chain end is already known because
                // descendants come first.
                if (!IsTip(d) && d->X <= p->X)
                    return ends[size_t(d->Index)];
                return d;
            };
            TNode *a = chainEnd(p->Des1, end1);
            TNode *b = chainEnd(p->Des2, end2);
            end1[size_t(p->Index)] = a;
            end2[size_t(p->Index)] = b;
            p->Y = (a->Y + b->Y) / 2;
        }
    }
}

// Hands out rows like RectangularYPass but places inner nodes by the leaves below them, which
// suits straight and curved branches.
void TTreeCustomControl::CentredYPass()
{
    const std::vector<TNode *> order = ShownPostOrder(Root);
    const size_t count = size_t(GetNoOfNodes() + 1);
    const TLeafEnds leaves = LeafEnds(order, GetNoOfNodes());
    const std::vector<TNode *> &firstLeaf = leaves.First;
    const std::vector<TNode *> &lastLeaf = leaves.Last;
    // End of the chain of first (second) descendants at the node's x.
    std::vector<TNode *> sameX1(count, nullptr), sameX2(count, nullptr);
    int t = 0;
    for (TNode *p : order) {
        if (p->Hidden && p->Anc && p->Anc->Compressed)
            continue;
        const size_t i = size_t(p->Index);
        if (IsTip(p)) {
            if (p->IsOTU) {
                p->Y = t + FPixelsPerOTU / 2;
                t += FPixelsPerOTU;
            } else if (TopologyOnlyNow) {
                p->Y = t + FPixelsPerOTU / 2;
                t += FPixelsPerOTU;
                p->Des1->Y = p->Y - FPixelsPerOTU / 2;
                p->Des2->Y = p->Y + FPixelsPerOTU / 2;
            } else {
                p->Y = t + p->ClusterHeight / 2;
                t += p->ClusterHeight;
                p->Des1->Y = p->Y - CompressedHalfHeight(p);
                p->Des2->Y = p->Y + CompressedHalfHeight(p);
            }
            continue;
        }
        auto chainEnd = [&](TNode *d, std::vector<TNode *> &ends) {
            if (!IsTip(d) && d->X == p->X)
                return ends[size_t(d->Index)];
            return d;
        };
        TNode *a = chainEnd(p->Des1, sameX1);
        TNode *b = chainEnd(p->Des2, sameX2);
        sameX1[i] = a;
        sameX2[i] = b;
        // A topology centres the node over all its leaves. Drawn to scale, it lies where its
        // outermost two subtrees face each other: if the last leaf of the upper one is at 50 and
        // the first leaf of the lower one at 70, y is 60.
        if (TopologyOnlyNow)
            p->Y = (firstLeaf[i]->Y + lastLeaf[i]->Y) / 2;
        else
            p->Y = (lastLeaf[size_t(a->Index)]->Y + firstLeaf[size_t(b->Index)]->Y) / 2;
    }
    // With straight branches drawn to scale, a compressed cluster's node still sits at the height
    // of its row, so its branch would bend there. This walk puts the node on the line from the
    // ancestor to the middle of the far edge.
    if (FBranchStyle == bsStraight && !TopologyOnlyNow) {
        std::vector<TNode *> stack{Root};
        while (!stack.empty()) {
            TNode *p = stack.back();
            stack.pop_back();
            if (p->IsOTU)
                continue;
            if (p->Compressed) {
                if (p->Anc) {
                    const int ax = p->Anc->X;
                    const int ay = p->Anc->Y;
                    const int ex = p->Des1->X;
                    if (ex != ax) {
                        // Interpolates along that line. With the ancestor at (0, 100), the node at
                        // (50, 60) and the far edge at x 200, moved is 40 * 50 / 200 = 10 and the
                        // new y is 90. The product is taken in 64 bits so that large trees do not
                        // overflow, and the test above excludes a division by zero.
                        const qint64 moved = qint64(ay - p->Y) * (p->X - ax) / (ex - ax);
                        const int shift = p->Y;
                        p->Y = int(ay - moved);
                        // Both corners shift by the same amount as the node, which keeps the shape
                        // of the cluster.
                        p->Des1->Y += p->Y - shift;
                        p->Des2->Y += p->Y - shift;
                    }
                }
                continue;
            }
            stack.push_back(p->Des2);
            stack.push_back(p->Des1);
        }
    }
}

// Pre-order lets the position travel down a whole run of coinciding nodes, because each one copies
// from an ancestor that has already been corrected.
void TTreeCustomControl::CoincidencePass()
{
    for (TNode *p : PreOrder(Root)) {
        if (p == Root || p->IsOTU || (p->Anc && p->Anc->Compressed))
            continue;
        const TNode *a = p->Anc;
        if (FTreeStyle == tsCircle) {
            // Comparing with == works because CircleLayout copies the ancestor's radius for
            // branches without length. A compressed cluster drawn to scale keeps its own angle,
            // since its far edge was placed by it.
            if (p->Radius == a->Radius && (!p->Compressed || TopologyOnlyNow)) {
                p->Angle = a->Angle;
                p->X = a->X;
                p->Y = a->Y;
            }
        } else if (p->X == a->X) {
            p->Y = a->Y;
        }
    }
}

// Moves inner nodes sideways onto the curve that runs from the start of their arc to an outer
// leaf, keeping y as it is. Ancestors come first, so the x of the start node is final when a
// descendant reads it.
void TTreeCustomControl::CurvedCladogramXPass()
{
    const std::vector<TNode *> order = PreOrder(Root);
    const size_t count = size_t(GetNoOfNodes() + 1);
    // Uses the full post-order, so nodes inside compressed clusters have entries too.
    const TLeafEnds leaves = LeafEnds(PostOrder(Root), GetNoOfNodes());
    const std::vector<TNode *> &firstLeaf = leaves.First;
    const std::vector<TNode *> &lastLeaf = leaves.Last;
    // Where the arc of a node starts: climbing while the node lies on the
    // outer side of its ancestor, kept per node for both sides.
    std::vector<TNode *> climbUp(count, nullptr), climbDown(count, nullptr);
    for (TNode *p : order) {
        const size_t i = size_t(p->Index);
        const TNode *a = p->Anc;
        const bool up = a && (p->Y < a->Y || (p->Y == a->Y && a->Des1 == p));
        const bool down = a && (p->Y > a->Y || (p->Y == a->Y && a->Des2 == p));
        // As long as the line keeps turning to the same side, a node takes over its ancestor's
        // starting point. At the first turn the other way the climb ends, and the node is its own
        // entry.
        climbUp[i] = up ? (a == Root ? p->Anc : climbUp[size_t(a->Index)]) : p;
        climbDown[i] = down ? (a == Root ? p->Anc : climbDown[size_t(a->Index)]) : p;
    }
    for (TNode *p : order) {
        if (p == Root || IsTip(p) || (p->Anc && p->Anc->Compressed) || p->Hidden)
            continue;
        const TNode *a = p->Anc;
        const TNode *start = a;
        if (a->Des1 == p && p->Y < a->Y)
            start = climbUp[size_t(p->Index)];
        else if (a->Des2 == p && p->Y > a->Y)
            start = climbDown[size_t(p->Index)];
        const double sa = start->X;
        const double sb = start->Y;
        // The curve aims at the outermost leaf on the side where the node lies: the first leaf
        // above the start, the last one below it.
        const TNode *tip = p->Y < sb ? firstLeaf[size_t(p->Index)] : lastLeaf[size_t(p->Index)];
        const double c = tip->X;
        const double d = tip->Y;
        if (p->Depth == a->Depth) {
            p->X = a->X;
        } else {
            const double L = std::fabs(d - sb);
            const double y = p->Y;
            // L must be positive, as it is a divisor below. A node lying beyond the leaf is not on
            // the curve and keeps the x of TraditionalXPass.
            if (L > 0.0 && L >= std::fabs(y - sb)) {
                const double h = (c - sa) / (L * std::sqrt(3.0));
                const double l = d - sb;
                // Two elliptic arcs make up the curve, meeting at a third of the way. From (0, 0)
                // to a leaf at (300, 90), both formulas give x 100 at y 30. The first starts at x
                // 0 for y 0 and the second ends at x 300 for y 90. The max with 0 absorbs rounding
                // errors that would put a negative number under the root.
                if (2.0 * std::fabs(y - sb) < std::fabs(y - d)) {
                    const double m = 2.0 / 3.0 * d + 1.0 / 3.0 * sb - y;
                    p->X = Round(std::sqrt(std::max(0.0, 4.0 / 9.0 * l * l - m * m)) * h + sa);
                } else {
                    const double m = 4.0 / 3.0 * sb - 1.0 / 3.0 * d - y;
                    p->X = Round(c - std::sqrt(std::max(0.0, 16.0 / 9.0 * l * l - m * m)) * h);
                }
            }
        }
        // Rounding or equal depth may only now have brought the node onto its ancestor, so hiding
        // is decided again here.
        if (p->X == a->X)
            p->Hidden = true;
    }
}

// Width measures how much of the circle a clade claims, where one taxon is 1. The circle and
// radiation layouts divide their angles by it.
void TTreeCustomControl::LeafWidths(bool ALinearized)
{
    const double rootHeight = Root->Height;
    for (TNode *p : PostOrder(Root)) {
        if (p->Anc && p->Anc->Compressed)
            continue;
        if (p->IsOTU || (p->Compressed && TopologyOnlyNow)) {
            p->Width = 1.0;
        } else if (p->Compressed) {
            double w = 1.0;
            if (FPixelsPerOTU > 0) {
                // With 20 pixels per taxon and 5 per member, a cluster of Size 8 claims 5 * 8 / 20
                // + 1 = 3 taxa. Without linearization its share is scaled by the root's height
                // over its own. A cluster of almost no height skips that division and stays at 1.
                if (ALinearized)
                    w = double(FPixelsPerGroupMember) * p->Size / FPixelsPerOTU + 1.0;
                else if (p->Height >= 1e-11)
                    w = double(p->ClusterHeight) / FPixelsPerOTU * rootHeight / p->Height;
            }
            p->Width = std::max(w, 1.0);
        } else {
            p->Width = p->Des1->Width + p->Des2->Width;
        }
    }
}

// Sets the two far corners of a compressed cluster, each at its radius along the node's angle and
// half the cluster's height to either side. At angle 0 with radius 100, half height 10 and origin
// 0, they are (100, -10) and (100, 10). The sines are subtracted because y grows downwards on the
// screen.
void TTreeCustomControl::CompressedCorners(TNode *ANode, double ARadius1, double ARadius2,
                                           double AOriginX, double AOriginY)
{
    const double w = CompressedHalfHeight(ANode);
    const double across = ANode->Angle + Pi / 2;
    const double ca = std::cos(ANode->Angle);
    const double sa = std::sin(ANode->Angle);
    ANode->Des1->X = int(AOriginX) + Round(w * std::cos(across)) + Round(ca * ARadius1);
    ANode->Des1->Y = int(AOriginY) - Round(sa * ARadius1) - Round(w * std::sin(across));
    ANode->Des2->X = int(AOriginX) - Round(w * std::cos(across)) + Round(ca * ARadius2);
    ANode->Des2->Y = int(AOriginY) - Round(sa * ARadius2) + Round(w * std::sin(across));
    ANode->Des1->Angle = ANode->Des2->Angle = ANode->Angle;
}

// Negative branches count as 0, so they cannot shorten the path.
double TTreeCustomControl::CladeDepth(const TNode *ANode) const
{
    // The node's Height counts from the deepest taxon of the whole tree,
    // which a shallow clade does not reach.
    return LongestPathDown(ANode, [](const TNode *D) { return std::max(0.0, D->BranchLength); });
}

// Small clusters are held at three quarters of a row. With 20 pixels per taxon and 5 per member,
// Size 8 gives 20, while Size 2 gives 15 / 2 = 7.
int TTreeCustomControl::CompressedHalfHeight(const TNode *ANode) const
{
    return std::max(FPixelsPerGroupMember * ANode->Size, 3 * FPixelsPerOTU / 4) / 2;
}

// Fixes radii from the root outwards, then angles from the leaves inwards, and turns both into x
// and y at the end, relative to a centre at (0, 0).
void TTreeCustomControl::CircleLayout()
{
    // The outer radius is the Radius setting itself: one layout unit is one pixel.
    const double R4 = Radius;
    const double W = TopologyOnlyNow ? TopologyWidth : FTreeWidth;
    // Converts the scale of the flat tree to the part of the radius outside the centre margin.
    // With a margin of 10, a radius of 300 and a tree 500 wide at 500 per unit, one unit becomes
    // 270, so a length of 1 reaches from 30 to 300. CalcPosition sets XScale anew each time, so
    // the conversion must run once per layout.
    XScale = (1.0 - FCenterMargin / 100.0) * Radius * XScale / W;
    const bool linear = isLinearized || ForceLinearized;
    const std::vector<TNode *> order = PreOrder(Root);
    for (TNode *p : order) {
        if (p->Anc && p->Anc->Compressed)
            continue;
        if (p == Root) {
            p->Radius = FCenterMargin * R4 / 100.0;
        } else if (TopologyOnlyNow) {
            if (IsTip(p)) {
                p->Radius = R4;
            } else {
                p->Radius = R4 - p->Depth * XScale;
                if (p->Depth == p->Anc->Depth)
                    p->Hidden = true;
            }
        } else if (linear) {
            p->Radius = p->IsOTU ? R4 : R4 - p->Height * XScale;
            // A node may not lie inside its ancestor's circle. The radius is copied, not merely
            // limited, so that the equality test in CoincidencePass holds.
            if (p->Radius <= p->Anc->Radius) {
                p->Radius = p->Anc->Radius;
                if (!p->IsOTU && !p->Compressed)
                    p->Hidden = true;
            }
        } else if (p->BranchLength <= 1e-13) {
            // Branches without length, and negative ones, stay on the ancestor's circle, again
            // with exactly the same radius.
            p->Radius = p->Anc->Radius;
            if (!p->IsOTU && !p->Compressed)
                p->Hidden = true;
        } else {
            p->Radius = p->BranchLength * XScale + p->Anc->Radius;
        }
        if (p->Compressed && !p->IsOTU) {
            double farEdge = R4;
            if (!TopologyOnlyNow && !linear)
                farEdge = CladeDepth(p) * XScale + p->Radius;
            p->Des1->Radius = p->Des2->Radius = farEdge;
        }
    }
    LeafWidths(linear);
    // Below 19 rows the leaves share the full circle. From 19 on, the leaves span at most about
    // 5.93 radians between the centres of the first and last when all have width 1, leaving a
    // visible gap of about 0.35. Every row has a width of at least 1, so the divisor cannot reach
    // 0 there.
    const double step =
        GetTreeHeightLevels() < 19 ? 2 * Pi / Root->Width : 5.93411945678072 / (Root->Width - 1);
    // StartAngle works like the hours of a clock: 0 points up, 3 to the right, and each unit is 30
    // degrees clockwise.
    const double a0 = (0.5 - StartAngle / 6.0) * Pi;
    double c = a0;
    bool first = true;
    const size_t count = size_t(GetNoOfNodes() + 1);
    // The first node beyond the node's radius (or leaf) along each side.
    std::vector<TNode *> beyond1(count, nullptr), beyond2(count, nullptr);
    for (TNode *p : ShownPostOrder(Root)) {
        if (p->Anc && p->Anc->Compressed)
            continue;
        if (IsTip(p)) {
            // The first leaf is centred on the start angle, so only half of its width is used up.
            // With a step of 0.2 and widths of 1, the second leaf then lies 0.2 further on. All
            // others are centred in a slice of their own.
            if (first) {
                p->Angle = a0;
                c -= step * p->Width * 0.5;
                first = false;
            } else {
                p->Angle = c - step * p->Width * 0.5;
                c -= step * p->Width;
            }
            continue;
        }
        // A descendant on the same circle as p is passed over for the node its own chain ends at,
        // so p is centred between the outermost branches that really leave the circle.
        auto firstBeyond = [&](TNode *d, std::vector<TNode *> &ends) {
            if (IsTip(d) || d->Radius > p->Radius)
                return d;
            return ends[size_t(d->Index)];
        };
        TNode *a = firstBeyond(p->Des1, beyond1);
        TNode *b = firstBeyond(p->Des2, beyond2);
        beyond1[size_t(p->Index)] = a;
        beyond2[size_t(p->Index)] = b;
        p->Angle = (a->Angle + b->Angle) * 0.5;
    }
    for (TNode *p : order) {
        // Hidden nodes get no position of their own here. CoincidencePass gives them their
        // ancestor's where the radii agree.
        if ((p->Anc && p->Anc->Compressed) || p->Hidden)
            continue;
        p->X = Round(std::cos(p->Angle) * p->Radius);
        p->Y = -Round(std::sin(p->Angle) * p->Radius);
        if (p->Compressed && !p->IsOTU)
            CompressedCorners(p, p->Des1->Radius, p->Des2->Radius, 0.0, 0.0);
    }
}

// Spreads the tree in all directions from the root. Here Radius is no distance from the centre but
// the reach of a clade, its own branch included, in units of branch length.
void TTreeCustomControl::RadiationLayout()
{
    const std::vector<TNode *> order = PreOrder(Root);
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        TNode *p = *it;
        if (p->Anc && p->Anc->Compressed)
            continue;
        const double own = p->BranchLength > 0.0 && p != Root ? p->BranchLength : 0.0;
        if (p->IsOTU) {
            // The name takes up room as well, so its pixels are converted to branch length: 60
            // pixels at a scale of 300 add 0.2, and with a branch of 0.1 the reach is 0.3.
            p->Radius = p->NameWidth / XScale + own;
        } else if (p->Compressed) {
            p->Radius = CladeDepth(p) + own;
            if (p->ClusterHeight < FPixelsPerOTU)
                p->Radius += p->NameWidth / XScale;
        } else {
            // An inner node takes the mean reach of its two descendants, so a single long branch
            // does not dominate the clade.
            p->Radius = (p->Des1->Radius + p->Des2->Radius) * 0.5 + own;
        }
    }
    LeafWidths(isLinearized || ForceLinearized);
    // Divides an angle between two clades in proportion to width over reach, because a clade that
    // reaches far needs less angle for the same number of leaves. Widths 3 and 1 with equal reach
    // get 3/4 and 1/4, and with reaches 2 and 1 they get 0.6 and 0.4. In a topology, or where a
    // reach is not positive, the widths alone decide.
    auto split = [this](const TNode *d1, const TNode *d2, double AWhole, double &s1, double &s2) {
        const double a = d1->Width;
        const double b = d2->Width;
        const double f = d1->Radius;
        const double e = d2->Radius;
        if (a + b < 1e-11) {
            if (f <= 0.0 || e <= 0.0) {
                s1 = s2 = AWhole * 0.5;
            } else {
                s1 = (AWhole / f) / (1.0 / e + 1.0 / f);
                s2 = (AWhole / e) / (1.0 / e + 1.0 / f);
            }
        } else if (TopologyOnlyNow || f <= 0.0 || e <= 0.0) {
            s1 = AWhole * a / (a + b);
            s2 = AWhole * b / (a + b);
        } else {
            s1 = (AWhole * a / f) / (b / e + a / f);
            s2 = (AWhole * b / e) / (b / e + a / f);
        }
    };
    Root->X = Root->Y = 0;
    TNode *d1 = Root->Des1;
    TNode *d2 = Root->Des2;
    // Sector is half the opening of a clade, so Pi here stands for the full circle.
    split(d1, d2, Pi, d1->Sector, d2->Sector);
    // A tree with a visible root opens to one side only. An even split gives each side 90 degrees,
    // reduced to 30, so the two clades point to 30 and -30 degrees and meet at the axis.
    if (isRooted && ShowRoot) {
        d1->Sector /= 3.0;
        d2->Sector /= 3.0;
        d1->Angle = d1->Sector;
        d2->Angle = -d2->Sector;
    } else {
        // Without a visible root, the two clades start in opposite directions along one line.
        d1->Angle = (0.5 - StartAngle / 6.0) * Pi;
        d2->Angle = (1.5 - StartAngle / 6.0) * Pi;
    }
    for (TNode *d : {d1, d2}) {
        double dist = d->BranchLength * XScale;
        if (d->Compressed && !d->IsOTU)
            dist = (d->BranchLength + CladeDepth(d)) * XScale;
        d->X = Round(std::cos(d->Angle) * dist);
        d->Y = -Round(std::sin(d->Angle) * dist);
    }
    for (TNode *top : {d1, d2}) {
        if (IsTip(top))
            continue;
        std::vector<TNode *> stack{top};
        while (!stack.empty()) {
            TNode *p = stack.back();
            stack.pop_back();
            const double a = p->BranchLength;
            const double c = p->Radius;
            const double d = p->Sector;
            double B = d;
            if (a > 0.0) {
                // The sector is as seen from the ancestor, but the descendants start at p, further
                // out, where the same edge appears under a wider angle. The cosine rule gives the
                // distance from p to the end of that edge. With a branch of 1, a reach of 2 and a
                // sector of 60 degrees, base is 3 and B becomes 90 degrees.
                const double base = a * a + c * c - 2 * a * c * std::cos(d);
                if (base > 0.0) {
                    // The clamp keeps rounding from pushing the argument beyond 1, where asin
                    // returns no number.
                    B = std::asin(std::clamp(std::sin(d) * c / std::sqrt(base), -1.0, 1.0));
                    // asin gives at most 90 degrees. As the angle cannot shrink when seen from
                    // closer, a result below the old sector means that the obtuse angle is the
                    // right one.
                    if (d > B)
                        B = Pi - B;
                }
            }
            split(p->Des1, p->Des2, B, p->Des1->Sector, p->Des2->Sector);
            // The two descendants fill the opening from B to -B without a gap. With B at 60
            // degrees and sectors of 40 and 20, they point 20 degrees to one side and 40 to the
            // other.
            p->Des1->Angle = p->Angle + B - p->Des1->Sector;
            p->Des2->Angle = p->Angle - B + p->Des2->Sector;
            for (TNode *q : {p->Des1, p->Des2}) {
                const double dist = q->BranchLength > 0.0 ? q->BranchLength * XScale : 0.0;
                q->X = p->X + Round(std::cos(q->Angle) * dist);
                q->Y = p->Y - Round(std::sin(q->Angle) * dist);
                if (!IsTip(q))
                    stack.push_back(q);
            }
        }
    }
    // Corners come last because they need the cluster's final position and angle. Clusters hidden
    // inside others are left out.
    for (int i = FNoOfOTUs + 1; i <= GetNoOfNodes(); ++i) {
        TNode *p = Node[i];
        if (p->Compressed && !p->Hidden) {
            const double farEdge = CladeDepth(p) * XScale;
            CompressedCorners(p, farEdge, farEdge, p->X, p->Y);
        }
    }
}

// Finds for each region the column and the vertical extent of its bracket. Levels and right edges
// are carried from the taxa to the root, so an outer bracket lies beyond those nested in it.
void TTreeCustomControl::BracketColumns()
{
    if (AttribList.Count() <= 1 && GroupAttrib.Count() == 0)
        return;
    const int count = GetNoOfNodes();
    for (int i = 1; i <= count; ++i) {
        TNode *p = Node[i];
        p->BracketLevel = (p->AttrIndex != 0 || p->GroupAttrIndex != -1) && !p->Compressed ? 1 : 0;
        p->BracketX = p->BracketTop = p->BracketBottom = 0;
    }
    const std::vector<TNode *> post = PostOrder(Root);
    auto startsRegion = [](const TNode *p) { return p->Anc && p->AttrIndex != p->Anc->AttrIndex; };
    // Hands a node's level and right edge to its ancestor. Inside a region they pass unchanged. At
    // the top of a region the edge grows by the column's width, and the level rises by one if that
    // column has a width. Values are only ever raised, so repeating the call later is harmless.
    auto carryUp = [&](TNode *p) {
        TNode *a = p->Anc;
        TNodeAttrib *A = const_cast<TNodeAttrib *>(GetNodeAttrib(p));
        if (!startsRegion(p)) {
            a->BracketLevel = std::max(a->BracketLevel, p->BracketLevel);
            a->BracketX = std::max(a->BracketX, p->BracketX);
            return;
        }
        if (!p->Compressed) {
            if (A->ColumnWidth > 0) {
                p->BracketLevel = std::max(p->BracketLevel, 1);
                a->BracketLevel = std::max(a->BracketLevel, p->BracketLevel + 1);
            } else {
                a->BracketLevel = std::max(a->BracketLevel, p->BracketLevel);
            }
        } else {
            a->BracketLevel = std::max(a->BracketLevel, 1);
        }
        a->BracketX = std::max(a->BracketX, p->BracketX + A->ColumnWidth);
    };
    for (TNode *p : post) {
        if (p == Root || (p->Anc && p->Anc->Compressed))
            continue;
        const TNodeAttrib *A = GetNodeAttrib(p);
        if (p->Compressed) {
            p->BracketX = p->IsOTU || TopologyOnlyNow ? p->X : p->Des1->X;
        } else if (p->IsOTU) {
            const int h = A->Font.AbsHeight();
            // The right edge of a taxon includes what is drawn beside it. With x 200, a line of 1,
            // font height 12 and a name of 80 it is 293, and a marker adds 5 * 12 to make 353.
            int x = p->X + GetLineWidth(p) + h;
            if (A->ShowTaxonName)
                x += p->NameWidth;
            else if (A->ShowSpeciesName)
                x += p->SpeciesNameWidth;
            if (GetTaxonMarkerToShow(p).Shape != msNone)
                x += 5 * h;
            if (ShowCharState())
                x += FMeasure.Width(CharStateFont, p->CharState) + CharStateFont.AbsHeight();
            p->BracketX = x;
        }
        carryUp(p);
    }
    const TLeafEnds leaves = LeafEnds(post, count);
    for (TNode *p : post) {
        const size_t i = size_t(p->Index);
        if (!startsRegion(p) || (p->Anc && p->Anc->Compressed))
            continue;
        // The bracket extends past the outer leaves by half the text height, but never by more
        // than half a row, so neighbouring brackets do not run into each other.
        auto halfHeight = [this](const TNode *leaf, const TNodeAttrib *A) {
            const TTreeFont &font = leaf->Compressed ? A->CaptionFont : A->Font;
            return std::min(FPixelsPerOTU / 2, font.AbsHeight() / 2);
        };
        const TNode *top = leaves.First[i];
        const TNode *bottom = leaves.Last[i];
        // A cluster drawn to scale ends at its corner, not at the height of its node.
        const int topY = top->Compressed && !top->IsOTU && !TopologyOnlyNow ? top->Des1->Y : top->Y;
        const int bottomY =
            bottom->Compressed && !bottom->IsOTU && !TopologyOnlyNow ? bottom->Des2->Y : bottom->Y;
        p->BracketTop = topY - halfHeight(top, GetNodeAttrib(top));
        p->BracketBottom = bottomY + halfHeight(bottom, GetNodeAttrib(bottom));
    }
    // Without alignment each bracket stays right beside its own taxa.
    if (!AlignCaption)
        return;
    if (UseGroupAttrib && GroupAttrib.Count() > 0) {
        // All nodes drawn with group attributes share the deepest level among them, so the group
        // captions end up in one column.
        int deepest = 0;
        for (int i = 1; i <= count; ++i)
            if (Node[i]->AttrIndex < 0)
                deepest = std::max(deepest, Node[i]->BracketLevel);
        for (int i = 1; i <= count; ++i)
            if (Node[i]->AttrIndex < 0)
                Node[i]->BracketLevel = deepest;
        // Raising the group levels may have brought them level with an enclosing region, so the
        // ancestors are moved outwards again, from the bottom up.
        for (TNode *p : post) {
            if (p == Root || !startsRegion(p))
                continue;
            const TNodeAttrib *A = GetNodeAttrib(p);
            if (A->CaptionVisible() || A->ShowBracket)
                p->Anc->BracketLevel = std::max(p->Anc->BracketLevel, p->BracketLevel + 1);
        }
    }
    int maxLevel = 0;
    for (int i = 1; i <= count; ++i)
        maxLevel = std::max(maxLevel, Node[i]->BracketLevel);
    // Columns are settled from the inside out, because an outer one can only be placed once the
    // inner ones have moved.
    for (int j = 1; j <= maxLevel; ++j) {
        int column = 0;
        bool any = false;
        for (TNode *p : post)
            if (p != Root && p->BracketLevel == j && startsRegion(p) &&
                GetNodeAttrib(p)->CaptionVisible()) {
                // Regions at 300 and 340 with caption heights 10 and 12 give a column at 352. They
                // move to 342 and 340, so position plus caption height is the same for both.
                column = std::max(column, p->BracketX + GetNodeAttrib(p)->CaptionFont.AbsHeight());
                any = true;
            }
        if (!any)
            continue;
        for (TNode *p : post) {
            if (p == Root)
                continue;
            if (p->BracketLevel == j && startsRegion(p) && GetNodeAttrib(p)->CaptionVisible())
                p->BracketX = column - GetNodeAttrib(p)->CaptionFont.AbsHeight();
            // Carries the moved edges on to the ancestors before the next level is measured.
            if (p->BracketLevel >= j)
                carryUp(p);
        }
    }
}

// Layout positions do not contain the margins, so they are added here. An unknown index yields (0,
// 0).
QPoint TTreeCustomControl::GetOTUNamePosition(int i) const
{
    const TNode *node = NodeAt(i);
    if (!node || !Root)
        return QPoint(0, 0);
    // The name of a compressed cluster stands beyond its far edge, whose x is kept in the first
    // descendant.
    const TNode *p = node->Compressed && !node->IsOTU ? node->Des1 : node;
    const TNodeAttrib *A = GetNodeAttrib(node);
    int x =
        FMeasure.Width(A->Font, QStringLiteral(" ")) + GetLineWidth(node) / 2 + LeftMargin + p->X;
    // Five text heights is the same room for the marker that BracketColumns allows for.
    if (GetTaxonMarkerToShow(node).Shape != msNone)
        x += A->Font.AbsHeight() * 5;
    if (ShowCharState())
        x += FMeasure.Width(CharStateFont, node->CharState) + CharStateFont.AbsHeight() / 2;
    int y = node->Y + TopMargin;
    // Takes the middle of the far edge: corners at 40 and 60 with a top margin of 10 give 60.
    if (node->Compressed && !node->IsOTU)
        y = (2 * TopMargin + node->Des1->Y + node->Des2->Y) / 2;
    // Moves up by half the font height, so that the text is centred on the branch.
    y -= std::abs(OTU_Font.AbsHeight() / 2);
    return QPoint(x, y);
}
