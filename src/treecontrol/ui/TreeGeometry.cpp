/*
 * Turns laid-out nodes, their attributes and pens into canvas points, colours and attribute
 * indices. The node coordinates must be current, since the functions read what the layout pass
 * left in the tree; UpdateTreeSize runs that pass and returns the canvas state that the circle
 * functions take as input. Branch shapes come from CurvedBranchPoints or StraightBranchEnds,
 * depending on the style. The attribute functions climb towards the root to find whose settings
 * apply, and the last two functions place a subtree's caption and picture around its bracket.
 */
#include "treecontrol/ui/TreeGeometry.h"

#include "foundation/VexaFormat.h"
#include "treecontrol/TreeCustomControl.h"

#include <QFontMetrics>
#include <cmath>

namespace {

// Halves go to the even neighbour, so 2.5 becomes 2 and 3.5 becomes 4.
int Round(double AValue)
{
    return int(RoundHalfToEven(AValue));
}

} // namespace

// The lowest byte is red, so 0x0000FF gives pure red and 0xFF0000 pure blue.
QColor ToQColor(qint32 AColor)
{
    if (AColor < 0)
        return Qt::black;
    return QColor(AColor & 0xFF, (AColor >> 8) & 0xFF, (AColor >> 16) & 0xFF);
}

QPen ToQPen(const TTreePen &APen, Qt::PenCapStyle ACap)
{
    // Indexed by the number of the pen style, so the order must follow that enum; numbers outside
    // the table fall back to a solid line.
    static const Qt::PenStyle styles[] = {Qt::SolidLine,   Qt::DashLine,       Qt::DotLine,
                                          Qt::DashDotLine, Qt::DashDotDotLine, Qt::SolidLine,
                                          Qt::SolidLine,   Qt::NoPen};
    const int s = int(APen.Style);
    QPen pen(ToQColor(APen.Color));
    pen.setStyle(s >= 0 && s < 8 ? styles[s] : Qt::SolidLine);
    // Only solid pens keep their width: a dashed pen of width 3 is drawn 1 pixel wide. A solid
    // width of 0 is raised to 1.
    pen.setWidth(APen.Style == psSolid ? std::max(1, int(APen.Width)) : 1);
    pen.setCapStyle(ACap);
    pen.setJoinStyle(Qt::MiterJoin);
    return pen;
}

TTreeDrawState DrawStateOf(const TTreeCustomControl &ATree)
{
    // Bitmaps of the tree have sides that are multiples of 4, as stored sessions expect.
    return TTreeDrawState{QSize(ATree.CanvasWidth / 4 * 4, ATree.CanvasHeight / 4 * 4),
                          ATree.CenterOffset};
}

TTreeDrawState UpdateTreeSize(TTreeCustomControl &ATree)
{
    ATree.UpdateTreeSize();
    return DrawStateOf(ATree);
}

QPoint CircleCentre(const TTreeCustomControl &ATree, const TTreeDrawState &AState)
{
    return AState.CentreOffset + QPoint(ATree.LeftMargin, ATree.TopMargin);
}

// Pairs the ancestor's radius with the node's own angle, so the branch runs straight outwards from
// the centre. The sine is subtracted because canvas y grows downwards. A node without an ancestor
// starts at the centre itself.
QPoint CircleBranchStart(const TTreeCustomControl &ATree, const TTreeDrawState &AState,
                         const TNode *ANode)
{
    const QPoint c = CircleCentre(ATree, AState);
    const double r = ANode->Anc ? ANode->Anc->Radius : 0.0;
    return QPoint(c.x() + Round(r * std::cos(ANode->Angle)),
                  c.y() - Round(r * std::sin(ANode->Angle)));
}

namespace {

// The two ends of the curve a curved branch lies on. Normally the branch
// itself; in a cladogram consecutive branches share one smooth curve from
// where the path last turns to the outermost tip.
void CurveEnds(const TTreeCustomControl &T, const TNode *ANode, QPoint &S, QPoint &E)
{
    S = T.CanvasPoint(ANode->Anc);
    E = T.CanvasPoint(ANode);
    if (!T.TopologyOnlyNow)
        return;
    // The side of the ancestor the node hangs on decides which way the walks below go: second
    // children follow Des2 outwards, first children Des1.
    const bool second = ANode->Anc->Des2 == ANode;
    const TNode *e = ANode;
    while (!(e->IsOTU || e->Compressed))
        e = second ? e->Des2 : e->Des1;
    E = T.CanvasPoint(e);
    const TNode *s = ANode->Anc;
    const bool turns = second ? ANode->Anc->Y >= ANode->Y : ANode->Anc->Y <= ANode->Y;
    if (!turns) {
        const TNode *p = ANode;
        // Climbs as long as the path keeps its vertical direction. For second children at y 50, 40
        // and 30 below an ancestor at y 35, the walk stops at the node with y 30, which becomes
        // the start. A step onto an ancestor from its other side is the last one taken. The first
        // step always succeeds here, so the start is never ANode itself.
        while (p->Anc && (second ? p->Y >= p->Anc->Y : p->Y <= p->Anc->Y)) {
            const bool sideChanges = second ? p->Anc->Des1 == p : p->Anc->Des2 == p;
            p = p->Anc;
            if (sideChanges || !p->Anc)
                break;
        }
        s = p;
    }
    S = T.CanvasPoint(s);
}

} // namespace

std::vector<QPoint> CurvedBranchPoints(const TTreeCustomControl &ATree, const TNode *ANode)
{
    const QPoint a = ATree.CanvasPoint(ANode->Anc);
    const QPoint e = ATree.CanvasPoint(ANode);
    const int dx = e.x() - a.x();
    if (dx < 8 || std::abs(e.y() - a.y()) < 8)
        return {a, e};
    // Three thirds of dx / 9 steps make segments of about 3 pixels: a dx of 90 gives 10 steps per
    // third and 30 segments. The lower limit of 3 keeps short curves round, and the upper one caps
    // the points of very long branches.
    std::vector<QPoint> points =
        CurvedBranchPoints(ATree, ANode, std::clamp(Round(dx / 9.0), 3, 200), 0);
    if (points.empty())
        return {a, e};
    return points;
}

std::vector<QPoint> CurvedBranchPoints(const TTreeCustomControl &ATree, const TNode *ANode,
                                       int AStepsPerThird, int AShift)
{
    const QPoint a = ATree.CanvasPoint(ANode->Anc);
    const QPoint e = ATree.CanvasPoint(ANode);
    const int dx = e.x() - a.x();
    QPoint S, E;
    CurveEnds(ATree, ANode, S, E);
    // The division by xe - xs below needs a curve that runs to the right.
    if (dx <= 0 || E.x() <= S.x())
        return {};
    const int u = AStepsPerThird;
    const double xs = S.x(), ys = S.y(), xe = E.x(), ye = E.y();
    // Two elliptical arcs meet here, a third of the way along, where y has covered a third of the
    // rise. From (0, 0) to (90, 30) the joint is (30, 10), and both arcs have slope 1 there, so no
    // kink shows. At the two ends of the curve the arcs run level.
    const double xj = Round((2 * xs + xe) / 3);
    const double delta = ye - ys;
    const double t = std::fabs(delta) * std::sqrt(3.0) / (xe - xs);
    const double sign = ye >= ys ? 1.0 : -1.0;
    std::vector<QPoint> points;
    points.reserve(size_t(3 * u + 1));
    points.emplace_back(a.x(), a.y() + AShift);
    for (int k = 1; k < 3 * u; ++k) {
        const int x = a.x() + Round(double(dx) / u / 3 * k);
        double y;
        // The max keeps a rounded x from making the root's argument negative, which would yield
        // NaN.
        if (x < xj)
            y = ys / 3 + 2 * ye / 3 -
                sign *
                    std::sqrt(std::max(0.0, 4.0 / 9 * delta * delta - t * t * (x - xs) * (x - xs)));
        else if (x > xj)
            y = 4 * ys / 3 - ye / 3 +
                sign * std::sqrt(
                           std::max(0.0, 16.0 / 9 * delta * delta - t * t * (x - xe) * (x - xe)));
        else
            y = (2 * ys + ye) / 3;
        points.emplace_back(x, Round(y) + AShift);
    }
    // Both end points are the nodes' own positions, not curve values, so the branch meets its
    // neighbours exactly even when the curve spans several branches.
    points.emplace_back(e.x(), e.y() + AShift);
    return points;
}

void StraightBranchEnds(const TTreeCustomControl &ATree, const TTreeDrawState &AState,
                        const TNode *ANode, QPoint &AFrom, QPoint &ATo)
{
    ATo = ATree.CanvasPoint(ANode);
    AFrom = ATree.TreeStyle() == tsCircle ? CircleBranchStart(ATree, AState, ANode)
                                          : ATree.CanvasPoint(ANode->Anc);
}

namespace {

// The attribute of the nearest shown ancestor that is not branch-only (the root's at the top).
int OuterAttribIndex(const TTreeCustomControl &ATree, const TNode *ANode)
{
    const TNode *p = ANode->Anc;
    for (; p && p != ATree.Root; p = p->Anc)
        if (ATree.GetNodeAttrib(p)->BranchOption != boBranchOnly && !p->Hidden)
            break;
    return p ? p->AttrIndex : 0;
}

} // namespace

// A branch-only attribute applies to the topmost branch that carries it. If a node has attribute 3
// and its ancestor 0, the branch gets 3; a child that also has 3 matches its ancestor and takes
// the outer attribute instead.
int BranchAttribIndex(const TTreeCustomControl &ATree, const TNode *ANode)
{
    if (!ANode->Anc)
        return 0;
    const TNodeAttrib *A = ATree.GetNodeAttrib(ANode);
    if (A->BranchOption == boFullBranch || A->BranchOption == boHalfBranch)
        return ANode->AttrIndex;
    if (A->BranchOption == boBranchOnly && ANode->AttrIndex != ANode->Anc->AttrIndex)
        return ANode->AttrIndex;
    return OuterAttribIndex(ATree, ANode);
}

int FontPixels(const TTreeFont &AFont)
{
    return AFont.Height == 0 ? 13 : AFont.AbsHeight();
}

TAxisTicks AxisTicks(double AMaxHeight, double AStep, double AMinorStep)
{
    // The negated comparisons also turn away NaN, and the result then has no ticks at all.
    TAxisTicks ticks;
    if (!(AStep > 0) || !(AMaxHeight > 0))
        return ticks;
    // A value that misses a bound only by rounding still counts as on it.
    const double slack = 1e-9 * AStep;
    // The small addition rescues exact multiples: 0.3 / 0.1 comes out just below 3 and would
    // otherwise lose its last tick.
    const int majors = int(AMaxHeight / AStep + 1e-9);
    const bool minor = AMinorStep > 0 && AMinorStep < AStep;
    const int minors = minor ? int(AStep / AMinorStep + 1e-9) : 0;
    for (int i = 0; i <= majors; ++i) {
        const double v = i * AStep;
        ticks.Major.push_back(v);
        // The last minor tick may coincide with the next major one: with steps 1 and 0.25, j = 4
        // gives v + 1. Callers should expect values that occur in both lists.
        for (int j = 1; j <= minors; ++j) {
            const double m = v + j * AMinorStep;
            if (m > AMaxHeight + slack)
                break;
            ticks.Minor.push_back(m);
        }
    }
    return ticks;
}

// Differs from BranchAttribIndex for branch-only attributes: their own index is never returned
// here, not even at the topmost node, because the subtree below stays in the outer attribute.
int EnclosingAttribIndex(const TTreeCustomControl &ATree, const TNode *ANode)
{
    if (!ANode->Anc)
        return 0;
    const TBranchOption option = ATree.GetNodeAttrib(ANode)->BranchOption;
    if (option != boNoBranch && option != boBranchOnly)
        return ANode->AttrIndex;
    return OuterAttribIndex(ATree, ANode);
}

const TNode *FirstShownBelow(const TNode *ANode, bool AFirstSide)
{
    const TNode *d = AFirstSide ? ANode->Des1 : ANode->Des2;
    // Stops at a taxon even if it is hidden, since the chain ends there. ANode itself must be an
    // internal node.
    while (d->Hidden && !d->IsOTU)
        d = AFirstSide ? d->Des1 : d->Des2;
    return d;
}

std::vector<QPoint> CircleArcPoints(const TTreeCustomControl &ATree, const TTreeDrawState &AState,
                                    const TNode *ANode, const TNode *AEnd, double ARadius)
{
    const QPoint c = CircleCentre(ATree, AState);
    const QPoint n = ATree.CanvasPoint(ANode), d = ATree.CanvasPoint(AEnd);
    // One step per pixel of the larger extent: ends 300 apart in x and 40 in y give 300 steps and
    // 301 points.
    const int steps =
        std::clamp(std::max(std::abs(d.x() - n.x()), std::abs(d.y() - n.y())), 2, 600);
    std::vector<QPoint> arc(size_t(steps) + 1);
    for (int k = 0; k <= steps; ++k) {
        // AEnd supplies only its angle here, so it may lie at another radius than the arc.
        const double th = ANode->Angle + (AEnd->Angle - ANode->Angle) * k / steps;
        arc[size_t(k)] =
            QPoint(c.x() + Round(ARadius * std::cos(th)), c.y() - Round(ARadius * std::sin(th)));
    }
    return arc;
}

// Picture sizes are the picture's own pixels, as in the caption column's
// width: one layout unit is one pixel.
QPoint SubtreeCaptionPoint(const TNodeAttrib &A, const TSubtreeLabelBox &B)
{
    const int h = FontPixels(A.CaptionFont);
    const int T = B.Top, Bt = B.Bottom, mid = (T + Bt) / 2;
    int x = B.BracketX;
    if (A.ShowBracket)
        x = B.BracketX + B.NodeIdWidth + A.BracketLineWidth() + h / 2;
    if (!(A.HasImage() && A.ShowImage))
        return QPoint(x + h / 2, mid - h / 2);
    const int pw = A.Image.width(), ph = A.Image.height(), cw = B.CaptionWidth;
    // When the bracket is too short for picture and caption, the stack is laid out from its top
    // instead of its middle. With h 10, ph 30 and Top 100, a Bottom of 150 leaves 50 against 70,
    // so a gaTop caption goes to y 170; with Bottom 200 it goes to 150 + 15 + 40 = 205.
    const bool small = Bt - T < 4 * h + ph;
    switch (A.ImagePosition) {
    case gaLeft:
        return QPoint(x + 3 * h + pw, mid + 2 * h);
    case gaRight:
        return QPoint(x + h, mid + 2 * h);
    case gaTop:
    case gaBottom:
        // A caption narrower than the picture is centred on it.
        x += cw < pw ? pw / 2 + h - cw / 2 : h;
        if (A.ImagePosition == gaTop)
            return QPoint(x, small ? ph + 4 * h + T : mid + ph / 2 + 4 * h);
        return QPoint(x, small ? 4 * h + T : mid - ph / 2);
    }
    return QPoint(x + h, mid + 2 * h);
}

QPoint SubtreeImagePoint(const TNodeAttrib &A, const TSubtreeLabelBox &B)
{
    const int h = FontPixels(A.CaptionFont);
    const int T = B.Top, Bt = B.Bottom, mid = (T + Bt) / 2;
    const int pw = A.Image.width(), ph = A.Image.height(), cw = B.CaptionWidth;
    const bool vertical = A.ImagePosition == gaTop || A.ImagePosition == gaBottom;
    int x = B.BracketX + 2 * h;
    // A compressed cluster gets no room for a bracket; it makes room for its marker further down
    // instead.
    if (!A.Compressed && A.ShowBracket)
        x += 2 * h + 4 * A.BracketLineWidth();
    if (A.CaptionVisible()) {
        if (A.ImagePosition == gaRight)
            x += cw;
        else if (vertical && cw > pw)
            // A picture narrower than the caption above or below it is centred under it.
            x += (cw - pw) / 2 - h;
    }
    if (A.Compressed && A.ShowTaxonMarker && A.Marker.Shape != msNone)
        x += 5 * h;
    int y;
    // A tip's picture is centred on the node, others on the bracket, and each starts at the top
    // when the bracket is shorter than needed. With h 10, ph 30 and a bracket from 100 to 200, a
    // visible caption puts a gaTop picture at y 115 and a gaBottom one at 155.
    if (B.NodeIsTip)
        y = Bt - T < ph ? T : B.NodeY - ph / 2;
    else if (A.CaptionVisible() && A.ImagePosition == gaTop)
        y = Bt - T < ph + 4 * h ? T : mid - 2 * h - ph / 2;
    else if (A.CaptionVisible() && A.ImagePosition == gaBottom)
        y = Bt - T < ph + 4 * h ? 4 * h + T : mid + 2 * h - ph / 2;
    else
        y = Bt - T < ph ? T : mid - ph / 2;
    return QPoint(x, y);
}
