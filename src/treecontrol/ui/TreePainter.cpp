/*
 * Draws a laid-out tree onto a QPainter: branches with names and subtree decorations, then
 * markers, value labels, branch lengths, character states and the scale. DrawTree runs these steps
 * over two node lists, FOrder in post-order and FByIndex by index, which hold either the whole
 * tree or, after UseIndex, just the nodes that reach into the painted part. The order matters,
 * because names leave their boxes in FTextBoxes and the later time and length labels give way to
 * them. The current font, its metrics and the place of the last name are kept between the drawing
 * methods, so a font has to be set through SetFont. DrawFocus and DrawCalibrationMarkers are not
 * part of DrawTree and are called separately.
 */
#include "treecontrol/ui/TreePainter.h"

#include "foundation/VexaFormat.h"
#include "treecontrol/TreeCustomControl.h"
#include "treecontrol/ui/TreePaintIndex.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygon>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

namespace {

constexpr double Pi = std::numbers::pi;
// These colours hold blue in the high byte and red in the low byte, the reverse of the usual RGB
// order.
constexpr qint32 clBlue = 0xFF0000;
constexpr qint32 clRed = 0x0000FF;
constexpr qint32 clLime = 0x00FF00;
constexpr qint32 clPurple = 0x800080;
constexpr qint32 clSilver = 0xC0C0C0;

int Round(double AValue)
{
    return int(RoundHalfToEven(AValue));
}

// Decimals of a scale text: the characters after its ".", or -1 without one.
int DecimalsOf(const QString &AText)
{
    // "0.05" gives 2 and "5" gives -1, which Fixed treats as no decimals.
    const int dot = AText.indexOf(QLatin1Char('.'));
    return dot < 0 ? -1 : int(AText.size()) - dot - 1;
}

QString Fixed(double AValue, int ADecimals)
{
    return FloatToStrFixed(AValue, 15, std::max(0, ADecimals));
}

} // namespace

TTreePainter::TTreePainter(TTreeCustomControl &ATree, const TTreeDrawState &AState,
                           QPainter &APainter)
    : T(ATree), S(AState), P(APainter)
{
}

TTreePainter::~TTreePainter() = default;

// Zero and above index AttribList; negative values index GroupAttrib from -1 downwards, so -1 is
// its item 0 and -3 its item 2. An index outside both falls back to attribute 0, which must
// therefore exist.
const TNodeAttrib *TTreePainter::AttribOf(int AIndex) const
{
    if (AIndex >= 0 && AIndex < T.AttribList.Count())
        return T.AttribList[AIndex];
    if (AIndex < 0 && -AIndex - 1 < T.GroupAttrib.Count())
        return T.GroupAttrib[-AIndex - 1];
    return T.AttribList[0];
}

// Changes the painter only when the font differs from the last one. The metrics are made for the
// painter's device, so widths are right for a printer as well as for the screen. A font set on P
// directly would go unnoticed here, and later texts would be drawn in it but measured in another.
void TTreePainter::SetFont(const TTreeFont &AFont)
{
    if (!FHasFont || !(AFont == FCurrentFont)) {
        FCurrentFont = AFont;
        FHasFont = true;
        const QFont font = ToQFont(AFont);
        P.setFont(font);
        FMetrics = std::make_unique<QFontMetrics>(font, P.device());
    }
}

// Measures in the font last given to SetFont; without one the width is 0.
int TTreePainter::TextW(const QString &AText) const
{
    return FMetrics ? FMetrics->horizontalAdvance(AText) : 0;
}

// y is the top of the text, while drawText wants the baseline, hence the added ascent. A font must
// have been set before, since the metrics are used without a test.
void TTreePainter::TextAt(int x, int y, const QString &AText)
{
    P.drawText(x, y + FMetrics->ascent(), AText);
}

void TTreePainter::SetBranchPen(int AAttribIndex)
{
    const TNodeAttrib *A = AttribOf(AAttribIndex);
    // Slanted lines meet at arbitrary angles and need round ends to join; the other styles use
    // square ends, which fill the corners of right-angled joints.
    const bool round = (T.TreeStyle() == tsTraditional && T.BranchStyle() == bsStraight) ||
                       T.TreeStyle() == tsRadiation;
    P.setPen(ToQPen(A->LinePen, round ? Qt::RoundCap : Qt::SquareCap));
    P.setBrush(Qt::NoBrush);
}

// Only the pointer is kept, so the index must live until the drawing is done. It is also written
// to: DrawTree stores the choice of names in its NameShown. ACanvasRect is in canvas points. Call
// this before DrawTree.
void TTreePainter::UseIndex(TTreePaintIndex &AIndex, const QRect &ACanvasRect)
{
    FIndex = &AIndex;
    FIndexRect = ACanvasRect;
}

bool TTreePainter::Shown(const TNode *p) const
{
    // Nodes that come from the index were already chosen by their reach into the painted part;
    // only without an index is each one asked.
    return FIndex || T.IsNodeVisible(p);
}

// Does nothing for a tree that is not ready or while painting is suppressed, so AClearRect is then
// not cleared either.
void TTreePainter::DrawTree(const QRect &AClearRect)
{
    if (T.SuppressPaint || !T.TreeReady() || !T.Root)
        return;
    if (FIndex) {
        // Worked out once and kept in the index for later paints. The size is one more than the
        // number of nodes because node indexes start at 1.
        if (T.HideOverlappingTaxa && FIndex->NameShown.size() != size_t(T.GetNoOfNodes()) + 1)
            FindOverlappingNames();
        FOrder = FIndex->NodesIn(T, FIndexRect);
        // The branches follow the post-order, but labels are placed by node index, as in a full
        // paint, so the label that wins a place does not depend on the list's source.
        FByIndex = FOrder;
        std::sort(FByIndex.begin(), FByIndex.end(),
                  [](const TNode *a, const TNode *b) { return a->Index < b->Index; });
    } else {
        const std::vector<TNode *> order = PostOrder(T.Root);
        FOrder.assign(order.begin(), order.end());
        FByIndex.clear();
        for (int i = 1; i <= T.GetNoOfNodes(); ++i)
            FByIndex.push_back(T.Node[i]);
    }
    // Low enough that the first name is never held back. FindOverlappingNames also changes these
    // values, so they are reset after it.
    FLastNameBottom = -1000000;
    FLastNameRect = QRect();
    FTextBoxes.clear();
    P.fillRect(AClearRect, ToQColor(T.OpenBrush.Color));
    P.setRenderHint(QPainter::Antialiasing, false);
    P.setRenderHint(QPainter::TextAntialiasing, true);
    auto stage = [this](int AStage) {
        if (StageProc)
            StageProc(AStage);
    };
    stage(4);
    // Draws the names too, and so has to come before any label that looks for free space in
    // FTextBoxes.
    DrawBranches();
    DrawTaxonMarkers();
    if (T.TreeStyle() == tsTraditional)
        DrawGeneDupMarkers();
    DrawNodeValueLabels(stage);
    if (!T.isCondensed && T.GetIsBranchLength() && T.ShowBLen() && T.TreeStyle() == tsTraditional) {
        stage(10);
        DrawBranchLengths();
    }
    if (T.ShowCharState()) {
        stage(11);
        DrawCharStates();
    }
    stage(12);
    if (T.TreeStyle() == tsCircle)
        DrawCircleScale();
    else
        DrawScale();
    stage(0);
}

// ---- Branches ------------------------------------------------------------------

void TTreePainter::FindOverlappingNames()
{
    // The names a paint of the whole canvas reaches, in the order it does.
    FIndex->NameShown.assign(size_t(T.GetNoOfNodes()) + 1, 0);
    // While this is set, DrawOTUName works out the place of a name, tests it and marks it in
    // NameShown, but draws nothing. Using the same method keeps the choice in step with the real
    // drawing.
    FPlacingNames = true;
    FLastNameBottom = -1000000;
    FLastNameRect = QRect();
    const bool horizontal = T.TreeStyle() == tsTraditional || T.HorzTaxonName;
    // The whole tree is walked even for a small paint, because whether a name fits depends on the
    // last name shown before it. The conditions repeat those under which DrawBranches reaches
    // DrawOTUName: the root gets there only in the circle style, and rotated names are not tested
    // for overlap.
    for (const TNode *p : PostOrder(T.Root)) {
        if (p->Hidden || !IsTip(p) || !horizontal || (p == T.Root && T.TreeStyle() != tsCircle))
            continue;
        DrawOTUName(p);
    }
    FPlacingNames = false;
}

void TTreePainter::DrawBranches()
{
    // At least 1, since it is used as a divisor below.
    const int interval = std::max(1, T.ProgressInterval);
    int count = 0;
    for (const TNode *p : FOrder) {
        if (++count % interval == 0 && T.ProgressProc)
            T.ProgressProc(Round(double(count) / FOrder.size() * 100.0));
        // Nodes inside a collapsed clade are passed over. Other hidden nodes go on, because in the
        // traditional style a hidden node can still carry its subtree's caption or image.
        if (p->Anc && (p->Anc->Compressed || p->Anc->Hidden) && p->Hidden)
            continue;
        if (p == T.Root) {
            DrawRoot();
            continue;
        }
        if (!Shown(p))
            continue;
        switch (T.TreeStyle()) {
        case tsCircle:
            DrawCircle(p);
            break;
        case tsRadiation:
            DrawRadiation(p);
            break;
        case tsTraditional:
            if (T.BranchStyle() == bsCurved)
                DrawCurved(p);
            else if (T.BranchStyle() == bsStraight)
                DrawStraight(p);
            else
                DrawRectangular(p);
            break;
        }
    }
}

// The root has no branch to an ancestor; in its place it may get a stub, drawn only for a rooted
// tree with ShowRoot. It also draws its own connector or arcs here, since the methods for ordinary
// nodes are not called for it.
void TTreePainter::DrawRoot()
{
    const TNode *r = T.Root;
    const QPoint rp = T.CanvasPoint(r);
    SetBranchPen(0);
    const bool stub = T.isRooted && T.ShowRoot;
    switch (T.TreeStyle()) {
    case tsTraditional:
        if (stub && T.BranchStyle() == bsStraight && T.ShowTopologyOnly()) {
            // The stub continues the slant towards the widest side's tip.
            const TNode *q = r;
            // The side with the greater Width is followed to its outermost tip: always Des1 for
            // the first side, always Des2 for the second.
            const bool first = r->Des1->Width > r->Des2->Width;
            while (!IsTip(q))
                q = first ? q->Des1 : q->Des2;
            int y0 = rp.y();
            // A tip at the root's own x has no slope to compute, and the stub then stays level.
            if (q->X != r->X)
                y0 = rp.y() - Round(100.0 * (q->Y - r->Y) / (q->X - r->X));
            P.drawLine(T.LeftMargin - 25, y0, rp.x(), rp.y());
        } else if (stub) {
            P.drawLine(T.LeftMargin - 25, rp.y(), T.LeftMargin, rp.y());
        }
        if (T.BranchStyle() == bsRectangular)
            DrawVerticalConnector(r);
        break;
    case tsRadiation:
        if (stub)
            P.drawLine(T.LeftMargin - 25, rp.y(), rp.x(), rp.y());
        break;
    case tsCircle: {
        // The stub runs away from the root's angle. Canvas y grows downwards, so going against the
        // angle means subtracting the cosine and adding the sine.
        if (stub)
            P.drawLine(rp.x() - Round(100 * std::cos(r->Angle)),
                       rp.y() + Round(100 * std::sin(r->Angle)), rp.x(), rp.y());
        DrawCircle(r);
        break;
    }
    }
}

// Acts only at the top node of a subtree, where the attribute differs from the ancestor's, so a
// caption or image is drawn once and not at every node below. The caption of a compressed subtree
// is left to DrawOTUName, which writes it in place of a name. The branch pen is set again at the
// end because the bracket and caption change it.
void TTreePainter::DrawSubtreeDecorations(const TNode *p)
{
    if (!p->Anc || p->AttrIndex == p->Anc->AttrIndex)
        return;
    const TNodeAttrib *A = T.GetNodeAttrib(p);
    if (A->HasImage() && A->ShowImage)
        DrawSubtreeImage(p, *A);
    if (!p->Compressed && (A->CaptionVisible() || A->ShowBracket))
        DrawSubtreeCaption(p, *A);
    SetBranchPen(BranchAttribIndex(T, p));
}

// The part shared by the three traditional branch shapes. False means the node is hidden and its
// caller must not draw a branch; the decorations come before that test, so they appear even then.
bool TTreePainter::DrawTraditionalNode(const TNode *p)
{
    DrawSubtreeDecorations(p);
    if (p->Hidden)
        return false;
    if (IsTip(p)) {
        DrawOTUName(p);
        if (p->Compressed && !p->IsOTU)
            DrawCompressedCluster(p, *T.GetNodeAttrib(p));
    }
    return true;
}

void TTreePainter::DrawRadialTip(const TNode *p)
{
    if (T.HorzTaxonName)
        DrawOTUName(p);
    else
        DrawRotatedOTUName(p);
    // Without branch lengths the radial styles draw no triangle, just the name.
    if (p->Compressed && !p->IsOTU && !T.TopologyOnlyNow)
        DrawCompressedCluster(p, *T.GetNodeAttrib(p));
}

void TTreePainter::DrawRadialStatistic(const TNode *p)
{
    TTreeCustomControl::TRadialStatistic stat;
    if (!T.isStats || !T.ShowStats || !T.RadialStatistic(p, stat))
        return;
    // Set before the save: restore would bring back the painter's old font while SetFont still
    // believed the new one to be current, and the next text would come out wrong.
    SetFont(T.StatsFont);
    P.save();
    P.setPen(ToQColor(T.StatsFont.Color));
    P.translate(stat.Position);
    // Orientation is in tenths of a degree counterclockwise, while QPainter turns clockwise. A
    // value of 900 becomes -90. The origin is moved first, so the text turns about its own corner.
    P.rotate(-stat.Orientation / 10.0);
    TextAt(0, 0, stat.Text);
    P.restore();
}

// Draws the branch as an elbow, from the ancestor along its vertical line and then across to the
// node. Where the node heads a subtree whose option covers only the horizontal part, the vertical
// part stays with the ancestor's connector and only the horizontal line is drawn.
void TTreePainter::DrawRectangular(const TNode *p)
{
    if (!DrawTraditionalNode(p))
        return;
    const QPoint a = T.CanvasPoint(p->Anc);
    const QPoint n = T.CanvasPoint(p);
    const bool half =
        p->AttrIndex != p->Anc->AttrIndex && (T.GetNodeAttrib(p)->BranchOption == boHalfBranch ||
                                              T.GetNodeAttrib(p)->BranchOption == boBranchOnly);
    const int L = AttribOf(BranchAttribIndex(T, p))->LineWidth();
    const int w = ConnectorReach(p, L);
    if (!IsTip(p))
        DrawVerticalConnector(p);
    if (half) {
        // The vertical part is the ancestor's, drawn with its connector.
        SetBranchPen(BranchAttribIndex(T, p));
        const int Ln = T.GetLineWidth(p);
        // Starts one line width to the right of the ancestor, so as not to paint over the vertical
        // line in the subtree's colour.
        if (n.x() > a.x())
            P.drawLine(a.x() + Ln, n.y(), n.x() + w - Ln, n.y());
    } else {
        SetBranchPen(BranchAttribIndex(T, p));
        const bool stub = T.isRooted && T.ShowRoot;
        const bool second = p->Anc->Des2 == p;
        const int s = second || (p->Anc == T.Root && T.isRooted && !stub) ? L : 0;
        // For a first child that is a tip at (60, 20), with its ancestor at (10, 50) and a line
        // width of 1, the points are (10, 50), (10, 20) and (59, 20).
        const QPoint pts[3] = {QPoint(a.x(), a.y() + s), QPoint(a.x(), n.y()),
                               QPoint(n.x() + w - L, n.y())};
        // A branch of no length keeps only its vertical part; the third point would lead
        // backwards.
        P.drawPolyline(pts, n.x() > a.x() ? 3 : 2);
    }
    if ((T.isLinearized || T.IsSamplingTimes) && !T.TopologyOnlyNow && T.ShowHeightErrBar &&
        !p->IsOutgroup)
        DrawHeightErrorBar(p);
}

int TTreePainter::ConnectorReach(const TNode *p, int L) const
{
    // How far a horizontal part reaches into the node's own connector, so
    // that thick lines meet without a notch.
    if (IsTip(p))
        return 0;
    const int w1 = T.GetLineWidth(p->Des1), w2 = T.GetLineWidth(p->Des2);
    // A child's line as wide as L settles the reach, otherwise the wider child does: with L = 2,
    // children of 2 and 5 give 2, children of 3 and 5 give 5.
    return w1 == L ? w1 : w2 == L ? w2 : std::max(w1, w2);
}

void TTreePainter::DrawVerticalConnector(const TNode *p)
{
    // A child with a half branch leaves its vertical part to this node, drawn
    // in the attribute this node's subtree is drawn in; other children's
    // elbows already hold their vertical parts.
    const QPoint n = T.CanvasPoint(p);
    const int L = AttribOf(p->AttrIndex)->LineWidth();
    const int a = Round(L / 2.0);
    const int w = ConnectorReach(p, L);
    for (const bool first : {true, false}) {
        const TNode *d = FirstShownBelow(p, first);
        const TNode *des = first ? p->Des1 : p->Des2;
        const TBranchOption option = T.GetNodeAttrib(d)->BranchOption;
        // A hidden child draws no elbow, so its side is always drawn here, down to the first node
        // shown below it. A visible child is skipped unless it heads a subtree with one of the two
        // half-branch options.
        if (!des->Hidden &&
            !(d->AttrIndex != p->AttrIndex && (option == boHalfBranch || option == boBranchOnly)))
            continue;
        SetBranchPen(EnclosingAttribIndex(T, p));
        const int dy = T.CanvasPoint(d).y();
        // The first child lies above the node and the second below, so the two lines run in
        // opposite directions from the node's y.
        if (first)
            P.drawLine(n.x(), dy - a, n.x(), n.y() + L + w);
        else
            P.drawLine(n.x(), n.y() + L - a, n.x(), dy + w);
    }
}

void TTreePainter::DrawCurved(const TNode *p)
{
    if (!DrawTraditionalNode(p))
        return;
    // Set only now, because drawing the name, the triangle or the caption changes the pen and
    // brush.
    SetBranchPen(BranchAttribIndex(T, p));
    const std::vector<QPoint> pts = CurvedBranchPoints(T, p);
    P.drawPolyline(pts.data(), int(pts.size()));
}

void TTreePainter::DrawStraight(const TNode *p)
{
    if (!DrawTraditionalNode(p))
        return;
    SetBranchPen(BranchAttribIndex(T, p));
    P.drawLine(T.CanvasPoint(p->Anc), T.CanvasPoint(p));
}

// In this style the branch is one straight line to the ancestor. Internal nodes carry their
// statistic here, since DrawNodeValueLabels serves only the traditional style.
void TTreePainter::DrawRadiation(const TNode *p)
{
    if (p->Hidden)
        return;
    if (IsTip(p))
        DrawRadialTip(p);
    else
        DrawRadialStatistic(p);
    SetBranchPen(BranchAttribIndex(T, p));
    P.drawLine(T.CanvasPoint(p->Anc), T.CanvasPoint(p));
}

// An internal node draws the two arcs at its own radius that lead to its children, and then the
// radial line back to its ancestor's arc. The root, called from DrawRoot, stops after the arcs.
void TTreePainter::DrawCircle(const TNode *p)
{
    if (p->Hidden)
        return;
    if (IsTip(p)) {
        DrawRadialTip(p);
    } else {
        for (const bool first : {true, false}) {
            const TNode *chain = FirstShownBelow(p, first);
            // An arc takes the colour of the subtree it leads to only when that subtree starts
            // there with a full branch; otherwise it keeps the colour of this node's own branch.
            SetBranchPen(chain->AttrIndex != p->AttrIndex &&
                                 T.GetNodeAttrib(chain)->BranchOption == boFullBranch
                             ? chain->AttrIndex
                             : BranchAttribIndex(T, p));
            const std::vector<QPoint> arc = CircleArcPoints(T, S, p, chain, p->Radius);
            P.drawPolyline(arc.data(), int(arc.size()));
        }
        DrawRadialStatistic(p);
    }
    if (p == T.Root)
        return;
    SetBranchPen(BranchAttribIndex(T, p));
    P.drawLine(CircleBranchStart(T, S, p), T.CanvasPoint(p));
}

// ---- Names and decorations -----------------------------------------------------

void TTreePainter::DrawOTUName(const TNode *p)
{
    // Works out the place of a horizontal name, decides whether it may be shown, and draws it. For
    // a compressed cluster the caption and its font take the place of the name and the taxon font.
    // The place is found in layout coordinates, and the margins are added once at the end for
    // every style.
    const TNodeAttrib *A = T.GetNodeAttrib(p);
    if (!A->ShowTaxonName && !A->ShowSpeciesName)
        return;
    const bool cluster = p->Compressed && !p->IsOTU;
    SetFont(cluster ? A->CaptionFont : A->Font);
    const int fh = FontPixels(FCurrentFont);
    const int th = FMetrics->height();
    // The gap between the node and its name. It grows by whatever stands between them: a marker
    // takes two font heights, a character state its own width and one height of its font.
    int g = 2 * T.GetLineWidth(p);
    const bool marker = T.GetTaxonMarkerToShow(p).Shape != msNone;
    QString name = A->ShowTaxonName ? p->Name : p->SpeciesName;
    int x, y;
    QString text;
    if (T.TreeStyle() == tsTraditional) {
        if (marker)
            g += 2 * fh;
        if (p->IsOTU && T.ShowCharState()) {
            // Switched only to measure the state, then set back, or the name would be measured and
            // drawn in the state's font.
            SetFont(T.CharStateFont);
            g += TextW(p->CharState) + FontPixels(T.CharStateFont);
            SetFont(cluster ? A->CaptionFont : A->Font);
        }
        // A cluster's caption stands right of its triangle, whose far edge is at the children's x;
        // without branch lengths the cluster itself sits at that edge.
        x = (cluster && !T.TopologyOnlyNow ? p->Des1->X : p->X) + g;
        // y is the top of the text, so half the line height centres it on the row: row 100 with a
        // height of 15 gives 92. A cluster uses the middle between its two children.
        y = (cluster ? (p->Des1->Y + p->Des2->Y) / 2 : p->Y) - Round(th / 2.0);
        if (cluster)
            text = QLatin1Char(' ') + A->Caption;
        else
            text = (T.ShowNodeIds ? QStringLiteral("(%1) ").arg(p->Index) : QStringLiteral(" ")) +
                   name;
    } else {
        const double a = p->Angle;
        const double ca = std::cos(a), sa = std::sin(a);
        const int h = fh;
        const int W = p->NameWidth;
        double ax = p->X, ay = p->Y;
        if (cluster) {
            ax = (p->Des1->X + p->Des2->X) / 2.0;
            ay = (p->Des1->Y + p->Des2->Y) / 2.0;
        }
        // On the left half the name has to end at its point, so its left edge moves back by the
        // full width.
        const int l = ca < 0 ? int(ax) - W : int(ax);
        if (marker) {
            g += Round(h * (std::fabs(ca) + 1));
            // A name straight above or below its point is centred on it; otherwise it keeps the
            // gap on its own side.
            x = std::fabs(ca) <= 1e-5 ? l - Round(W / 2.0) : (ca > 0 ? l + g : l - g);
            y = sa >= 0 ? int(ay) - Round(std::fabs(3 * h * sa))
                        : int(ay) + Round(std::fabs(2 * h * sa));
        } else if (std::fabs(ca) >= std::sqrt(0.5)) {
            // Within 45 degrees of the horizontal the name stands beside its point, clear of it by
            // the gap.
            x = ca >= 0 ? l + g : l - g;
            y = int(ay) - Round(2 * std::fabs(h * std::tan(a)));
        } else {
            // On steeper branches the name slides back over the point until it is centred on it.
            // With a width of 80 it slides 0 at 45 degrees, 20 where cot is 0.5, and 40 for a
            // vertical branch. The sine can't be zero here, because the flatter angles were
            // handled above.
            const double cot = std::fabs(ca / sa);
            x = ca >= 0 ? l + g - Round(W * (1 - cot) / 2) : l - g + Round(W * (1 - cot) / 2);
            y = sa >= 0 ? int(ay) - Round(h * (2 - cot)) : int(ay) + Round(h * (1 - cot) / 2);
        }
        text = cluster ? A->Caption : name;
        // The space separates the name from the branch, which is needed only where the text starts
        // at the point.
        if (ca >= 0)
            text = QLatin1Char(' ') + text;
    }
    x += T.LeftMargin;
    y += T.TopMargin;
    // A partial paint doesn't meet all the names before this one, so it relies on the choice made
    // over the whole tree. Testing again here could make names appear and vanish while scrolling.
    if (T.HideOverlappingTaxa && FIndex && !FPlacingNames) {
        if (!FIndex->NameShown[size_t(p->Index)])
            return;
    } else if (T.HideOverlappingTaxa) {
        if (T.TreeStyle() == tsTraditional) {
            // Names arrive from top to bottom, so comparing with the last one shown is enough. A
            // name left out doesn't move the limit, which lets the next one try.
            if (y < FLastNameBottom)
                return;
        } else {
            const QRect r(QPoint(x, y + 1), QPoint(x + TextW(text), y + th - 1));
            if (r.intersects(FLastNameRect))
                return;
            FLastNameRect = r;
        }
    }
    // The placing pass ends here, before pens and text boxes. It still moves the bottom limit on,
    // just as a drawn name does.
    if (FPlacingNames) {
        FIndex->NameShown[size_t(p->Index)] = 1;
        FLastNameBottom = y + fh;
        return;
    }
    qint32 colour = FCurrentFont.Color;
    // White as a node's highlight colour means it has none of its own, and the tree's common
    // colour is used.
    if (p->Highlighted)
        colour = p->HighlightColor == 0xFFFFFF ? T.HighlightFontColor : p->HighlightColor;
    if (!p->MappedName.isEmpty()) {
        P.setPen(ToQColor(colour));
        TextAt(x, y, p->MappedName);
        const int mw = TextW(p->MappedName + QLatin1Char(' '));
        // The name itself follows the mapped one only when asked for, except after the two
        // placeholder texts, which don't identify a taxon.
        if (T.ShowMappedTreeNames || p->MappedName == QLatin1String("<user added>") ||
            p->MappedName == QLatin1String("<unmapped>")) {
            P.setPen(ToQColor(p->Highlighted ? colour : clSilver));
            TextAt(x + mw, y, text);
        }
    } else {
        P.setPen(ToQColor(colour));
        TextAt(x, y, text);
    }
    // The box of the letters above the line, as labels keep it too.
    if (T.TreeStyle() == tsTraditional)
        AddTextBox(QRect(x, y + 1, TextW(p->MappedName.isEmpty() ? text : p->MappedName + text),
                         FMetrics->ascent()));
    FLastNameBottom = y + fh;
}

namespace {

// Text boxes are filed by rows of this height, so that a test looks at a few neighbours and not at
// every text of a large tree.
constexpr int TextBand = 32;

} // namespace

// A box is filed under each band it touches: one from y 60 to 75 goes into bands 1 and 2.
// OverlapsText uses the same division, so two boxes that overlap share at least one band.
void TTreePainter::AddTextBox(const QRect &ABox)
{
    for (int band = ABox.top() / TextBand; band <= ABox.bottom() / TextBand; ++band)
        FTextBoxes[band].push_back(ABox);
}

bool TTreePainter::OverlapsText(const QRect &ABox) const
{
    for (int band = ABox.top() / TextBand; band <= ABox.bottom() / TextBand; ++band) {
        const auto it = FTextBoxes.find(band);
        if (it == FTextBoxes.end())
            continue;
        for (const QRect &r : it->second)
            if (r.intersects(ABox))
                return true;
    }
    return false;
}

// Writes the name along the direction of its branch. The point is moved outwards along the text
// and a little across it, then the painter is turned about that point. No text box is kept, and
// overlapping names are not tested here.
void TTreePainter::DrawRotatedOTUName(const TNode *p)
{
    const TNodeAttrib *A = T.GetNodeAttrib(p);
    if (!A->ShowTaxonName)
        return;
    const bool cluster = p->Compressed && !p->IsOTU;
    SetFont(cluster ? A->CaptionFont : A->Font);
    const int h = FontPixels(FCurrentFont);
    const int lw = T.GetLineWidth(p);
    int c = h + 2 * lw;
    // Turns the small inward shift into an outward one to clear the marker. With a font height of
    // 12 and a line width of 1, g is -7 without a marker and 17 with one, two font heights further
    // out.
    if (T.GetTaxonMarkerToShow(p).Shape != msNone)
        c -= 4 * h;
    const int g = -c / 2;
    // Lifts the text across its own direction by two thirds of the font height, since it is drawn
    // from its top and would otherwise hang below the line of the branch.
    const int k = -(2 * h) / 3;
    double ax = p->X, ay = p->Y;
    if (cluster) {
        ax = (p->Des1->X + p->Des2->X) / 2.0;
        ay = (p->Des1->Y + p->Des2->Y) / 2.0;
    }
    // On the left half the text would stand on its head, so it is turned by another half circle.
    // It then reads towards the branch, and its start has to move out by the full width. An angle
    // of 150 degrees becomes 330.
    const bool flip = std::cos(p->Angle) < 0;
    const double d = flip ? p->Angle + Pi : p->Angle;
    const QString text = cluster ? A->Caption : p->Name;
    const int W = TextW(text);
    int x, y;
    if (flip) {
        x = int(ax) - Round(g * std::cos(d) - k * std::sin(d)) - Round(W * std::cos(d)) -
            Round(10 * std::cos(d));
        y = int(ay) + Round(k * std::cos(d) + g * std::sin(d)) + Round(W * std::sin(d)) +
            Round(10 * std::sin(d));
    } else {
        x = int(ax) + Round(k * std::sin(d) + g * std::cos(d)) + Round(10 * std::cos(d));
        y = int(ay) - Round(g * std::sin(d) - k * std::cos(d)) - Round(10 * std::sin(d));
    }
    qint32 colour = FCurrentFont.Color;
    if (p->Highlighted)
        colour = p->HighlightColor == 0xFFFFFF ? T.HighlightFontColor : p->HighlightColor;
    // The font was set before this save, so the restore does not part the painter from the font
    // SetFont remembers.
    P.save();
    P.setPen(ToQColor(colour));
    P.translate(x + T.LeftMargin, y + T.TopMargin);
    P.rotate(-Round(d * 1800 / Pi) / 10.0);
    TextAt(0, 0, text);
    P.restore();
}

// Gathers in canvas points what the caption and the image need for their place, so that both are
// laid out around the same bracket.
TSubtreeLabelBox TTreePainter::LabelBoxOf(const TNode *p)
{
    TSubtreeLabelBox box;
    box.Top = p->BracketTop + T.TopMargin;
    box.Bottom = p->BracketBottom + T.TopMargin;
    box.BracketX = p->BracketX + T.LeftMargin;
    box.NodeY = T.CanvasPoint(p).y();
    box.NodeIsTip = IsTip(p);
    box.CaptionWidth = p->NameWidth;
    if (T.ShowNodeIds) {
        // This leaves the statistics font current; callers must set their own font after this
        // call, as DrawSubtreeCaption does.
        SetFont(T.StatsFont);
        box.NodeIdWidth = TextW(QStringLiteral("(%1)").arg(p->Index));
    }
    return box;
}

void TTreePainter::DrawSubtreeCaption(const TNode *p, const TNodeAttrib &A)
{
    const int h = FontPixels(A.CaptionFont);
    const TSubtreeLabelBox box = LabelBoxOf(p);
    if (A.ShowBracket && A.BracketStyle != brsNone) {
        P.setPen(ToQPen(A.BracketPen));
        P.setBrush(Qt::NoBrush);
        // The square bracket is open to the left, with arms half a caption font height long. Both
        // kinds of bracket are moved right by the width of a node id, to leave that label free.
        if (A.BracketStyle == brsSquare) {
            const int xb = box.BracketX + box.NodeIdWidth + A.BracketLineWidth();
            const QPoint pts[4] = {
                {xb, box.Top}, {xb + h / 2, box.Top}, {xb + h / 2, box.Bottom}, {xb, box.Bottom}};
            P.drawPolyline(pts, 4);
        } else {
            const int xl = box.BracketX + h + 2 * A.BracketLineWidth() + box.NodeIdWidth;
            P.drawLine(xl, box.Top, xl, box.Bottom);
        }
    }
    // A bracket can be shown without a caption, so this test comes only after it.
    if (!A.CaptionVisible())
        return;
    SetFont(A.CaptionFont);
    P.setPen(ToQColor(A.CaptionFont.Color));
    const QPoint at = SubtreeCaptionPoint(A, box);
    TextAt(at.x(), at.y(), A.Caption);
}

void TTreePainter::DrawSubtreeImage(const TNode *p, const TNodeAttrib &A)
{
    P.drawImage(SubtreeImagePoint(A, LabelBoxOf(p)), A.Image);
}

// The length is limited by the branch the node hangs on, so the triangle doesn't reach past the
// ancestor. Three levels at 20 pixels each make 60, but on a branch of 50 pixels the result is 50.
int TTreePainter::TopologyClusterLength(const TNode *p) const
{
    // The levels of the clade below p, at least one.
    const int levels = std::max(1, int(LongestPathDown(p, [](const TNode *) { return 1.0; })));
    const int room = p->Anc ? T.CanvasPoint(p).x() - T.CanvasPoint(p->Anc).x() : 0;
    return std::clamp(Round(levels * T.XScale), 0, std::max(0, room));
}

// The shape has four corners: two a line width either side of the node, which form the blunt end,
// and the places of the two children. The pen's colour also fills it.
void TTreePainter::DrawCompressedCluster(const TNode *p, const TNodeAttrib &A)
{
    const QPoint n = T.CanvasPoint(p);
    const int lw = A.LineWidth();
    QPen pen = ToQPen(A.LinePen);
    P.setPen(pen);
    static const Qt::BrushStyle styles[] = {Qt::SolidPattern, Qt::NoBrush,         Qt::HorPattern,
                                            Qt::VerPattern,   Qt::FDiagPattern,    Qt::BDiagPattern,
                                            Qt::CrossPattern, Qt::DiagCrossPattern};
    // The fill style is an index into the table above, so the order of the table matters. A value
    // outside it is drawn solid.
    const int fs = int(A.FillStyle());
    P.setBrush(QBrush(pen.color(), fs >= 0 && fs < 8 ? styles[fs] : Qt::SolidPattern));
    QPolygon poly;
    if (T.TreeStyle() == tsTraditional && T.TopologyOnlyNow) {
        // Without branch lengths the cluster sits at the far edge with both
        // corners above and below it: its triangle reaches back along its
        // branch, one step for each level of the clade.
        const int x = n.x() - TopologyClusterLength(p);
        poly << QPoint(x, n.y() + lw) << QPoint(x, n.y() - lw);
    } else if (T.TreeStyle() == tsTraditional) {
        poly << QPoint(n.x(), n.y() + lw) << QPoint(n.x(), n.y() - lw);
    } else {
        const double a = p->Angle;
        // The offset is at right angles to the branch. At angle 0 it is (0, lw), the same pair of
        // points as in the traditional style.
        poly << QPoint(n.x() + Round(lw * std::sin(a)), n.y() + Round(lw * std::cos(a)))
             << QPoint(n.x() - Round(lw * std::sin(a)), n.y() - Round(lw * std::cos(a)));
    }
    // The lower point was added first and the upper second, so the outline goes on to the upper
    // child and then the lower, without crossing itself.
    poly << T.CanvasPoint(p->Des1) << T.CanvasPoint(p->Des2);
    // Smoothed, or the long slanted edges of the triangle show as steps.
    P.setRenderHint(QPainter::Antialiasing, true);
    P.drawPolygon(poly);
    P.setRenderHint(QPainter::Antialiasing, false);
    // Left set, the brush would fill the next closed shape.
    P.setBrush(Qt::NoBrush);
}

// The callback gives how far the height is uncertain on either side, in branch-length units. With
// an XScale of 100, a lower of 0.2 and an upper of 0.1 draw a box from 20 pixels left of the node
// to 10 right of it. Tips have no bar, nor have outgroup nodes once there are calibrations.
void TTreePainter::DrawHeightErrorBar(const TNode *p)
{
    if (p->IsOTU || !T.HeightErrBarProc || (p->IsOutgroup && T.HasCalibrations()))
        return;
    double lower = 0.0, upper = 0.0;
    T.HeightErrBarProc(p->Index, lower, upper);
    const QPoint n = T.CanvasPoint(p);
    // Never higher than the spacing of the rows allows. GetTimeLabelPosition uses the same value
    // to put the time below the bar.
    const int f = std::min(T.PixelsPerOTU(), 3 * T.GetLineWidth(p));
    P.setBrush(Qt::white);
    P.drawRect(QRect(QPoint(n.x() - Round(lower * T.XScale), n.y() - f),
                     QPoint(n.x() + Round(upper * T.XScale), n.y() + f)));
    P.setBrush(Qt::NoBrush);
}

// ---- Markers ---------------------------------------------------------------------

void TTreePainter::DrawMarker(QPoint c, int h, double e, TNodeMarkerShape AShape, qint32 AColor,
                              int APenWidth, bool AShift)
{
    // h is the font height that sets the marker's size, and e is the angle it is turned by. A
    // mitred join keeps the corners of squares and triangles sharp with a thick pen.
    QPen pen(ToQColor(AColor));
    pen.setWidth(std::max(1, APenWidth));
    pen.setCapStyle(Qt::SquareCap);
    pen.setJoinStyle(Qt::MiterJoin);
    P.setPen(pen);
    const bool open = AShape == msOpenCircle || AShape == msOpenSquare ||
                      AShape == msOpenUpTriangle || AShape == msOpenDownTriangle ||
                      AShape == msOpenDiamond;
    // Open shapes are filled with white and not left empty, so the branch beneath doesn't show
    // through.
    P.setBrush(open ? QBrush(Qt::white) : QBrush(ToQColor(AColor)));
    // size is half a side: the corners lie at size times the root of 2 on the diagonals, so size 6
    // at angle 0 gives corners 6 pixels away in x and y.
    auto square = [&](int size, double angle) {
        QPolygon poly;
        for (double th : {angle + Pi / 4, angle + 3 * Pi / 4, angle - 3 * Pi / 4, angle - Pi / 4})
            poly << QPoint(c.x() + Round(size * std::sqrt(2.0) * std::cos(th)),
                           c.y() - Round(size * std::sqrt(2.0) * std::sin(th)));
        P.drawPolygon(poly);
    };
    // The tip points away from angle, at angle + Pi, and the other two corners lie 60 degrees
    // either side of it. That is why the upward triangle is called with e - Pi / 2.
    auto triangle = [&](QPoint centre, int size, double angle) {
        QPolygon poly;
        for (double th : {angle + Pi / 3, angle + Pi, angle - Pi / 3})
            poly << QPoint(centre.x() +
                               Round((4.0 / 3 * std::cos(th) + 1.0 / 3 * std::cos(angle)) * size),
                           centre.y() - Round(4.0 / 3 * size * std::sin(th)));
        P.drawPolygon(poly);
    };
    switch (AShape) {
    case msOpenCircle:
    case msFilledCircle: {
        const int r = h / 4;
        P.drawEllipse(
            QRect(QPoint(c.x() - r - 4, c.y() - r - 4), QPoint(c.x() + r + 4, c.y() + r + 4)));
        break;
    }
    case msOpenSquare:
    case msFilledSquare:
        square(h / 2, e);
        break;
    case msOpenUpTriangle:
    case msFilledUpTriangle:
        // The shift centres the height of the triangle on its row. With h = 12 it reaches 8 above
        // its centre and 4 below; moved down by 2 it reaches 6 both ways.
        triangle(AShift ? c + QPoint(0, Round(h / 6.0)) : c, h / 2, e - Pi / 2);
        break;
    case msOpenDownTriangle:
    case msFilledDownTriangle:
        triangle(AShift ? c - QPoint(0, Round(h / 6.0)) : c, h / 2, e + Pi / 2);
        break;
    case msOpenDiamond:
    case msFilledDiamond:
        square(Round(h / std::sqrt(6.0)), e + Pi / 4);
        break;
    default:
        break;
    }
    P.setBrush(Qt::NoBrush);
}

// Runs after the branches so that markers lie on top of them. In the traditional style internal
// nodes can have markers too; in the radial styles only tips do.
void TTreePainter::DrawTaxonMarkers()
{
    const bool radial = T.TreeStyle() != tsTraditional;
    for (const TNode *p : FOrder) {
        if (p->Marker.Shape == msNone || p->Hidden || !Shown(p))
            continue;
        if (p->Anc && p->Anc->Compressed)
            continue;
        const bool tip = IsTip(p);
        if (radial && !tip)
            continue;
        const TNodeAttrib *A = T.GetNodeAttrib(p);
        // A tip asks for the marker that is really to be shown, an internal node asks its
        // attribute.
        if (tip ? T.GetTaxonMarkerToShow(p).Shape == msNone : !A->ShowNodeMarker)
            continue;
        // Nodes marked as duplication or speciation get their sign from DrawGeneDupMarkers, so two
        // signs don't cover each other.
        if (T.IsGeneDups && (p->IsGeneDup || p->IsSpeciation))
            continue;
        const TTreeFont &font = p->IsOTU ? A->Font : A->CaptionFont;
        const int h = FontPixels(font);
        // The outline grows with the font and doubles for bold: a height of 18 gives 2, or 4 in
        // bold.
        const int width = (font.Style & fsBold) ? 2 * h / 9 : h / 9;
        const int lw = T.GetLineWidth(p);
        QPoint c;
        double angle = 0.0;
        if (radial) {
            double ax = p->X, ay = p->Y;
            if (p->Compressed && !p->IsOTU) {
                ax = (p->Des1->X + p->Des2->X) / 2.0;
                ay = (p->Des1->Y + p->Des2->Y) / 2.0;
            }
            // Moved outwards from the tip along its angle, into the space the names leave for a
            // marker.
            c = QPoint(int(ax) + Round((h + 2 * lw) * std::cos(p->Angle)),
                       int(ay) - Round((h + 2 * lw) * std::sin(p->Angle)));
            angle = p->Angle;
        } else if (tip) {
            // Stands right of the tip, and of the character state if there is one, where
            // DrawOTUName has widened the gap before the name.
            int x = (p->IsOTU || T.TopologyOnlyNow ? p->X : p->Des1->X) + 2 * lw + h;
            if (p->IsOTU && T.ShowCharState()) {
                SetFont(T.CharStateFont);
                x += TextW(p->CharState) + 2 * FontPixels(T.CharStateFont);
            }
            c = QPoint(x, p->Compressed && !p->IsOTU ? (p->Des1->Y + p->Des2->Y) / 2 : p->Y);
        } else {
            c = QPoint(p->X, p->Y);
        }
        DrawMarker(c + QPoint(T.LeftMargin, T.TopMargin), h, angle, p->Marker.Shape,
                   p->Marker.Color, width, !radial);
    }
}

void TTreePainter::DrawGeneDupMarkers()
{
    for (const TNode *p : FOrder) {
        if (p->IsOTU || p->Hidden || !Shown(p))
            continue;
        // A node that is both gets the duplication sign only. A speciation is drawn open and with
        // a pen twice as wide.
        const bool dup = p->IsGeneDup && T.ShowGeneDupMarkers;
        const bool spec = p->IsSpeciation && T.ShowSpeciationMarkers;
        if (!dup && !spec)
            continue;
        const TTreeFont &font = T.GetNodeAttrib(p)->CaptionFont;
        const int h = FontPixels(font);
        int width = ((font.Style & fsBold) ? 2 * h / 9 : h / 9) + 1;
        if (!dup)
            width *= 2;
        DrawMarker(T.CanvasPoint(p), h, 0.0, dup ? msFilledDiamond : msOpenDiamond,
                   dup ? clBlue : clRed, width, false);
    }
}

// ---- Labels ----------------------------------------------------------------------

QPoint TTreePainter::GetNodeLabelPosition(const TNode *ANode, const QString &AText)
{
    // Expects an internal node with an ancestor, and the label's font already set, since the width
    // is measured in the current one. The label ends left of the node, above or below its branch.
    const int w = TextW(AText);
    const int mx = T.StatsMargin.x(), my = T.StatsMargin.y();
    const TNode *a = ANode->Anc;
    const bool firstChild = a->Des1 == ANode;
    // The child on the side where the label stands; the width of its line is what the label has to
    // keep clear of.
    const TNode *c = T.StatsPosition == bipAboveBranch   ? ANode->Des1
                     : T.StatsPosition == bipBelowBranch ? ANode->Des2
                     : firstChild                        ? ANode->Des1
                                                         : ANode->Des2;
    const int lw = T.GetLineWidth(c);
    // The margin is not allowed to exceed a short branch: with a margin of 10, a line of 1 and a
    // branch of 5 pixels, the gap is 5.
    const int d = lw + ANode->X - a->X < mx ? ANode->X - a->X : mx;
    int x = ANode->X - w - lw - d;
    // A margin negative by more than the label's own width asks for a place right of the node.
    if (mx < -(w + lw))
        x = ANode->X + lw;
    const int e = T.GetLineWidth(ANode) + my;
    // With automatic placing the label goes above when branch lengths are shown too, as automatic
    // branch lengths then go below. Otherwise it takes the outer side: above for a node higher
    // than its ancestor, below for a lower one.
    bool above = T.StatsPosition == bipAboveBranch;
    if (T.StatsPosition == bipAutomatic && T.GetIsBranchLength() && T.ShowBLen())
        above = true;
    if (T.StatsPosition != bipBelowBranch && a->Y >= ANode->Y)
        above = true;
    const int y = above ? ANode->Y - FontPixels(T.StatsFont) - e : ANode->Y + e;
    return QPoint(x + T.LeftMargin, y + T.TopMargin);
}

QPoint TTreePainter::GetTimeLabelPosition(const TNode *ANode, const QString &AText)
{
    // Right of a compressed cluster's node lies its triangle: the time
    // stands before the node, above its branch.
    if (ANode->Compressed && !ANode->IsOTU && ANode->Anc)
        return GetTimeLabelPositionBeforeNode(ANode, AText);
    // Right of the node, clear of its connector. The node must be internal, since its second child
    // gives the line width.
    int x = ANode->X + 4 * T.GetLineWidth(ANode->Des2);
    if (T.ShowCalibrationMarkers)
        x += Round(FontPixels(T.GetNodeAttrib(ANode)->Font) / 3.0);
    int y = ANode->Y - Round(FontPixels(T.TimesFont) / 2.0);
    // Where an error bar is drawn, the time moves below it. The bar reaches down by this minimum,
    // so twice the value leaves as much space again: at 20 pixels a row and a line width of 2, the
    // time starts 12 below the node.
    if ((T.isLinearized || T.IsSamplingTimes) && !T.TopologyOnlyNow && !ANode->IsOutgroup &&
        T.ShowHeightErrBar)
        y = ANode->Y + 2 * std::min(T.PixelsPerOTU(), 3 * T.GetLineWidth(ANode));
    return QPoint(x + T.LeftMargin, y + T.TopMargin);
}

QPoint TTreePainter::GetTimeLabelPositionBeforeNode(const TNode *ANode, const QString &AText)
{
    SetFont(T.TimesFont);
    const int lw = T.GetLineWidth(ANode);
    return QPoint(ANode->X - TextW(AText) - 2 * lw + T.LeftMargin,
                  ANode->Y - FontPixels(T.TimesFont) - lw + T.TopMargin);
}

// Node ids, data coverage and statistics share one place beside the node, so at most one of them
// is drawn, in that order of preference. Divergence times have a place of their own and can join
// any of them.
void TTreePainter::DrawNodeValueLabels(const std::function<void(int)> &AStage)
{
    if (T.TreeStyle() != tsTraditional)
        return;
    // The font is set before the first place is computed, because the places depend on text widths
    // in the current font. Only times look for free space and keep their boxes; the other kinds
    // are drawn wherever their place falls.
    auto pass = [&](TTreeCustomControl::TNodeValueKind AKind) {
        const bool times = AKind == TTreeCustomControl::nvDivergenceTimes;
        SetFont(times || AKind == TTreeCustomControl::nvDataCoverage ? T.TimesFont : T.StatsFont);
        for (const auto &label : T.NodeValueLabels(AKind, FIndex ? &FByIndex : nullptr)) {
            const TNode *p = T.Node[label.NodeIndex];
            QPoint at =
                times ? GetTimeLabelPosition(p, label.Text) : GetNodeLabelPosition(p, label.Text);
            if (times) {
                // Near the tips a time would run into the names and its
                // neighbours' times: it moves before its node, above its
                // branch, or, fitting nowhere, is left out (the node's
                // information still gives it).
                auto box = [&](const QPoint &A) {
                    return QRect(A.x(), A.y() + 1, TextW(label.Text), FMetrics->ascent());
                };
                // First choice is right of the node, second is before it. The box is computed
                // again for the second test, since the place may have changed.
                if (OverlapsText(box(at)))
                    at = GetTimeLabelPositionBeforeNode(p, label.Text);
                if (OverlapsText(box(at)))
                    continue;
                AddTextBox(box(at));
            }
            P.setPen(ToQColor(label.Color));
            TextAt(at.x(), at.y(), label.Text);
        }
    };
    if (T.ShowDivergenceTimes) {
        AStage(7);
        pass(TTreeCustomControl::nvDivergenceTimes);
    }
    if (T.ShowNodeIds) {
        AStage(6);
        pass(TTreeCustomControl::nvNodeIds);
    } else if (T.ShowDataCoverage) {
        AStage(9);
        pass(TTreeCustomControl::nvDataCoverage);
    } else if (T.isStats && T.ShowStats) {
        AStage(8);
        pass(TTreeCustomControl::nvStatistics);
    }
}

QPoint TTreePainter::GetBLenLabelPosition(const TNode *ANode, const QString &AText)
{
    SetFont(T.BLensFont);
    const int w = TextW(AText);
    const int lw = T.GetLineWidth(ANode);
    const int fb = FontPixels(T.BLensFont);
    const TNode *a = ANode->Anc;
    // Centres the label on its branch: from x 40 to 100 with a text 20 wide it starts at 60.
    int x = ANode->X - w - (ANode->X - a->X - w) / 2;
    const int b = 2 * lw + (3 * fb) / 2;
    const int e = b / 4;
    const bool second = a->Des2 == ANode;
    // When node labels are shown as well, an automatically placed length goes below the branch to
    // leave the space above to them.
    const bool others =
        (T.isStats && T.ShowStats) || T.ShowNodeIds || T.ShowDivergenceTimes || T.ShowDataCoverage;
    // Matters when the text is wider than its branch. It is then moved to start at least 4 pixels
    // right of the ancestor's vertical line, or to end 4 pixels left of the node's own.
    if (T.BranchStyle() == bsRectangular) {
        if (second && !(T.BLenPosition == bipAutomatic && others))
            x = std::max(x, a->X + 4);
        else if (!ANode->IsOTU)
            x = std::min(x, ANode->X - w - 4);
    }
    int y;
    const bool below =
        T.BLenPosition == bipBelowBranch || (T.BLenPosition == bipAutomatic && others);
    if (T.BranchStyle() == bsStraight && a->X < ANode->X) {
        // The share of the way back to the ancestor at the label's centre gives the height of the
        // slanted line there. Halfway between a node at y 20 and an ancestor at 60 the line is at
        // 40. The test above keeps the divisor from being zero.
        const double t = double(ANode->X - (x + w / 2)) / (ANode->X - a->X);
        const int lineY = ANode->Y + Round((a->Y - ANode->Y) * t);
        y = below ? lineY + b / 4 : lineY - b;
    } else if (below) {
        y = ANode->Y + e;
    } else if (T.BLenPosition == bipAboveBranch || !second) {
        y = ANode->Y - b;
    } else {
        y = ANode->IsOTU && a->Anc ? ANode->Y - b : ANode->Y + e + fb;
    }
    return QPoint(x + T.LeftMargin, y + T.TopMargin);
}

// Goes through the nodes by index, so of two labels that want the same space, the one with the
// lower index is kept.
void TTreePainter::DrawBranchLengths()
{
    SetFont(T.BLensFont);
    const bool linear = T.isLinearized || T.ForceLinearized;
    for (const TNode *p : FByIndex) {
        if (p == T.Root || p->Hidden || !Shown(p))
            continue;
        double value = p->BranchLength;
        if (!T.TopologyOnlyNow) {
            if (linear) {
                // In a linearized tree the length is the difference of two heights. The cutoff is
                // applied before the time factor, so it is in branch-length units whatever unit
                // the label shows.
                value = p->Anc->Height - p->Height;
                if (value < T.BLenCutoff)
                    continue;
                if (T.TimeFactor > 0 && T.TimeFactor != 1.0)
                    value *= T.TimeFactor;
            }
            // The small allowance keeps a length equal to the cutoff from being lost to rounding.
            // With topology only, no cutoff applies.
            if (p->BranchLength < T.BLenCutoff - 1e-8)
                continue;
        }
        const QString text = FloatToStrFixed(value, 15, T.BLenDecimals);
        const QPoint at = GetBLenLabelPosition(p, text);
        // A label that would cover a name or another label is left out:
        // unlike a name, it can be read in the branch's info instead.
        const QRect box(at.x(), at.y() + 1, TextW(text), FMetrics->ascent());
        if (OverlapsText(box))
            continue;
        AddTextBox(box);
        // Negative lengths stand out in blue.
        P.setPen(ToQColor(p->BranchLength < 0 ? clBlue : T.BLensFont.Color));
        TextAt(at.x(), at.y(), text);
    }
}

void TTreePainter::DrawCharStates()
{
    SetFont(T.CharStateFont);
    P.setPen(ToQColor(T.CharStateFont.Color));
    for (const TNode *p : FByIndex) {
        // The root of an unrooted tree is only a drawing aid, so its state is not shown.
        if ((p == T.Root && !T.isRooted) || p->Hidden || !Shown(p) || p->CharState.isEmpty())
            continue;
        // The state starts 4 pixels past the line that ends at the node; for an internal node
        // GetNodeLineWidth gives that line's width.
        const int gap = IsTip(p) ? T.GetLineWidth(p) : T.GetNodeLineWidth(p);
        TextAt(p->X + gap + 4 + T.LeftMargin, p->Y - Round(FMetrics->height() / 2.0) + T.TopMargin,
               p->CharState);
    }
}

// ---- Scales ----------------------------------------------------------------------

void TTreePainter::SetScalePen()
{
    // The pen's width and colour are kept, but dashes would break up the short ticks, so the style
    // is made solid.
    QPen pen = ToQPen(T.ScalePen);
    pen.setStyle(Qt::SolidLine);
    P.setPen(pen);
    P.setBrush(Qt::NoBrush);
    SetFont(T.ScaleFont);
}

// Trees with a common height axis get a ruled axis under the whole tree; others get a bar of one
// given length. Without branch lengths there is nothing to measure.
void TTreePainter::DrawScale()
{
    if (T.TopologyOnlyNow)
        return;
    SetScalePen();
    if (T.isLinearized || T.ForceLinearized || T.ShowSamplingTimeScale)
        DrawScaleAxis();
    else
        DrawDistanceScale();
}

void TTreePainter::DrawDistanceScale()
{
    if (!T.ShowScale || T.ScaleValue <= 0)
        return;
    // The size pass left room for the scale by the font's own height; a
    // radiation tree's bar stands that far above the bottom, so a font of
    // the default size (height 0) must count as drawn or the bar falls off.
    const int s = T.TreeStyle() == tsRadiation ? FontPixels(T.ScaleFont) : T.ScaleFont.AbsHeight();
    // Starts further right when a root stub is drawn.
    const int x0 = T.isRooted && T.ShowRoot ? 160 : 60;
    int y = S.Canvas.height() - 4 * s;
    if (T.TreeStyle() != tsRadiation)
        y -= 40;
    const int len = Round(T.ScaleValue * T.XScale);
    const int x1 = x0 + len;
    P.drawLine(x0, y, x1, y);
    P.drawLine(x0, y - 4, x0, y + 4);
    P.drawLine(x1, y - 4, x1, y + 4);
    QString text = T.ScaleText;
    if (!T.ScaleUnit.isEmpty())
        text += QLatin1Char(' ') + T.ScaleUnit;
    P.setPen(ToQColor(T.ScaleFont.Color));
    // Centres the text under the bar: for a bar from 60 to 160 and a text 40 wide it starts at 90.
    TextAt((len + 2 * x0 - TextW(text)) / 2, y + 19 - FMetrics->ascent() + FMetrics->ascent(),
           text);
}

void TTreePainter::DrawScaleAxis()
{
    const bool timeScale =
        T.MaxHeight > 1e-15 && !T.TopologyOnlyNow && std::fabs(T.TimeScaleValue) >= 1e-15;
    // The time scale needs a tree with some height and a step that is not practically zero.
    const bool showTime = timeScale && (T.ShowTimeScale || T.ShowSamplingTimeScale);
    if (!T.ShowScale && !showTime)
        return;
    // The size pass left room for the scale by the font's own height.
    const int s = T.ScaleFont.AbsHeight();
    const int y = S.Canvas.height() - 4 * s - 40;
    const int x0 = T.LeftMargin;
    // Height is counted from the tips on the right back to the root on the left. With a MaxHeight
    // of 2, an XScale of 100 and x0 at 50, height 2 is at x 50 and height 0 at x 250.
    auto xOf = [&](double v) { return Round((T.MaxHeight - v) * T.XScale) + x0; };
    // Kept because each label changes the pen to the font's colour, and the next tick needs the
    // axis pen again.
    const QPen axisPen = P.pen();
    P.drawLine(x0, y, x0 + Round(T.MaxHeight * T.XScale), y);
    int lastDistanceWidth = 0;
    // With both scales on one line, distances have their ticks and numbers below it and times
    // above. A single scale has ticks on both sides.
    const bool both = T.ShowScale && showTime;
    if (T.ShowScale && T.ScaleValue > 0) {
        const int d = DecimalsOf(T.ScaleText);
        const TAxisTicks ticks = AxisTicks(T.MaxHeight, T.ScaleValue, T.ScaleTick);
        P.setPen(axisPen);
        for (double v : ticks.Minor)
            P.drawLine(xOf(v), both ? y : y - 2, xOf(v), y + 2);
        for (double v : ticks.Major) {
            const int x = xOf(v);
            P.setPen(axisPen);
            P.drawLine(x, both ? y : y - 6, x, y + 6);
            const QString label = Fixed(v, d);
            lastDistanceWidth = TextW(label);
            P.setPen(ToQColor(T.ScaleFont.Color));
            TextAt(x - lastDistanceWidth / 2, y + 11, label);
        }
        // Placed past the right end by the width of the last number, so as not to touch it.
        if (!T.ScaleUnit.isEmpty())
            TextAt(x0 + Round(T.MaxHeight * T.XScale) + lastDistanceWidth, y + 11, T.ScaleUnit);
    }
    // Tick positions are divided by the factor, so it has to be above zero.
    if (showTime && T.TimeFactor > 0) {
        const int e = DecimalsOf(T.TimeText);
        // Time ticks are counted in time units, then placed in branch-length units.
        const TAxisTicks ticks =
            AxisTicks(T.MaxHeight * T.TimeFactor, T.TimeScaleValue, T.TimeScaleTick);
        int lastTimeWidth = 0;
        P.setPen(axisPen);
        for (double v : ticks.Minor)
            P.drawLine(xOf(v / T.TimeFactor), y - 2, xOf(v / T.TimeFactor),
                       T.ShowScale ? y : y + 2);
        for (double v : ticks.Major) {
            // With a factor of 50 and a height of 2 the axis covers 100 time units, and the tick
            // for 50 units stands at height 1, the middle.
            const int x = xOf(v / T.TimeFactor);
            P.setPen(axisPen);
            P.drawLine(x, y - 6, x, T.ShowScale ? y : y + 6);
            // LatestTime moves the numbers only; the ticks stay where the heights put them.
            const QString label = Fixed(v + T.LatestTime, e);
            lastTimeWidth = TextW(label);
            P.setPen(ToQColor(T.ScaleFont.Color));
            TextAt(x - lastTimeWidth / 2, T.ShowScale ? y - 6 - s - 5 : y + 11, label);
        }
        if (!T.TimeUnit.isEmpty())
            TextAt(x0 + Round(T.MaxHeight * T.XScale) + std::max(lastTimeWidth, lastDistanceWidth),
                   T.ShowScale ? y - 6 - s - 5 : y + 11, T.TimeUnit);
    }
}

void TTreePainter::DrawCircleScale()
{
    if (T.TopologyOnlyNow || !T.ShowScale || T.ScaleValue == 0.0)
        return;
    SetScalePen();
    // The direction in which the circle begins: straight up for a StartAngle of 0, and 30 degrees
    // further clockwise for each unit. m is at right angles to it, on the side away from the first
    // name.
    const double l = (0.5 - T.StartAngle / 6.0) * Pi;
    const double m = l + Pi / 2;
    const int s = FontPixels(T.ScaleFont);
    // The first tip in drawing order is the one next to the scale, so its radius and its name's
    // height set the distance to keep.
    const TNode *leaf = T.Root;
    while (!IsTip(leaf))
        leaf = leaf->Des1;
    double g = FontPixels(T.OTU_Font);
    if (leaf->Compressed && !leaf->IsOTU) {
        g *= 1.5;
        leaf = leaf->Des1;
    }
    const QPoint c = CircleCentre(T, S);
    // Turns a distance from the centre and a sideways offset into a canvas point, so the scale is
    // laid out as if it were upright.
    auto at = [&](double radius, double side) {
        return QPoint(c.x() + Round(radius * std::cos(l) + side * std::cos(m)),
                      c.y() - Round(radius * std::sin(l) + side * std::sin(m)));
    };
    const int d = DecimalsOf(T.ScaleText);
    const double outer = leaf->Radius;
    if (T.isLinearized) {
        const double R = T.Radius;
        // J is the radius that belongs to the greatest height. The centre margin is a percentage
        // of the radius, and a shown root takes another 0.4 of the radius.
        double J = T.CenterMargin() * R / 100.0;
        if (T.isRooted && T.ShowRoot)
            J -= 0.4 * T.Radius;
        P.drawLine(at(R, g), at(J, g));
        // The small addition keeps a tick that falls on the end: 0.3 / 0.1 comes out just under 3
        // and would otherwise be cut to 2.
        const int majors = int(T.MaxHeight / T.ScaleValue + 1e-9);
        for (int i = 0; i <= majors; ++i) {
            // Tick 0 is at the rim, and each further one moves inwards by its share of the height.
            const double rho = R - i * (R - J) * T.ScaleValue / T.MaxHeight;
            P.drawLine(at(rho, g), at(rho, g + s));
            const QString label = Fixed(i * T.ScaleValue, d);
            const QPoint pt = at(rho - s, 1.5 * s + g);
            TextAt(pt.x(), pt.y(), label);
        }
    } else {
        // Without a common height there is only a bar of one scale length, laid inwards from the
        // first tip.
        const double len = T.ScaleValue * T.XScale;
        P.drawLine(at(outer, g), at(outer - len, g));
        P.drawLine(at(outer, g), at(outer, g + s));
        P.drawLine(at(outer - len, g), at(outer - len, g + s));
        const QString label = Fixed(T.ScaleValue, d);
        const QPoint pt = at(outer - len / 2, g + s);
        TextAt(pt.x() - TextW(label) / 2, pt.y(), label);
    }
}

// ---- Focus and calibration marks -----------------------------------------------

void TTreePainter::DrawFocus()
{
    // Outlines the focused node as a diamond or the focused branch as a band around its line,
    // without filling either, so the tree stays visible beneath. A focus on a hidden node shows
    // nothing.
    if (!T.TreeReady() || (!T.NodeFocused && !T.BranchFocused) || !T.Node.InRange(T.FocusedIndex))
        return;
    const TNode *p = T.Node[T.FocusedIndex];
    if (p->Hidden)
        return;
    const bool thick = T.IsGeneDups && T.NodeFocused && (p->IsGeneDup || p->IsSpeciation);
    QPen pen(ToQColor(T.NodeFocused ? clBlue : clLime));
    pen.setWidth(thick ? 3 : 1);
    P.setPen(pen);
    P.setBrush(Qt::NoBrush);
    // Half the branch pen plus 5 pixels, so the outline stays clear of thick lines.
    const int f = T.BranchPen.Width / 2 + 5;
    const QPoint n = T.CanvasPoint(p);
    if (T.NodeFocused) {
        const QPoint pts[4] = {{n.x(), n.y() - f - 1},
                               {n.x() + f + 1, n.y()},
                               {n.x(), n.y() + f + 1},
                               {n.x() - f - 1, n.y()}};
        P.drawPolygon(pts, 4);
        return;
    }
    // The root has no ancestor for the code below to measure from.
    if (!p->Anc) {
        DrawRootBranchFocus(f);
        return;
    }
    const QPoint a = T.CanvasPoint(p->Anc);
    if (T.TreeStyle() == tsTraditional && T.BranchStyle() == bsRectangular) {
        // Covers the horizontal part only, as the vertical part is shared with the ancestor's
        // connector.
        P.drawRect(QRect(QPoint(a.x() - f, n.y() - f), QPoint(n.x() + f, n.y() + f)));
        return;
    }
    if (T.TreeStyle() == tsTraditional && T.BranchStyle() == bsCurved) {
        const int dx = n.x() - a.x();
        // A curve shorter or flatter than the band's half width falls through to the straight
        // outline below.
        if (dx >= f && std::abs(n.y() - a.y()) >= f) {
            // A band between the curve shifted f up and f down, with a coarser
            // step than the branch itself, closed at both ends.
            const int steps = std::clamp(Round(dx / 25.0 * 3), 3, 15);
            std::vector<QPoint> band = CurvedBranchPoints(T, p, steps, -f);
            const std::vector<QPoint> lower = CurvedBranchPoints(T, p, steps, f);
            if (!band.empty()) {
                // The lower edge is added backwards, so that the outline runs round the band once
                // and doesn't cross itself.
                band.insert(band.end(), lower.rbegin(), lower.rend());
                P.drawPolygon(band.data(), int(band.size()));
                return;
            }
        }
    }
    // Reached by the straight, radiation and circle styles, and by curves that could not be
    // outlined as a band.
    QPoint from, to;
    StraightBranchEnds(T, S, p, from, to);
    DrawRotatedRect(from, to, f);
}

void TTreePainter::DrawRotatedRect(QPoint AFrom, QPoint ATo, int AHalfWidth)
{
    const double dx = ATo.x() - AFrom.x(), dy = ATo.y() - AFrom.y();
    const double length = std::hypot(dx, dy);
    if (length == 0) {
        P.drawRect(
            QRect(AFrom - QPoint(AHalfWidth, AHalfWidth), AFrom + QPoint(AHalfWidth, AHalfWidth)));
        return;
    }
    // The offset at right angles to the line: from (0, 0) to (30, 40) with a half width of 5 it is
    // (-4, 3). It is added on one side and subtracted on the other.
    const double ox = -dy / length * AHalfWidth, oy = dx / length * AHalfWidth;
    const QPoint off(Round(ox), Round(oy));
    const QPoint pts[4] = {AFrom + off, ATo + off, ATo - off, AFrom - off};
    P.drawPolygon(pts, 4);
}

// The root's branch is its stub when one is drawn; otherwise its connector, or in the circle style
// its two arcs, stand for it. In the remaining styles nothing is outlined.
void TTreePainter::DrawRootBranchFocus(int f)
{
    const TNode *r = T.Root;
    const QPoint n = T.CanvasPoint(r);
    if (T.TreeStyle() == tsTraditional && T.BranchStyle() == bsRectangular) {
        if (T.isRooted && T.ShowRoot) {
            P.drawRect(
                QRect(QPoint(T.LeftMargin - 25 - f, n.y() - f), QPoint(n.x() + f, n.y() + f)));
            return;
        }
        // The root's vertical connector, between the children drawn away from it.
        int top = n.y(), bottom = n.y();
        bool any = false;
        for (const TNode *d : {r->Des1, r->Des2}) {
            // A child at the root's own x has a branch of no length and doesn't extend the box.
            if (d->X == r->X)
                continue;
            const int y = T.CanvasPoint(d).y();
            top = any ? std::min(top, y) : y;
            bottom = any ? std::max(bottom, y) : y;
            any = true;
        }
        P.drawRect(QRect(QPoint(n.x() - f, top - f), QPoint(n.x() + f, bottom + f)));
        return;
    }
    if (T.TreeStyle() != tsCircle)
        return;
    // A band f wide on either side of the root's two arcs, closed at both ends.
    const TNode *d1 = FirstShownBelow(r, true), *d2 = FirstShownBelow(r, false);
    auto band = [&](double ARadius) {
        std::vector<QPoint> side1 = CircleArcPoints(T, S, r, d1, ARadius);
        const std::vector<QPoint> side2 = CircleArcPoints(T, S, r, d2, ARadius);
        std::reverse(side1.begin(), side1.end());
        // Both arcs begin at the root's point, so the second one's first point is left out.
        side1.insert(side1.end(), side2.begin() + 1, side2.end());
        return side1; // from d1's end through the root to d2's end
    };
    std::vector<QPoint> outline = band(r->Radius + f);
    // A root close to the centre would give a negative radius; the inner edge then shrinks to the
    // centre itself.
    std::vector<QPoint> inner = band(std::max(0.0, r->Radius - f));
    outline.insert(outline.end(), inner.rbegin(), inner.rend());
    P.drawPolygon(outline.data(), int(outline.size()));
}

// Draws the same diamond as the node focus around each calibrated node. A focused one is drawn
// thicker and in purple, so that it can still be told apart. Trees with sampling times get none.
void TTreePainter::DrawCalibrationMarkers()
{
    if (!T.ShowCalibrationMarkers || !T.TreeReady() || T.CalibratedNodes.empty() ||
        T.IsSamplingTimes)
        return;
    const int a = T.BranchPen.Width / 2 + 5;
    for (qint32 i : T.CalibratedNodes) {
        // The list is kept apart from the node array, so an index that doesn't belong to this tree
        // is passed over.
        if (!T.Node.InRange(i) || T.Node[i]->Hidden)
            continue;
        const bool focused = i == T.FocusedIndex && T.NodeFocused && !T.BranchFocused;
        QPen pen(ToQColor(focused ? clPurple : clRed));
        pen.setWidth(focused ? 3 : 2);
        P.setPen(pen);
        P.setBrush(Qt::NoBrush);
        const QPoint n = T.CanvasPoint(T.Node[i]);
        const QPoint pts[4] = {{n.x(), n.y() - a - 1},
                               {n.x() + a + 1, n.y()},
                               {n.x(), n.y() + a + 1},
                               {n.x() - a - 1, n.y()}};
        P.drawPolygon(pts, 4);
    }
}
