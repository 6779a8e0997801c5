// The values written beside internal nodes (node numbers, divergence times,
// data coverage, statistics) and the culling test that keeps the label
// passes of large trees to the visible part of the canvas.
#include "treecontrol/TreeCustomControl.h"

#include "foundation/VexaFormat.h"

#include <cmath>
#include <numbers>

namespace {

// Works out which values stand beside internal nodes and where, without drawing them.
// SetVisibleRect stores the visible part of the canvas, and IsNodeVisible tests nodes against it,
// so the rectangle has to be set before labels of a large tree are collected. NodeValueLabels
// returns text and colour for the traditional style; RadialStatistic treats one node drawn at an
// angle and adds position and rotation.
constexpr double Pi = std::numbers::pi;
constexpr qint32 clSilver = 0xC0C0C0;

int Round(double AValue)
{
    return int(RoundHalfToEven(AValue));
}

double Distance(const TNode *A, const TNode *B)
{
    return std::hypot(double(A->X - B->X), double(A->Y - B->Y));
}

} // namespace

// Adds the scroll offset to bring the clip into canvas coordinates, then cuts it to the canvas. A
// false return leaves the earlier VisibleRect in place.
bool TTreeCustomControl::SetVisibleRect(const QRect &AClip, const QPoint &AScroll, int ACanvasWidth,
                                        int ACanvasHeight)
{
    if (AClip.isEmpty())
        return false;
    const QRect visible =
        AClip.translated(AScroll).intersected(QRect(0, 0, ACanvasWidth, ACanvasHeight));
    if (visible.isEmpty())
        return false;
    VisibleRect = visible;
    return true;
}

// Errs towards true: a node also counts as visible when a near relative lies within 200 pixels of
// the visible area, because connecting lines may reach into view. Exports and trees under 100 taxa
// skip the test.
bool TTreeCustomControl::IsNodeVisible(const TNode *ANode) const
{
    if (ExportMode || FNoOfOTUs < 100)
        return true;
    if (!ANode)
        return false;
    const int left = std::max(0, VisibleRect.left() - 200);
    const int top = std::max(0, VisibleRect.top() - 200);
    const int right = VisibleRect.right() + 200;
    const int bottom = VisibleRect.bottom() + 200;
    auto inside = [&](const TNode *p) {
        return p && p->X >= left && p->X <= right && p->Y >= top && p->Y <= bottom;
    };
    if (inside(ANode) || inside(ANode->Anc))
        return true;
    if (!ANode->IsOTU) {
        for (const TNode *d : {ANode->Des1, ANode->Des2}) {
            if (inside(d))
                return true;
            if (!d->IsOTU && (inside(d->Des1) || inside(d->Des2)))
                return true;
        }
    }
    if (ANode->IsOTU)
        return false;
    // Catches a vertical line whose two ends both lie outside: with a band from 800 to 1800, a
    // node at 500 and its child at 2500 cross it. X is ignored, so a node off to the side can be
    // kept too.
    auto crosses = [&](const TNode *a, const TNode *b) {
        return (a->Y >= bottom && b->Y <= top) || (a->Y <= top && b->Y >= bottom);
    };
    if (crosses(ANode, ANode->Des1) || crosses(ANode, ANode->Des2))
        return true;
    return ANode->Anc && crosses(ANode, ANode->Anc);
}

std::vector<TTreeCustomControl::TNodeValueLabel>
TTreeCustomControl::NodeValueLabels(TNodeValueKind AKind,
                                    const std::vector<const TNode *> *ANodes) const
{
    std::vector<TNodeValueLabel> labels;
    if (!Root || FTreeStyle != tsTraditional)
        return labels;
    const TTreeFont &font = AKind == nvNodeIds || AKind == nvStatistics ? StatsFont : TimesFont;
    const TNode *r1 = Root->Des1;
    const TNode *r2 = Root->Des2;
    const bool realRoot = isRooted && ShowRoot;
    const int total = GetNoOfNodes();
    const int interval = std::max(ProgressInterval, 1);
    int counted = 0;
    const size_t listed = ANodes ? ANodes->size() : 0;
    const int first = ANodes ? 0 : FNoOfOTUs + 1;
    const int last = ANodes ? int(listed) - 1 : total;
    for (int k = first; k <= last; ++k) {
        const TNode *p = ANodes ? (*ANodes)[size_t(k)] : Node[k];
        const int i = p->Index;
        if (ANodes && i <= FNoOfOTUs)
            continue;
        if (++counted % interval == 0)
            ReportProgress(
                Round(ANodes ? double(k + 1) / listed * 100.0 : double(i) / total * 100.0));
        // The root's time is a divergence from the outgroup, never estimated;
        // a child of it on a branch of no length is drawn on the root's line
        // and carries its own time there.
        const bool onRootLine = AKind == nvDivergenceTimes && p->Hidden && p->Anc == Root;
        // Nodes listed by the caller are not culled, so labels can be had for nodes outside the
        // visible area.
        if (p == Root || (p->Hidden && !onRootLine) || (!ANodes && !IsNodeVisible(p)))
            continue;
        TNodeValueLabel label;
        label.NodeIndex = i;
        label.Color = font.Color;
        switch (AKind) {
        case nvNodeIds:
            label.Text = QStringLiteral("(%1)").arg(p->Index);
            break;
        case nvDivergenceTimes:
            // A node at the tips' level has no time of its own: the outgroup
            // of a timetree, whose times are not estimated.
            if (p->Height <= 1e-12)
                continue;
            // A height of 0.05 with a TimeFactor of 100 and a LatestTime of 3 gives the time 8.
            label.Text = FloatToStrFixed(p->Height * TimeFactor + LatestTime, 8, TimeDecimals);
            if (p->IsOutgroup)
                label.Color = clSilver;
            break;
        case nvDataCoverage:
            label.Text =
                FloatToStrFixed(p->DataCoverage * 100.0, 15, CoverageDecimals) + QLatin1Char('%');
            break;
        case nvStatistics: {
            if (p->StatsPercent < StatsCutoff)
                continue;
            if (p->Anc == Root && !realRoot) {
                if (r1->IsOTU || r2->IsOTU)
                    continue;
                // One value stands for the two root branches: the farther child's.
                const TNode *sib = GetSibling(p);
                // On equal X the second child gives way, so the pair never gets two labels. The
                // nearer child is dropped even when the farther one failed the cutoff.
                if (p->X < sib->X || (p->X == sib->X && p == r2))
                    continue;
            }
            label.Text = QString::number(p->StatsPercent);
            break;
        }
        }
        labels.push_back(label);
    }
    return labels;
}

// Places the statistic along the branch that leads to the node. AResult is written after the last
// test, so a false return leaves it untouched.
bool TTreeCustomControl::RadialStatistic(const TNode *ANode, TRadialStatistic &AResult) const
{
    if (!ANode || !Root || ANode == Root)
        return false;
    if (ANode->Anc == Root) {
        if (Root->Des1->IsOTU || Root->Des2->IsOTU)
            return false;
        const TNode *sib = GetSibling(ANode);
        if (ANode->Sector > sib->Sector)
            return false;
    }
    if (ANode->StatsPercent < StatsCutoff)
        return false;
    const double angle = ANode->Angle;
    const bool left =
        (angle > Pi / 2 && angle < 3 * Pi / 2) || (angle > -3 * Pi / 2 && angle <= -Pi / 2);
    // Text on the left half gets an extra half turn so that it is not upside down. Orientation is
    // in tenths of a degree: 135 degrees becomes 315, stored as 3150.
    const double F = left ? angle + Pi : angle;
    AResult.Orientation = Round(F * 0.5 / Pi * 3600.0);
    AResult.Text = QString::number(ANode->StatsPercent);
    const int w = FMeasure.Width(StatsFont, AResult.Text);
    const int h = TextHeight(StatsFont);
    const int lw = GetLineWidth(ANode);
    // j runs along the branch, c across it; at angle 0 negative values mean towards the parent and
    // above the line. With line width 1, text width 20 and margins 3 and 1, j is -25 and c is -3,
    // so the text ends 5 pixels before the node.
    const double j = -(2.0 * lw + w + StatsMargin.x());
    double c = -(2.0 * lw + StatsMargin.y());
    const bool first = ANode->Anc->Des1 == ANode;
    const bool second = !first;
    if (FTreeStyle == tsCircle) {
        c -= h;
        if ((first && left) || (second && !left))
            c = StatsFont.AbsHeight() - c;
    } else {
        const TNode *a = ANode->Anc;
        const bool ownShort = Distance(a, ANode) < 2.0 * w + StatsMargin.x() + lw;
        auto descShort = [&](const TNode *d) {
            return !d->IsOTU &&
                   Distance(ANode, d) < w + StatsFont.AbsHeight() + StatsMargin.x() + lw;
        };
        const bool wide = (a == Root || a->Sector > 2 * Pi / 3) && ANode->Sector < Pi / 3;
        // Picks the side by child order and half of the circle; a narrow node under a wide parent
        // gets the opposite side.
        auto ownRule = [&]() {
            return left ? ((wide && second) || (!wide && first))
                        : ((!wide && second) || (wide && first));
        };
        bool negate;
        // If the node's own branch is long enough and exactly one child branch is short, that
        // child decides the side instead.
        if (ownShort) {
            negate = ownRule();
        } else if (!ANode->IsOTU && descShort(ANode->Des1) != descShort(ANode->Des2)) {
            const bool secondShort = descShort(ANode->Des2);
            negate = !wide && (left ? secondShort : !secondShort);
        } else {
            negate = ownRule();
        }
        if (negate)
            c = -c;
    }
    const double cf = std::cos(F);
    const double sf = std::sin(F);
    int x;
    int y;
    // On the turned half the text starts near the node and runs to the parent, so its width is
    // taken off: at angle Pi the numbers above give X + 25 - 20 = X + 5.
    if (left) {
        x = ANode->X - Round(j * cf - c * sf) - Round(w * cf);
        y = ANode->Y + Round(c * cf + j * sf) + Round(h * sf);
    } else {
        x = ANode->X + Round(c * sf + j * cf);
        y = ANode->Y - Round(j * sf - c * cf);
    }
    AResult.Position = QPoint(LeftMargin + x, TopMargin + y);
    return true;
}
