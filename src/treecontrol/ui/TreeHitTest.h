#pragma once

// Turning a point on the canvas into a focus, and moving the focus with the
// keys, on the tree model alone, so that the widget only forwards its events.

#include "treecontrol/ui/TreeGeometry.h"

class TTreeCustomControl;

// The internal node drawn within the pen's half width plus 7 pixels of the
// canvas point, or 0. Taxa are never found: they are reached by their branch.
int NodeAtPoint(const TTreeCustomControl &ATree, const TTreeDrawState &AState, QPoint ACanvasPoint);
// The node whose branch (above it) is drawn through the canvas point, or 0.
int BranchAtPoint(const TTreeCustomControl &ATree, const TTreeDrawState &AState,
                  QPoint ACanvasPoint);
// The taxon whose name box holds the canvas point, or 0 (traditional style only).
int NameAtPoint(const TTreeCustomControl &ATree, QPoint ACanvasPoint);

// The hit tests as the mouse uses them: the focus changes as the click says;
// AChanged tells whether the focus moved (the widget then fires OnChange).
// The results are true when something is focused by the test.
bool FocusOnNodeAt(TTreeCustomControl &ATree, const TTreeDrawState &AState, QPoint ACanvasPoint,
                   bool &AChanged);
bool FocusOnBranchAt(TTreeCustomControl &ATree, const TTreeDrawState &AState, QPoint ACanvasPoint,
                     bool &AChanged);
bool FocusOnNameAt(TTreeCustomControl &ATree, QPoint ACanvasPoint);

enum TFocusKey
{
    fkHome,
    fkLeft,
    fkUp,
    fkRight,
    fkDown
};
// Moves the focus by one key; false when nothing is focused (the key then scrolls).
bool MoveFocusByKey(TTreeCustomControl &ATree, TFocusKey AKey);

// The points a test or a user can click to focus each node and branch: where
// they are drawn. A branch's point lies on its drawn line.
QPoint DrawnNodePoint(const TTreeCustomControl &ATree, int AIndex);
QPoint DrawnBranchPoint(const TTreeCustomControl &ATree, const TTreeDrawState &AState, int AIndex);
