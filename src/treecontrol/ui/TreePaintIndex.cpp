#include "treecontrol/ui/TreePaintIndex.h"

#include "treecontrol/TreeCustomControl.h"
#include "treecontrol/ui/TreeGeometry.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <numbers>

namespace {

// Far enough to count as no bound, small enough to add a margin to.
constexpr int Unbounded = INT_MAX / 4;
// How far up a cladogram's curve is followed before its box is left unbounded.
constexpr int CurveWalkLimit = 64;

// A box grown from points, then widened by a margin.
struct TGrowingBox
{
    int Left = Unbounded, Top = Unbounded, Right = -Unbounded, Bottom = -Unbounded;
    void Add(QPoint P)
    {
        Left = std::min(Left, P.x());
        Right = std::max(Right, P.x());
        Top = std::min(Top, P.y());
        Bottom = std::max(Bottom, P.y());
    }
    void AddRows(int ATop, int ABottom)
    {
        Top = std::min(Top, ATop);
        Bottom = std::max(Bottom, ABottom);
    }
    TTreePaintIndex::TBox Widened(int AMarginX, int AMarginY, bool ARowsOnly) const
    {
        if (ARowsOnly)
            return {-Unbounded, Top - AMarginY, Unbounded, Bottom + AMarginY};
        return {Left - AMarginX, Top - AMarginY, Right + AMarginX, Bottom + AMarginY};
    }
};

int LargestFont(const TTreeCustomControl &T)
{
    int h = 0;
    for (const TTreeFont *f : {&T.OTU_Font, &T.CaptionFont, &T.BoldNameFont, &T.StatsFont,
                               &T.BLensFont, &T.TimesFont, &T.ScaleFont, &T.CharStateFont})
        h = std::max(h, FontPixels(*f));
    for (const TNodeAttribList *list : {&T.AttribList, &T.GroupAttrib})
        for (int i = 0; i < list->Count(); ++i)
            h = std::max(
                {h, FontPixels(list->Items(i)->Font), FontPixels(list->Items(i)->CaptionFont)});
    return h;
}

int WidestLine(const TTreeCustomControl &T)
{
    int w = std::max(1, int(T.BranchPen.Width));
    for (const TNodeAttribList *list : {&T.AttribList, &T.GroupAttrib})
        for (int i = 0; i < list->Count(); ++i)
            w = std::max(
                {w, int(list->Items(i)->LineWidth()), int(list->Items(i)->BracketLineWidth())});
    return w;
}

// The extreme tip a cladogram's curve runs to, down one side.
const TNode *CurveEnd(const TNode *p, bool ASecond)
{
    while (!IsTip(p))
        p = ASecond ? p->Des2 : p->Des1;
    return p;
}

// Where a cladogram's curve starts (the walk of the curved-branch shape),
// or null when the walk is too long to follow here.
const TNode *CurveStart(const TNode *ANode)
{
    const bool second = ANode->Anc->Des2 == ANode;
    const bool turns = second ? ANode->Anc->Y >= ANode->Y : ANode->Anc->Y <= ANode->Y;
    if (turns)
        return ANode->Anc;
    const TNode *p = ANode;
    int steps = 0;
    while (p->Anc && (second ? p->Y >= p->Anc->Y : p->Y <= p->Anc->Y)) {
        if (++steps > CurveWalkLimit)
            return nullptr;
        const bool sideChanges = second ? p->Anc->Des1 == p : p->Anc->Des2 == p;
        p = p->Anc;
        if (sideChanges || !p->Anc)
            break;
    }
    return p;
}

// Adds the box of a circle-style arc at ARadius from angle A0 to A1, swept
// the way the arc is drawn.
void AddArc(TGrowingBox &B, QPoint ACentre, double ARadius, double A0, double A1)
{
    auto at = [&](double th) {
        return QPoint(ACentre.x() + int(std::lround(ARadius * std::cos(th))),
                      ACentre.y() - int(std::lround(ARadius * std::sin(th))));
    };
    B.Add(at(A0));
    B.Add(at(A1));
    const double lo = std::min(A0, A1), hi = std::max(A0, A1);
    const double quarter = std::numbers::pi / 2;
    for (double th = std::ceil(lo / quarter) * quarter; th <= hi; th += quarter)
        B.Add(at(th));
}

} // namespace

TTreePaintIndex::TTreePaintIndex(const TTreeCustomControl &T, const TTreeDrawState &AState)
    : FStamp(T.LayoutStamp()), FCanvas(AState.Canvas)
{
    const int n = T.GetNoOfNodes();
    if (!T.Root || n <= 0)
        return;
    FOwn.assign(size_t(n) + 1, TBox{-Unbounded, -Unbounded, Unbounded, Unbounded});
    FClade = FOwn;
    const bool traditional = T.TreeStyle() == tsTraditional;
    const bool circle = T.TreeStyle() == tsCircle;
    const bool curvedCladogram = traditional && T.BranchStyle() == bsCurved && T.TopologyOnlyNow;
    const int font = LargestFont(T);
    const int line = WidestLine(T);
    // Labels, marks and their offsets reach this far from the points they
    // are placed by: a few font heights and line widths beyond the margin
    // the window's culling always kept.
    const int margin =
        200 + 8 * font + 6 * line + std::abs(T.StatsMargin.x()) + std::abs(T.StatsMargin.y());
    const QPoint centre = CircleCentre(T, AState);
    for (const TNode *p : PostOrder(T.Root)) {
        const int i = p->Index;
        TBox clade = FOwn[size_t(i)];
        if (p != T.Root) {
            // The root's stub, connector and arcs are drawn on every paint.
            TGrowingBox B;
            B.Add(T.CanvasPoint(p));
            B.Add(T.CanvasPoint(p->Anc));
            if (!p->IsOTU) {
                B.Add(T.CanvasPoint(FirstShownBelow(p, true)));
                B.Add(T.CanvasPoint(FirstShownBelow(p, false)));
                B.Add(T.CanvasPoint(p->Des1));
                B.Add(T.CanvasPoint(p->Des2));
            }
            int marginX = margin, marginY = margin;
            bool unbounded = false;
            if (traditional) {
                if (p->AttrIndex != p->Anc->AttrIndex) {
                    const TNodeAttrib *A = T.GetNodeAttrib(p);
                    const int image =
                        A->HasImage() ? std::max(A->Image.height(), A->Image.width()) : 0;
                    B.AddRows(p->BracketTop + T.TopMargin - image,
                              p->BracketBottom + T.TopMargin + image);
                }
                if (curvedCladogram) {
                    const TNode *s = CurveStart(p);
                    unbounded = !s;
                    if (s)
                        B.Add(T.CanvasPoint(s));
                    B.Add(T.CanvasPoint(CurveEnd(p, p->Anc->Des2 == p)));
                }
            } else {
                if (circle) {
                    B.Add(CircleBranchStart(T, AState, p));
                    if (!p->IsOTU)
                        for (const bool first : {true, false})
                            AddArc(B, centre, p->Radius, p->Angle,
                                   FirstShownBelow(p, first)->Angle);
                }
                if (IsTip(p)) {
                    // A name runs away from its point in any direction.
                    const int name = std::max(p->NameWidth, p->SpeciesNameWidth) +
                                     int(p->MappedName.size()) * font + 12 * font + 4 * line;
                    marginX += name;
                    marginY += name;
                }
            }
            if (!unbounded)
                FOwn[size_t(i)] = B.Widened(marginX, marginY, traditional);
            clade = FOwn[size_t(i)];
        }
        if (!p->IsOTU) {
            for (const TNode *d : {p->Des1, p->Des2}) {
                const TBox &c = FClade[size_t(d->Index)];
                clade = {std::min(clade.Left, c.Left), std::min(clade.Top, c.Top),
                         std::max(clade.Right, c.Right), std::max(clade.Bottom, c.Bottom)};
            }
        }
        FClade[size_t(i)] = clade;
    }
}

bool TTreePaintIndex::Fits(const TTreeCustomControl &ATree, const TTreeDrawState &AState) const
{
    return FStamp == ATree.LayoutStamp() && FCanvas == AState.Canvas &&
           FOwn.size() == size_t(std::max(0, ATree.GetNoOfNodes())) + 1;
}

std::vector<const TNode *> TTreePaintIndex::NodesIn(const TTreeCustomControl &ATree,
                                                    const QRect &ARect) const
{
    std::vector<const TNode *> nodes;
    if (!ATree.Root || FClade.empty())
        return nodes;
    // A node is taken when it comes back to the top of the stack after its clade.
    std::vector<std::pair<const TNode *, bool>> stack{{ATree.Root, false}};
    while (!stack.empty()) {
        const auto [p, done] = stack.back();
        stack.pop_back();
        if (done) {
            if (FOwn[size_t(p->Index)].Meets(ARect))
                nodes.push_back(p);
            continue;
        }
        if (!FClade[size_t(p->Index)].Meets(ARect))
            continue;
        stack.emplace_back(p, true);
        if (!p->IsOTU) {
            stack.emplace_back(p->Des2, false);
            stack.emplace_back(p->Des1, false);
        }
    }
    return nodes;
}
