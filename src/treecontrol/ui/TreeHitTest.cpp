/*
 * Finds the node, branch or taxon name under a canvas point and moves the focus by mouse or key.
 * The hit tests return a 1-based node index, or 0 for no hit, and use the same branch shapes as
 * TreeGeometry, so they need a tree whose layout is current. The Focus functions feed a hit into
 * the tree's focus fields and call OnChange, while MoveFocusByKey steps from the present focus to
 * a neighbour. The Drawn functions go the other way, from an index to a point on the drawn tree.
 */
#include "treecontrol/ui/TreeHitTest.h"

#include "treecontrol/TreeCustomControl.h"

#include <cmath>

namespace {

// True when the branch has no drawn length, so that the node lies on its ancestor or on the
// ancestor's line. What counts as length depends on the style: the radius in a circle, x and y
// together in radiation, x alone elsewhere.
bool AtAncestor(const TTreeCustomControl &T, const TNode *p)
{
    if (!p->Anc)
        return false;
    if (T.TreeStyle() == tsCircle)
        return p->Anc->Radius == p->Radius;
    // A radiating branch of no length leaves the node on its ancestor.
    if (T.TreeStyle() == tsRadiation)
        return p->Anc->X == p->X && p->Anc->Y == p->Y;
    return p->Anc->X == p->X;
}

// Within t of the segment in both directions at the nearest point.
bool NearSegment(QPoint A, QPoint B, QPoint P, int t)
{
    const double dx = B.x() - A.x(), dy = B.y() - A.y();
    const double len2 = dx * dx + dy * dy;
    // A segment of no length keeps u at 0 and becomes a test around A. Otherwise u is clamped so
    // that points past an end are measured from that end: for (0, 0) to (100, 0), the point (103,
    // 4) is compared with (100, 0) and hits at t = 5.
    double u = len2 > 0 ? ((P.x() - A.x()) * dx + (P.y() - A.y()) * dy) / len2 : 0.0;
    u = std::clamp(u, 0.0, 1.0);
    const double fx = A.x() + u * dx, fy = A.y() + u * dy;
    return std::fabs(P.x() - fx) <= t && std::fabs(P.y() - fy) <= t;
}

bool NearPolyline(const std::vector<QPoint> &ALine, QPoint P, int t)
{
    for (size_t i = 1; i < ALine.size(); ++i)
        if (NearSegment(ALine[i - 1], ALine[i], P, t))
            return true;
    return false;
}

bool OnBranch(const TTreeCustomControl &T, const TTreeDrawState &S, const TNode *p, QPoint c, int t)
{
    if (T.TreeStyle() == tsTraditional && T.BranchStyle() == bsRectangular) {
        const QPoint n = T.CanvasPoint(p), a = T.CanvasPoint(p->Anc);
        const int cx = (a.x() + n.x()) / 2;
        // Only the horizontal part of a rectangular branch can be hit. Its half width is at least
        // t, so a branch from x 100 to 104 still reacts from 97 to 107.
        const int hw = std::max((n.x() - a.x()) / 2, t);
        return std::abs(c.x() - cx) <= hw && std::abs(c.y() - n.y()) <= t;
    }
    if (T.TreeStyle() == tsTraditional && T.BranchStyle() == bsCurved)
        return NearPolyline(CurvedBranchPoints(T, p), c, t);
    QPoint from, to;
    StraightBranchEnds(T, S, p, from, to);
    return NearSegment(from, to, c, t);
}

} // namespace

int NodeAtPoint(const TTreeCustomControl &ATree, const TTreeDrawState &, QPoint ACanvasPoint)
{
    if (!ATree.TreeReady() || !ATree.Root)
        return 0;
    // The distance must stay below r: a pen of width 2 gives 8, so a point exactly 8 pixels away
    // misses.
    const double r = ATree.BranchPen.Width / 2 + 7;
    // Starts after the taxa, so only internal nodes are found. The first index in reach wins, not
    // the nearest node.
    for (int i = ATree.NoOfOTUs() + 1; i <= ATree.GetNoOfNodes(); ++i) {
        const TNode *p = ATree.Node[i];
        // A node lying on its ancestor is passed over, which leaves the hit to the ancestor. The
        // root has no branch and is tested regardless.
        if (p->Hidden || (p != ATree.Root && AtAncestor(ATree, p)))
            continue;
        const QPoint n = ATree.CanvasPoint(p);
        const double dy = ACanvasPoint.y() - n.y();
        if (std::fabs(dy) >= 262144)
            continue;
        if (std::hypot(double(ACanvasPoint.x() - n.x()), dy) < r)
            return i;
    }
    return 0;
}

int BranchAtPoint(const TTreeCustomControl &ATree, const TTreeDrawState &AState,
                  QPoint ACanvasPoint)
{
    if (!ATree.TreeReady() || !ATree.Root)
        return 0;
    const int t = ATree.BranchPen.Width / 2 + 5;
    for (int i = 1; i <= ATree.GetNoOfNodes(); ++i) {
        const TNode *p = ATree.Node[i];
        // The root has no branch to hit, and clusters directly below a compressed node are not
        // drawn as branches.
        if (p == ATree.Root || p->Hidden || (p->Anc && p->Anc->Compressed))
            continue;
        // Internal branches without length are passed over, but taxa stay reachable even then. As
        // taxa have the lower indices, they also win where branches overlap.
        if (!p->IsOTU && AtAncestor(ATree, p) && ATree.TreeStyle() != tsRadiation)
            continue;
        if (OnBranch(ATree, AState, p, ACanvasPoint, t))
            return i;
    }
    return 0;
}

int NameAtPoint(const TTreeCustomControl &ATree, QPoint c)
{
    if (!ATree.TreeReady() || !ATree.ShowOTUName() || ATree.TreeStyle() != tsTraditional)
        return 0;
    TTextMeasure measure;
    const int half = FontPixels(ATree.CharStateFont) / 2;
    for (const TNode *p : PreOrder(ATree.Root)) {
        if (!p->IsOTU || p->Hidden)
            continue;
        const TNodeAttrib *A = ATree.GetNodeAttrib(p);
        if (!A->ShowTaxonName)
            continue;
        int left = ATree.LeftMargin + p->X;
        // With a left margin of 10, X 90, NameWidth 50, half 6 and line width 1, the name reacts
        // from x 100 to 158. Marker and character state then widen this range on both sides.
        int right = left + p->NameWidth + half + 2 * ATree.GetLineWidth(p);
        if (ATree.GetTaxonMarkerToShow(p).Shape != msNone) {
            left -= 5 * FontPixels(A->Font);
            right += 5 * FontPixels(A->Font);
        }
        if (ATree.ShowCharState()) {
            const int w = measure.Width(ATree.CharStateFont, p->CharState);
            left += half - w;
            right += w + half;
        }
        // The name is drawn centred on the node in its own font.
        const int vertical = std::max(half, FontPixels(A->Font) / 2);
        const int y = ATree.TopMargin + p->Y;
        if (c.x() >= left && c.x() <= right && c.y() >= y - vertical && c.y() <= y + vertical)
            return p->Index;
    }
    return 0;
}

namespace {

// Focuses what a hit test found, the node or the branch above it.
bool FocusOnHit(TTreeCustomControl &ATree, int AHit, bool TTreeCustomControl::*AFlag,
                QPoint ACanvasPoint, bool &AChanged)
{
    // No hit leaves the present focus alone, and a hit on what is already focused returns true
    // without calling OnChange. AChanged tells this case apart from a new focus.
    AChanged = false;
    if (AHit == 0)
        return false;
    if (AHit == ATree.FocusedIndex && ATree.*AFlag)
        return true;
    // Must come before the new index and flag are set, or it would wipe them out.
    ATree.ClearFocus();
    ATree.FocusedIndex = AHit;
    ATree.*AFlag = true;
    // Stored without the margins: a click at (130, 60) with margins of 10 is kept as (120, 50).
    ATree.FocusPoint = ACanvasPoint - QPoint(ATree.LeftMargin, ATree.TopMargin);
    AChanged = true;
    if (ATree.OnChange)
        ATree.OnChange();
    return true;
}

} // namespace

bool FocusOnNodeAt(TTreeCustomControl &ATree, const TTreeDrawState &AState, QPoint ACanvasPoint,
                   bool &AChanged)
{
    return FocusOnHit(ATree, NodeAtPoint(ATree, AState, ACanvasPoint),
                      &TTreeCustomControl::NodeFocused, ACanvasPoint, AChanged);
}

bool FocusOnBranchAt(TTreeCustomControl &ATree, const TTreeDrawState &AState, QPoint ACanvasPoint,
                     bool &AChanged)
{
    return FocusOnHit(ATree, BranchAtPoint(ATree, AState, ACanvasPoint),
                      &TTreeCustomControl::BranchFocused, ACanvasPoint, AChanged);
}

// Unlike the node and branch versions, a miss also clears the focus, sets NameFocusedIndex to 0
// and calls OnChange.
bool FocusOnNameAt(TTreeCustomControl &ATree, QPoint ACanvasPoint)
{
    const int hit = NameAtPoint(ATree, ACanvasPoint);
    ATree.ClearFocus();
    ATree.NameFocusedIndex = hit;
    if (ATree.OnChange)
        ATree.OnChange();
    return hit > 0;
}

// Focus alternates between nodes and branches: Left goes towards the root, Right from a branch to
// its node, Up and Down from a node to a branch below it. True means there was a valid focus to
// work from, even if the key changed nothing, as with Left on the root.
bool MoveFocusByKey(TTreeCustomControl &T, TFocusKey AKey)
{
    if (!T.NodeFocused && !T.BranchFocused)
        return false;
    const TNode *p = T.Node.InRange(T.FocusedIndex) ? T.Node[T.FocusedIndex] : nullptr;
    if (!p)
        return false;
    auto visibleBelow = [](const TNode *d, bool AFirst) {
        while (d->Hidden && !d->IsOTU)
            d = AFirst ? d->Des1 : d->Des2;
        return d;
    };
    switch (AKey) {
    case fkHome:
        T.FocusOnRoot();
        break;
    case fkLeft:
        if (T.NodeFocused) {
            if (p != T.Root)
                T.FocusOnBranch(p->Index);
        } else {
            const TNode *a = p->Anc;
            // Hidden ancestors cannot show a focus, so the walk goes on to the first shown one, or
            // to the root.
            while (a && a != T.Root && a->Hidden)
                a = a->Anc;
            if (a)
                T.FocusOnNode(a->Index);
        }
        break;
    case fkRight:
        if (T.BranchFocused)
            T.FocusOnNode(p->Index);
        break;
    case fkUp:
    case fkDown:
        if (T.BranchFocused)
            T.FocusOnNode(p->Index);
        else if (!p->IsOTU && !p->Compressed)
            T.FocusOnBranch(visibleBelow(AKey == fkUp ? p->Des1 : p->Des2, AKey == fkUp)->Index);
        break;
    }
    return true;
}

QPoint DrawnNodePoint(const TTreeCustomControl &ATree, int AIndex)
{
    return ATree.CanvasPoint(ATree.Node[AIndex]);
}

// The node must have an ancestor, since the point is taken from the branch between the two.
QPoint DrawnBranchPoint(const TTreeCustomControl &ATree, const TTreeDrawState &AState, int AIndex)
{
    const TNode *p = ATree.Node[AIndex];
    if (ATree.TreeStyle() == tsTraditional && ATree.BranchStyle() == bsRectangular) {
        const QPoint n = ATree.CanvasPoint(p), a = ATree.CanvasPoint(p->Anc);
        return QPoint((a.x() + n.x()) / 2, n.y());
    }
    if (ATree.TreeStyle() == tsTraditional && ATree.BranchStyle() == bsCurved) {
        const std::vector<QPoint> line = CurvedBranchPoints(ATree, p);
        // A point of the curve away from the ancestor's end.
        return line[line.size() * 3 / 4];
    }
    QPoint from, to;
    StraightBranchEnds(ATree, AState, p, from, to);
    // Three quarters of the way to the node: from (0, 0) to (100, 40) this gives (75, 30).
    return (from * 1 + to * 3) / 4;
}
