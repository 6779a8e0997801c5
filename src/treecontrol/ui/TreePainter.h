#pragma once

#include "treecontrol/NodeAttrib.h"
#include "treecontrol/ui/TreeGeometry.h"

#include <QFont>
#include <QFontMetrics>
#include <QRect>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

class QPainter;
class TTreeCustomControl;
class TTreePaintIndex;

// Draws the tree of a tree control onto a painter in canvas coordinates (the
// caller translates the painter by the scroll position). The same pass paints
// the window and every export; outside ExportMode large trees are culled
// against the control's VisibleRect, or with an index to the part painted.
class TTreePainter
{
public:
    TTreePainter(TTreeCustomControl &ATree, const TTreeDrawState &AState, QPainter &APainter);
    ~TTreePainter();

    // Background, branches with names and subtree decorations, markers,
    // node value labels, branch lengths, character states and the scale.
    // AClearRect is the canvas part to fill with the background first.
    void DrawTree(const QRect &AClearRect);
    // The next DrawTree walks only the nodes AIndex finds in ACanvasRect, the
    // canvas part painted, and draws there what a paint of the whole canvas
    // draws. AIndex must fit the tree's layout; it keeps which names are
    // hidden as overlapping once they are known.
    void UseIndex(TTreePaintIndex &AIndex, const QRect &ACanvasRect);
    // Told the redraw stage (4 branches ... 12 scale, 0 idle) as the pass goes.
    std::function<void(int)> StageProc;
    // The mark of the focused node or branch.
    void DrawFocus();
    void DrawCalibrationMarkers();

    // Where a branch-length label and a node-value label go (canvas points, top left).
    QPoint GetBLenLabelPosition(const TNode *ANode, const QString &AText);
    QPoint GetNodeLabelPosition(const TNode *ANode, const QString &AText);
    QPoint GetTimeLabelPosition(const TNode *ANode, const QString &AText);
    QPoint GetTimeLabelPositionBeforeNode(const TNode *ANode, const QString &AText);

private:
    void SetFont(const TTreeFont &AFont);
    int TextW(const QString &AText) const;
    void TextAt(int x, int y, const QString &AText);
    void SetBranchPen(int AAttribIndex);
    const TNodeAttrib *AttribOf(int AIndex) const;

    // Whether a node is drawn in this paint: the index chose the nodes, or the
    // control's culling test decides.
    bool Shown(const TNode *p) const;
    // Which names a paint of the whole canvas hides as overlapping.
    void FindOverlappingNames();
    void DrawBranches();
    // Subtree decorations, name and triangle; false for a hidden node.
    bool DrawTraditionalNode(const TNode *p);
    void DrawRadialTip(const TNode *p);
    void DrawRadialStatistic(const TNode *p);
    void DrawRectangular(const TNode *p);
    // The vertical halves of an internal node's connector that its children
    // with half branches leave to it.
    void DrawVerticalConnector(const TNode *p);
    int ConnectorReach(const TNode *p, int L) const;
    void DrawCurved(const TNode *p);
    void DrawStraight(const TNode *p);
    void DrawRadiation(const TNode *p);
    void DrawCircle(const TNode *p);
    void DrawRoot();
    void DrawSubtreeDecorations(const TNode *p);
    void DrawOTUName(const TNode *p);
    void DrawRotatedOTUName(const TNode *p);
    TSubtreeLabelBox LabelBoxOf(const TNode *p);
    void DrawSubtreeCaption(const TNode *p, const TNodeAttrib &A);
    void DrawSubtreeImage(const TNode *p, const TNodeAttrib &A);
    void DrawCompressedCluster(const TNode *p, const TNodeAttrib &A);
    // How far back from a topology-only cluster its triangle starts.
    int TopologyClusterLength(const TNode *p) const;
    void DrawHeightErrorBar(const TNode *p);

    // The mark of a focus on the root's branch: its stub or connector, or in
    // the circle style its arcs.
    void DrawRootBranchFocus(int f);
    // A rectangle of half-width AHalfWidth around the line AFrom-ATo.
    void DrawRotatedRect(QPoint AFrom, QPoint ATo, int AHalfWidth);
    void DrawTaxonMarkers();
    void DrawGeneDupMarkers();
    void DrawMarker(QPoint ACentre, int h, double AAngle, TNodeMarkerShape AShape, qint32 AColor,
                    int APenWidth, bool AShift);
    void DrawNodeValueLabels(const std::function<void(int)> &AStage);
    void DrawBranchLengths();
    void DrawCharStates();
    // The scale pen (always solid) and font.
    void SetScalePen();
    void DrawScale();
    void DrawDistanceScale();
    void DrawScaleAxis();
    void DrawCircleScale();

    TTreeCustomControl &T;
    TTreeDrawState S;
    QPainter &P;
    TTreeFont FCurrentFont;
    bool FHasFont = false;
    std::unique_ptr<QFontMetrics> FMetrics;
    int FLastNameBottom = -1000000;
    QRect FLastNameRect;
    TTreePaintIndex *FIndex = nullptr;
    QRect FIndexRect;
    // The nodes walked by this paint in post-order and in index order.
    std::vector<const TNode *> FOrder, FByIndex;
    // While FindOverlappingNames runs names are placed, not drawn.
    bool FPlacingNames = false;
    // The boxes of the names and branch-length labels drawn so far, by band
    // of canvas rows, so that a label is not drawn over them.
    std::unordered_map<int, std::vector<QRect>> FTextBoxes;
    void AddTextBox(const QRect &ABox);
    bool OverlapsText(const QRect &ABox) const;
};
