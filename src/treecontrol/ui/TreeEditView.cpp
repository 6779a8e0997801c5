/*
 * Turns mouse input on the tree window into moves of the focused subtree and hands dropped data
 * names to callbacks. A plain left press goes to the base view first and opens a drag if a branch
 * is focused afterwards. Mouse moves then redraw the ghost and store the branch it hits in
 * FBox.DropTarget, and the release reads that target and moves the subtree. The drag state lives
 * in the edit box and is shared by the handlers, so they rely on the order press, move, release.
 */
#include "treecontrol/ui/TreeEditView.h"

#include "treecontrol/TreeEditBox.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>

namespace {

constexpr qint32 GhostBlue = 0xFF0000; // $BBGGRR
constexpr qint32 GhostGrey = 0x808080;

// Null data, a missing format and an empty name all come back as an empty string, which the drag
// handlers treat as nothing to take.
QString DataNameOf(const QMimeData *AData)
{
    return AData && AData->hasFormat(QLatin1String(TTreeEditView::DataNameMimeType))
               ? QString::fromUtf8(AData->data(QLatin1String(TTreeEditView::DataNameMimeType)))
               : QString();
}

} // namespace

TTreeEditView::TTreeEditView(TTreeEditBox &ABox, QWidget *AParent)
    : TTreeControlView(ABox, AParent), FBox(ABox)
{
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    // Without tracking, move events come only while a button is held, which is all a drag needs.
    viewport()->setMouseTracking(false);
}

bool TTreeEditView::Editing() const
{
    return FBox.EditEnabled && FBox.TreeStyle() == tsTraditional && FBox.TreeReady();
}

// The joining point lies at the ancestor's x, shifted from the node's y towards its sibling by an
// eighth of PixelsPerOTU, and then follows the mouse. With 40 pixels, a first child at y 60 and
// its ancestor at x 100, it starts at (100, 65); a second child would start at (100, 55). A node
// without an ancestor gives a null point.
QPoint TTreeEditView::GhostPoint(QPoint AClient) const
{
    const TNode *p = FBox.Node.InRange(FBox.FocusedIndex) ? FBox.Node[FBox.FocusedIndex] : nullptr;
    if (!p || !p->Anc)
        return QPoint();
    const int toSibling = FBox.PixelsPerOTU() / 8;
    const QPoint node = FBox.CanvasPoint(p);
    const QPoint anc = FBox.CanvasPoint(p->Anc);
    const int dy = p->Anc->Des1 == p ? toSibling : -toSibling;
    return QPoint(anc.x(), node.y() + dy) + (AClient - FBox.DragStart);
}

void TTreeEditView::MoveFocusedTo(int ATarget)
{
    // Kept in a local because the focus is cleared below before it is set again on the same
    // branch.
    const int moved = FBox.FocusedIndex;
    if (!FBox.MoveNode(moved, ATarget))
        return;
    FBox.DropTarget = 0;
    RefreshTree();
    FBox.ClearFocus();
    FBox.FocusOnBranch(moved);
    viewport()->update();
    if (OnSubtreeMoved)
        OnSubtreeMoved();
}

void TTreeEditView::mousePressEvent(QMouseEvent *AEvent)
{
    if (!Editing() || AEvent->button() != Qt::LeftButton) {
        TTreeControlView::mousePressEvent(AEvent);
        return;
    }
    const QPoint client = AEvent->position().toPoint();
    const Qt::KeyboardModifiers mods =
        AEvent->modifiers() & (Qt::ShiftModifier | Qt::AltModifier | Qt::ControlModifier);
    // Exactly one of the three keys counts, so Shift with Ctrl is handled as a plain press. This
    // runs before the base view sees the press, while the focus is still on the subtree to be
    // moved.
    if (FBox.BranchFocused &&
        (mods == Qt::ShiftModifier || mods == Qt::AltModifier || mods == Qt::ControlModifier)) {
        const int target = FBox.FindDropTarget(ClientToCanvas(client));
        if (target > 0) {
            MoveFocusedTo(target);
            AEvent->accept();
            return;
        }
    }
    TTreeControlView::mousePressEvent(AEvent);
    if (FBox.BranchFocused) {
        FBox.DragStart = client;
        FBox.DragPos = QPoint();
        FBox.Dragging = true;
    }
}

void TTreeEditView::DrawGhost(QPoint AClient)
{
    const TNode *p = FBox.Node[FBox.FocusedIndex];
    const QPoint m = GhostPoint(AClient);
    FBox.DropPoint = m;
    // The release acts on the target stored here, so a drop does what the last ghost showed.
    FBox.DropTarget = FBox.FindGhostTarget(m);
    ClearTempPolygons();
    ClearTempPolylines();
    const bool hit = FBox.DropTarget > 0;
    DrawTempPolygon(hit ? GhostBlue : GhostGrey, hit ? 2 : 1,
                    {QPoint(m.x() - 5, m.y()), QPoint(m.x(), m.y() - 5), QPoint(m.x() + 5, m.y()),
                     QPoint(m.x(), m.y() + 5)});
    const QPoint shift = AClient - FBox.DragStart;
    const QPoint node = FBox.CanvasPoint(p) + shift;
    // The joining point is PixelsPerOTU / 8 from the node's line: 5 pixels at 40, the half height
    // of the diamond, but 4 at 39. Below 40 the upright would lie inside the diamond, so it is
    // left out.
    if (FBox.PixelsPerOTU() > 39)
        DrawTempLine(
            GhostGrey, 1,
            {QPoint(m.x(), m.y() + (node.y() > m.y() ? 5 : -5)), QPoint(m.x(), node.y()), node});
    else
        DrawTempLine(GhostGrey, 1, {QPoint(m.x(), node.y()), node});
    if (!p->IsOTU && !p->Compressed) {
        for (const TNode *q : PreOrder(const_cast<TNode *>(p))) {
            if (q->IsOTU || q->Compressed)
                continue;
            const QPoint a = FBox.CanvasPoint(q->Des1) + shift;
            const QPoint b = FBox.CanvasPoint(q->Des2) + shift;
            const QPoint c = FBox.CanvasPoint(q) + shift;
            DrawTempLine(GhostGrey, 1, {a, QPoint(c.x(), a.y()), QPoint(c.x(), b.y()), b});
        }
    }
    FBox.DragPos = AClient;
    viewport()->update();
}

// Leaves DropTarget alone, because the release calls this before it reads the target.
void TTreeEditView::ClearGhost()
{
    ClearTempPolygons();
    ClearTempPolylines();
    FBox.DragPos = QPoint();
    viewport()->update();
}

void TTreeEditView::mouseMoveEvent(QMouseEvent *AEvent)
{
    if (!Editing() || !FBox.Dragging || !FBox.BranchFocused) {
        TTreeControlView::mouseMoveEvent(AEvent);
        return;
    }
    DrawGhost(AEvent->position().toPoint());
    AEvent->accept();
}

void TTreeEditView::mouseReleaseEvent(QMouseEvent *AEvent)
{
    // Only Dragging is tested, so a drag that has begun is ended even if editing was switched off
    // meanwhile.
    if (FBox.Dragging) {
        ClearGhost();
        FBox.Dragging = false;
        FBox.DragStart = QPoint();
        if (FBox.ShowSelection && FBox.BranchFocused && FBox.DropTarget > 0)
            MoveFocusedTo(FBox.DropTarget);
        // A press does not reset the target, so one left here could make a later click without a
        // move shift the subtree.
        FBox.DropTarget = 0;
    }
    TTreeControlView::mouseReleaseEvent(AEvent);
}

// Judges the data alone; whether the point under the mouse takes a drop is asked in dragMoveEvent.
void TTreeEditView::dragEnterEvent(QDragEnterEvent *AEvent)
{
    if (!DataNameOf(AEvent->mimeData()).isEmpty())
        AEvent->acceptProposedAction();
    else
        AEvent->ignore();
}

void TTreeEditView::dragMoveEvent(QDragMoveEvent *AEvent)
{
    const QString name = DataNameOf(AEvent->mimeData());
    if (!name.isEmpty() && OnDataNameDragOver &&
        OnDataNameDragOver(name, AEvent->position().toPoint()))
        AEvent->acceptProposedAction();
    else
        AEvent->ignore();
}

void TTreeEditView::dropEvent(QDropEvent *AEvent)
{
    const QString name = DataNameOf(AEvent->mimeData());
    if (name.isEmpty() || !OnDataNameDrop) {
        AEvent->ignore();
        return;
    }
    AEvent->acceptProposedAction();
    OnDataNameDrop(name, AEvent->position().toPoint());
}
