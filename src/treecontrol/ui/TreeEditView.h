#pragma once

#include "treecontrol/ui/TreeControlView.h"

#include <QString>
#include <functional>

class TTreeEditBox;

// The window of the tree editor: a press on a branch and a drag carry the
// subtree under it to another branch, with a ghost that shows where it would
// join (blue over a branch it may land on, grey elsewhere); a press with
// Shift, Alt or Ctrl moves the focused subtree onto the branch pressed. Data
// names dragged from the tree input window's list are handed to its
// callbacks.
class TTreeEditView : public TTreeControlView
{
public:
    explicit TTreeEditView(TTreeEditBox &ABox, QWidget *AParent = nullptr);

    TTreeEditBox &EditBox() { return FBox; }
    // The ghost's joining point for the mouse at a window point.
    QPoint GhostPoint(QPoint AClient) const;

    // Told after a subtree was moved by the mouse (the tree is refreshed).
    std::function<void()> OnSubtreeMoved;
    // A data name dragged over / dropped on the tree at a window point; the
    // first says whether a drop there is taken.
    std::function<bool(const QString &, QPoint)> OnDataNameDragOver;
    std::function<void(const QString &, QPoint)> OnDataNameDrop;

    static inline const char *DataNameMimeType = "application/x-vexa-data-name";

protected:
    void mousePressEvent(QMouseEvent *AEvent) override;
    void mouseMoveEvent(QMouseEvent *AEvent) override;
    void mouseReleaseEvent(QMouseEvent *AEvent) override;
    void dragEnterEvent(QDragEnterEvent *AEvent) override;
    void dragMoveEvent(QDragMoveEvent *AEvent) override;
    void dropEvent(QDropEvent *AEvent) override;

private:
    bool Editing() const;
    void MoveFocusedTo(int ATarget);
    void DrawGhost(QPoint AClient);
    void ClearGhost();

    TTreeEditBox &FBox;
};
