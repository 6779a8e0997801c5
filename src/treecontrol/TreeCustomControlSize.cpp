// The size pass of the tree control: how far names, brackets, labels and
// scales reach, which margins they need and how large the canvas must be.
#include "treecontrol/TreeCustomControl.h"

#include "foundation/VexaFormat.h"

#include <algorithm>
#include <cmath>

namespace {

// Traditional canvases stay below this height; rows are made thinner.
constexpr int MaxCanvasHeight = 262144;

int Round(double AValue)
{
    return int(RoundHalfToEven(AValue));
}

// Gives 2 for "0.05" and -1 for a text without a point.
int DecimalsOf(const QString &AText)
{
    const int dot = AText.indexOf(QLatin1Char('.'));
    return dot < 0 ? -1 : int(AText.size()) - dot - 1;
}

// A radiation tree's scale hangs from the bottom edge of the canvas, where
// the lowest names also reach: the bar 4 font heights up, an axis 40 pixels
// higher with its time labels above it. The room it takes, and a small gap,
// go below the tree so that the scale never lies over names or branches.
int RadiationScaleRoom(const TTreeCustomControl &T)
{
    if (T.TreeStyle() != tsRadiation || T.TopologyOnlyNow)
        return 0;
    // A font without a height is drawn at 13 pixels.
    const int s = T.ScaleFont.Height == 0 ? 13 : T.ScaleFont.AbsHeight();
    const bool distance = T.GetIsScale() && T.ShowScale;
    // With a font height of 12, a lone distance bar takes 56 pixels, one axis in the other modes
    // 98 and two axes 115.
    if (!(T.isLinearized || T.ForceLinearized || T.ShowSamplingTimeScale))
        return distance ? 4 * s + 8 : 0;
    const bool time = T.GetIsTimeScale() && (T.ShowTimeScale || T.ShowSamplingTimeScale);
    if (!distance && !time)
        return 0;
    return 4 * s + 50 + (distance && time ? s + 5 : 0);
}

} // namespace

bool TTreeCustomControl::GetIsTimeScale() const
{
    return GetIsScale() && std::fabs(TimeScaleValue) >= 1e-15;
}

// Positions come first because SetTreeSize measures the node coordinates. A scale value that is
// still practically zero is replaced at the end.
void TTreeCustomControl::UpdateTreeSize()
{
    if (!FTreeReady || SuppressPaint)
        return;
    CalcPosition();
    SetTreeSize();
    if (GetIsScale() && ShowScale && ScaleValue < 1e-13)
        SetScaleFromRoot();
}

// Measures how far the drawing of the nodes reaches and derives margins and canvas size from the
// extremes. Styles other than the traditional one also shift the nodes so that nothing measured
// lies at negative coordinates; the traditional one may be laid out again with thinner rows. Run
// it on fresh results of CalcPosition: a second run on shifted nodes would lose the shift recorded
// in CenterOffset.
void TTreeCustomControl::SetTreeSize()
{
    if (!FTreeReady || !Root)
        return;
    ++FLayoutStamp;
    const int nodes = GetNoOfNodes();
    const int interval = std::max(ProgressInterval, 1);
    // How far a taxon's or compressed cluster's name reaches from its point.
    auto nameReach = [this](const TNode *p) {
        // Adds up font height, line width, name and, for a marker, five more font heights: with
        // height 12, line width 1 and a name of 80 that is 12 + 2 + 80 = 94, or 154 with a marker.
        const TNodeAttrib *A = GetNodeAttrib(p);
        const TTreeFont &font = p->Compressed && !p->IsOTU ? A->CaptionFont : A->Font;
        int reach = A->Font.AbsHeight() + 2 * GetLineWidth(p);
        if (A->ShowTaxonName)
            reach += p->NameWidth;
        else if (A->ShowSpeciesName)
            reach += p->SpeciesNameWidth;
        if (GetTaxonMarkerToShow(p).Shape != msNone)
            reach += 5 * font.AbsHeight();
        return reach;
    };
    int maxX = 0;
    int maxY = 0;
    if (FTreeStyle != tsTraditional) {
        LeftMargin = TopMargin = OTU_Font.AbsHeight();
        int minX = 0, minY = 0;
        for (int i = 1; i <= nodes; ++i) {
            const TNode *p = Node[i];
            if (i % interval == 0)
                ReportProgress(Round(double(i) / nodes * 100.0));
            if (p->Hidden || !(p->IsOTU || p->Compressed))
                continue;
            const int b = nameReach(p);
            const int h = GetNodeAttrib(p)->Font.AbsHeight();
            double ax = p->X, ay = p->Y;
            // A compressed cluster's name is measured from midway between its two children, not
            // from the cluster's own node.
            if (p->Compressed && !p->IsOTU) {
                ax = (p->Des1->X + p->Des2->X) / 2.0;
                ay = (p->Des1->Y + p->Des2->Y) / 2.0;
            }
            int x, y;
            // Horizontal names reach sideways in full, with six font heights allowed up or down.
            // Turned names follow the branch angle, so a reach of 94 at 60 degrees gives 47 across
            // and 81 up.
            if (HorzTaxonName) {
                x = int(ax) + (std::cos(p->Angle) >= 0 ? b : -b);
                y = int(ay) + (std::sin(p->Angle) >= 0 ? -6 * h : 6 * h);
            } else {
                x = int(ax) + Round(b * std::cos(p->Angle));
                y = int(ay) - Round(b * std::sin(p->Angle));
            }
            if (x < minX)
                minX = x;
            else if (x > maxX)
                maxX = x;
            if (y < minY)
                minY = y;
            else if (y > maxY)
                maxY = y;
        }
        // Hidden nodes move too, so relative positions hold. With x from -150 to 200 and a margin
        // of 12, the width becomes 200 + 24 + 150 = 374.
        for (int i = 1; i <= nodes; ++i) {
            Node[i]->X -= minX;
            Node[i]->Y -= minY;
        }
        CenterOffset = QPoint(-minX, -minY);
        maxX += 2 * LeftMargin - minX;
        maxY += 2 * TopMargin - minY + RadiationScaleRoom(*this);
    } else {
        ReportProgress(10);
        for (;;) {
            maxX = maxY = 0;
            for (int i = 1; i <= nodes; ++i) {
                const TNode *p = Node[i];
                if (p->Hidden)
                    continue;
                const bool cluster = p->Compressed && !p->IsOTU;
                // Outside topology mode a compressed cluster extends to its children, so its name
                // is measured from the first child's x.
                int x = (cluster && !TopologyOnlyNow ? p->Des1->X : p->X) + 2 * GetLineWidth(p);
                // The line width is already in x, so it is taken back out of the reach, and so is
                // the font height; name and marker remain.
                if (p->IsOTU || p->Compressed)
                    x += nameReach(p) - GetNodeAttrib(p)->Font.AbsHeight() - 2 * GetLineWidth(p);
                if (p->IsOTU && ShowCharState())
                    x +=
                        FMeasure.Width(CharStateFont, p->CharState) + 2 * CharStateFont.AbsHeight();
                const int y = cluster && !TopologyOnlyNow ? std::max(p->Y, p->Des2->Y) : p->Y;
                maxX = std::max(maxX, x);
                maxY = std::max(maxY, y);
            }
            for (int i = 1; i <= nodes; ++i) {
                const TNode *p = Node[i];
                if (p == Root || p->Compressed)
                    continue;
                // A node whose attributes differ from its parent's may have a bracket column that
                // reaches farther than the names.
                if (p->AttrIndex != p->Anc->AttrIndex ||
                    p->GroupAttrIndex != p->Anc->GroupAttrIndex)
                    maxX = std::max(maxX, p->BracketX + GetNodeAttrib(p)->ColumnWidth);
            }
            if (isLinearized || ShowSamplingTimeScale) {
                auto room = [this](const QString &AText, const QString &AUnit) {
                    const int d = DecimalsOf(AText);
                    return 2 * FMeasure.Width(ScaleFont, FloatToStrFixed(0.0, 15, std::max(d, 0))) +
                           Round(MaxHeight * XScale) +
                           FMeasure.Width(ScaleFont, AUnit + QStringLiteral("XXX"));
                };
                if (GetIsScale() && ShowScale)
                    maxX = std::max(maxX, room(ScaleText, ScaleUnit));
                if (GetIsTimeScale() && (ShowTimeScale || ShowSamplingTimeScale))
                    maxX = std::max(maxX, room(ShowScale ? ScaleText : TimeText, TimeUnit));
            }
            LeftMargin = isRooted && ShowRoot ? 65 : 40;
            int leftEdge = 0;
            for (int i = FNoOfOTUs + 1; i <= nodes; ++i) {
                const TNode *p = Node[i];
                if (p == Root || p->Hidden)
                    continue;
                // Leaves out a root child whose sibling is a taxon, and the nearer of the two root
                // children.
                if (p->Anc == Root) {
                    const TNode *sib = GetSibling(p);
                    if (sib->IsOTU || sib->X > p->X)
                        continue;
                }
                // The first enabled label type in the order below sets the edge. A node at 10 with
                // a label 40 wide and a pen of 2 has its edge at 10 - 40 - 14 = -44, which asks
                // for a left margin of 84.
                const int pen = 2 * BranchPen.Width + 10;
                int edge = 0;
                if (ShowNodeIds)
                    edge = p->X - FMeasure.Width(StatsFont, QStringLiteral("(%1)").arg(p->Index)) -
                           pen;
                else if (ShowStats)
                    edge = p->X - FMeasure.Width(StatsFont, QString::number(p->StatsPercent)) - pen;
                else if (ShowDivergenceTimes)
                    edge = p->X -
                           FMeasure.Width(TimesFont,
                                          FloatToStrFixed(p->Height * TimeFactor + LatestTime, 8,
                                                          TimeDecimals)) -
                           pen;
                else if (ShowDataCoverage)
                    edge = p->X -
                           FMeasure.Width(TimesFont,
                                          FloatToStrFixed(p->DataCoverage, 8, TimeDecimals)) -
                           pen;
                leftEdge = std::min(leftEdge, edge);
            }
            LeftMargin = std::max(LeftMargin, 40 - leftEdge);
            if (isLinearized && !TopologyOnlyNow && ShowHeightErrBar && HeightErrBarProc) {
                for (int i = FNoOfOTUs + 1; i <= nodes; ++i) {
                    const TNode *p = Node[i];
                    if (p == Root || p->X == p->Anc->X)
                        continue;
                    double below = 0.0, above = 0.0;
                    HeightErrBarProc(p->Index, below, above);
                    // Error bars are turned from heights into pixels: 0.5 below at 200 pixels per
                    // unit from x 30 ends at -70, so the margin grows to 110.
                    LeftMargin = std::max(LeftMargin, 40 - (p->X - Round(below * XScale)));
                    maxX = std::max(maxX, Round(above * XScale) + p->X + 10);
                }
            }
            TopMargin = OTU_Font.AbsHeight();
            const TTreeFont *labelFont = isStats ? &StatsFont : isTimes ? &TimesFont : nullptr;
            if (labelFont) {
                const int margin = isStats ? StatsMargin.y() : TimesMargin.y();
                for (int i = 1; i <= nodes; ++i) {
                    const TNode *p = Node[i];
                    if (p == Root || p->Hidden)
                        continue;
                    // Room is kept on both sides of the node: below it the canvas grows, and above
                    // the top edge the top margin does.
                    maxY = std::max(maxY, labelFont->AbsHeight() + p->Y + margin + 2);
                    const int top = p->Y - labelFont->AbsHeight() - margin - 2;
                    if (top < 0)
                        TopMargin = std::max(TopMargin, -top);
                }
            }
            if (GetIsBranchLength() && ShowBLen())
                TopMargin = std::max(TopMargin, BLensFont.AbsHeight() + 5);
            TopMargin += 5;
            // The left margin is added here, after the labels and error bars above have had their
            // chance to widen it.
            maxX += LeftMargin + 40;
            const int s = ScaleFont.AbsHeight();
            const int p = FPixelsPerOTU;
            const bool timeBar = GetIsTimeScale() && ShowTimeScale;
            // With a top margin of 17, a lowest point of 600, rows of 20 and a scale font of 12,
            // two axes give 34 + 600 + 20 + 120 + 16 = 790 and one gives 742.
            if (isLinearized) {
                if (ShowScale && timeBar)
                    maxY = 2 * TopMargin + maxY + p + 10 * s + 16;
                else if (ShowScale || timeBar)
                    maxY = 2 * TopMargin + maxY + p + 6 * s + 16;
                else
                    maxY += 2 * TopMargin;
            } else if (ShowSamplingTimeScale && !TopologyOnlyNow) {
                maxY = 2 * TopMargin + maxY + p + 10 * s + 16;
            } else if (GetIsScale() && ShowScale && !TopologyOnlyNow) {
                maxY = 2 * TopMargin + maxY + p + 6 * s + 16;
            } else {
                maxY += 2 * TopMargin + 16;
            }
            if (maxY < MaxCanvasHeight || FPixelsPerOTU <= 1)
                break;
            // Spreads the excess over the taxa and keeps a quarter of what is left: rows of 20, a
            // height of 300000 and 15000 taxa give (20 - 2.52) * 0.25, cut to 4. The result is at
            // least 1 and below the old value, so the loop ends.
            FPixelsPerOTU = std::max(
                1, int(std::trunc((FPixelsPerOTU - double(maxY - MaxCanvasHeight) / FNoOfOTUs) *
                                  0.25)));
            // Heights and then positions have to follow the new row height before the next round
            // measures them.
            SetClusterHeights(Root);
            CalcPosition();
        }
    }
    CanvasWidth = maxX;
    CanvasHeight = maxY;
}
