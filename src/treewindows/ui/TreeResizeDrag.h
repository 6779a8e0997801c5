#pragma once

#include "treecontrol/TreeCustomControl.h"
#include "treewindows/TreeInputModel.h"

#include <QPoint>

// One manual-resize drag on a tree: the spacing and width at the press, and
// the tree sized again as the mouse moves (the rule of TTreeInputModel::ManualResize).
class TTreeResizeDrag
{
public:
    bool Active() const { return FActive; }
    void Begin(QPoint AAt, const TTreeCustomControl &ATree)
    {
        FActive = true;
        FStart = FLast = AAt;
        FStartSpacing = ATree.PixelsPerOTU();
        FStartWidth = ATree.TreeWidth();
    }
    // True when the tree took a new size and wants a redraw.
    bool MoveTo(QPoint AAt, TTreeCustomControl &ATree)
    {
        if (!FActive || AAt == FLast)
            return false;
        FLast = AAt;
        const TTreeInputModel::TResizeSize size =
            TTreeInputModel::ManualResize(FStartSpacing, FStartWidth, AAt - FStart);
        ATree.SetPixelsPerOTU(size.PixelsPerOTU);
        ATree.SetTreeWidth(size.TreeWidth);
        return true;
    }
    void End() { FActive = false; }

private:
    bool FActive = false;
    QPoint FStart, FLast;
    int FStartSpacing = 0, FStartWidth = 0;
};
