#pragma once

// What the tree painter, the hit tests and the outputs share: the drawn
// canvas and the shapes of branches that are
// not straight lines. Everything here is plain geometry on the tree model and
// runs without a window.

#include <QColor>
#include <QPen>
#include <QPoint>
#include <QSize>
#include <vector>

class TTreeCustomControl;
struct TNode;
struct TTreePen;

// The canvas the tree is drawn on: its size (both sides multiples of 4) and,
// in the radial styles, where the centre of the layout lies before margins.
struct TTreeDrawState
{
    QSize Canvas;
    QPoint CentreOffset;
};

// A platform colour value $BBGGRR as a colour; system colours (high bit set)
// are the window text colour, black.
QColor ToQColor(qint32 AColor);
QPen ToQPen(const TTreePen &APen, Qt::PenCapStyle ACap = Qt::SquareCap);

// The canvas the size pass of the tree has made.
TTreeDrawState DrawStateOf(const TTreeCustomControl &ATree);
// Layout and size pass (what a change of a display setting needs).
TTreeDrawState UpdateTreeSize(TTreeCustomControl &ATree);

// The circle style's centre on the canvas.
QPoint CircleCentre(const TTreeCustomControl &ATree, const TTreeDrawState &AState);

// The canvas point where a circle-style branch leaves its ancestor's arc.
QPoint CircleBranchStart(const TTreeCustomControl &ATree, const TTreeDrawState &AState,
                         const TNode *ANode);

// The polyline of a curved branch from the ancestor to the node, in canvas
// points; two points when the branch is too short to curve.
std::vector<QPoint> CurvedBranchPoints(const TTreeCustomControl &ATree, const TNode *ANode);

// The same curve with AStepsPerThird steps in each third, shifted down by
// AShift pixels; empty when the branch is too short to curve.
std::vector<QPoint> CurvedBranchPoints(const TTreeCustomControl &ATree, const TNode *ANode,
                                       int AStepsPerThird, int AShift);

// The branch of ANode as drawn, from its upper to its lower end, for the
// straight styles (straight, radiation, circle radial part).
void StraightBranchEnds(const TTreeCustomControl &ATree, const TTreeDrawState &AState,
                        const TNode *ANode, QPoint &AFrom, QPoint &ATo);

// The attribute index a branch is drawn with, after the branch options.
int BranchAttribIndex(const TTreeCustomControl &ATree, const TNode *ANode);
// The attribute index the subtree of a node is drawn in: the node's own,
// or for a no-branch or branch-only attribute the nearest shown ancestor's
// that is not branch-only (the root's at the top).
int EnclosingAttribIndex(const TTreeCustomControl &ATree, const TNode *ANode);

// The first node down one descendant chain that is not hidden (a hidden
// taxon when the whole chain is hidden).
const TNode *FirstShownBelow(const TNode *ANode, bool AFirstSide);

// A circle-style arc around the centre at ARadius, from ANode's angle to
// AEnd's angle, in as many steps as the arc from ANode to AEnd spans pixels
// (2 to 600).
std::vector<QPoint> CircleArcPoints(const TTreeCustomControl &ATree, const TTreeDrawState &AState,
                                    const TNode *ANode, const TNode *AEnd, double ARadius);

class TNodeAttrib;
// Where the caption and the picture of a subtree attribute go, in canvas
// points (the top left of the text and of the picture drawn at its size).
struct TSubtreeLabelBox
{
    int Top = 0, Bottom = 0; // the bracket's ends
    int BracketX = 0;        // the left of the caption column
    int NodeY = 0;           // the subtree node's y
    bool NodeIsTip = false;  // a taxon or a compressed cluster
    int CaptionWidth = 0;    // the caption's measured width
    int NodeIdWidth = 0;     // room for the node-ID label, 0 without it
};
QPoint SubtreeCaptionPoint(const TNodeAttrib &A, const TSubtreeLabelBox &B);
QPoint SubtreeImagePoint(const TNodeAttrib &A, const TSubtreeLabelBox &B);

struct TTreeFont;
// The height of a font in pixels as it is drawn: a font without a height is
// drawn at the default 13 pixels.
int FontPixels(const TTreeFont &AFont);

// The values of the ticks of a scale axis, measured back from the tips: a
// major tick every AStep up to AMaxHeight, and minor ticks every AMinorStep
// after each major one (only when 0 < AMinorStep < AStep), none beyond AMaxHeight.
struct TAxisTicks
{
    std::vector<double> Major;
    std::vector<double> Minor;
};
TAxisTicks AxisTicks(double AMaxHeight, double AStep, double AMinorStep);
