/*
 * Shows a tree model in a scrolling window and turns mouse, keyboard and name-editing input into
 * changes of that model. RefreshTree sizes the tree into FState and drops the kept picture and
 * paint index; PaintCanvas then draws from FState, so a layout change shows only after a refresh.
 * Focus is held by the model: clicks and keys change it there and then ask the viewport for a
 * repaint. One line editor serves all taxa, writing each accepted edit straight into the node.
 * Picture files and print jobs go through RunOutput, which builds a short-lived output object over
 * the same model and FState.
 */
#include "treecontrol/ui/TreeControlView.h"

#include "foundation/ErrorMessages.h"
#include "treecontrol/TreeCustomControl.h"
#include "treecontrol/ui/TreeHitTest.h"
#include "treecontrol/ui/TreeImageOutput.h"
#include "treecontrol/ui/TreePaintIndex.h"
#include "treecontrol/ui/TreePainter.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

namespace {

// The characters that carry meaning in Newick text.
const QString NewickSpecial = QStringLiteral("():;',[]");

// Canvases up to this many pixels (32 MB of picture) are drawn once and kept.
constexpr qint64 KeptImageLimit = 8 * 1024 * 1024;

} // namespace

TTreeControlView::TTreeControlView(TTreeCustomControl &ATree, QWidget *AParent)
    : TEmfScrollbox(AParent), FTree(ATree)
{
    AllowArrowKeys = true;
    setFocusPolicy(Qt::StrongFocus);
    // Qt no longer erases the background, so PaintCanvas has to fill what it is asked to paint,
    // even when there is no tree to draw.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    FNameEditor = new QLineEdit(viewport());
    FNameEditor->setMaxLength(200);
    FNameEditor->setFrame(false);
    FNameEditor->hide();
    QPalette palette = FNameEditor->palette();
    palette.setColor(QPalette::Base, ToQColor(0xF0CAA6));
    FNameEditor->setPalette(palette);
    FNameEditor->installEventFilter(this);
    // textEdited fires for typing but not for setText, so EditName and the restore in
    // ApplyEditedName can set the text without calling back into here.
    connect(FNameEditor, &QLineEdit::textEdited, this, [this] { ApplyEditedName(); });
    connect(FNameEditor, &QLineEdit::editingFinished, this, [this] { NameEditingFinished(); });
}

TTreeControlView::~TTreeControlView()
{
    // The editor loses its focus while the window goes; that is no edit.
    FNameEditor->disconnect(this);
    // The editor is deleted by the base destructors, after FState and FIndex are gone, so no event
    // may reach this class by then.
    FNameEditor->removeEventFilter(this);
}

// Does nothing, callbacks included, while the tree is not ready or painting is suppressed.
void TTreeControlView::RefreshTree()
{
    if (!FTree.TreeReady() || FTree.SuppressPaint)
        return;
    try {
        // Runs before the size pass, so whatever it changes in the model is part of this layout.
        if (BeforeRefreshProc)
            BeforeRefreshProc();
        // A hundredth of the node count, rounded, and at least 1: 250 nodes give 3, 19 nodes give
        // 1.
        FTree.ProgressInterval = std::max(1, int(FTree.GetNoOfNodes() / 100.0 + 0.5));
        // If the size pass throws, FState keeps the former layout. The canvas rectangle below is
        // taken from the new one, so this must come first.
        FState = UpdateTreeSize(FTree);
        InvalidateImage();
        SetCanvasRect(CanvasLeft(), CanvasTop(), FState.Canvas.width(), FState.Canvas.height());
        viewport()->update();
    } catch (const EVexaError &e) {
        MessageSink().ShowError(QStringLiteral("Oh no! An error has occurred: ") + e.message(), 0);
    } catch (const std::exception &e) {
        MessageSink().ShowError(
            QStringLiteral("Oh no! An error has occurred: ") + QString::fromUtf8(e.what()), 0);
    }
    // Runs after a reported failure too, and again at the end of each completed paint of a ready
    // tree.
    if (AfterDrawProc)
        AfterDrawProc();
}

// AClip is in window points while APainter works in canvas points. With the scroll at (1000, 200),
// a clip at (0, 0) becomes a canvas clip at (1000, 200).
void TTreeControlView::PaintCanvas(QPainter &APainter, const QRect &AClip)
{
    if (FTree.SuppressPaint)
        return;
    const QPoint scroll(CanvasLeft(), CanvasTop());
    const QRect canvasClip = AClip.translated(scroll);
    if (!FTree.TreeReady()) {
        APainter.fillRect(canvasClip, ToQColor(FTree.OpenBrush.Color));
        return;
    }
    TTreePainter painter(FTree, FState, APainter);
    painter.StageProc = StageProc;
    if (FTree.ProgressProc)
        FTree.ProgressProc(80);
    // The product is taken in 64 bits because large canvases overflow 32. A canvas of 4000 x 2000
    // is 8,000,000 pixels and may be kept; 4000 x 2100 is 8,400,000, over the limit of 8,388,608.
    const int w = FState.Canvas.width(), h = FState.Canvas.height();
    // A narrow canvas can be taller than any bitmap; it is drawn directly.
    const bool keep =
        qint64(w) * h <= KeptImageLimit && LargestBitmapSize(FState.Canvas) == FState.Canvas;
    if (keep) {
        // Only a missing picture or a new size causes a redraw here. A change that leaves the size
        // alone, such as a colour, needs InvalidateImage or the old picture stays.
        if (!HasImage() || Image().size() != FState.Canvas) {
            QImage drawn(FState.Canvas, QImage::Format_RGB32);
            // 3780 dots per metre is 96 dpi, which fixes the size of fonts given in points.
            drawn.setDotsPerMeterX(3780);
            drawn.setDotsPerMeterY(3780);
            {
                // The inner block ends the painter before the picture is handed on.
                QPainter imagePainter(&drawn);
                // The whole canvas counts as visible at zero scroll, since the kept picture must
                // also hold what now lies outside the window.
                FTree.SetVisibleRect(QRect(0, 0, w, h), QPoint(0, 0), w, h);
                TTreePainter whole(FTree, FState, imagePainter);
                whole.StageProc = StageProc;
                whole.DrawTree(drawn.rect());
            }
            UpdateImage(drawn, drawn.rect());
        }
        APainter.drawImage(canvasClip.topLeft(), Image(), canvasClip);
    } else {
        FTree.SetVisibleRect(AClip, scroll, w, h);
        // The index is reused from paint to paint until it no longer fits the tree and state, or
        // InvalidateImage drops it.
        if (!FIndex || !FIndex->Fits(FTree, FState))
            FIndex = std::make_unique<TTreePaintIndex>(FTree, FState);
        painter.UseIndex(*FIndex, canvasClip);
        painter.DrawTree(canvasClip);
    }
    if (FTree.ProgressProc)
        FTree.ProgressProc(100);
    // The focus is drawn over the picture and never into it, so moving the focus needs a repaint
    // but no new drawing of the tree.
    painter.DrawFocus();
    if (FTree.ShowDivergenceTimes || FTree.ShowCalibrationMarkers)
        painter.DrawCalibrationMarkers();
    PaintOverlays(APainter);
    if (AfterDrawProc)
        AfterDrawProc();
}

void TTreeControlView::InvalidateImage()
{
    // Picture and index both describe the old drawing, so they go together.
    ClearImage();
    FIndex.reset();
    viewport()->update();
}

// Tries nodes, then branches, then names, and the first hit wins. The result says whether
// something was hit, not whether the focus changed. A point with both coordinates at or below zero
// clears the focus: (0, 0) does, (0, 5) is tested as usual.
bool TTreeControlView::FocusOnPoint(QPoint AClient)
{
    if (AClient.x() <= 0 && AClient.y() <= 0) {
        FTree.ClearFocus();
        HideNameEditor();
        return false;
    }
    const QPoint canvas = ClientToCanvas(AClient);
    bool changed = false;
    if (FocusOnNodeAt(FTree, FState, canvas, changed) ||
        FocusOnBranchAt(FTree, FState, canvas, changed)) {
        HideNameEditor();
        viewport()->update();
        return true;
    }
    const bool name = FocusOnNameAt(FTree, canvas);
    if (name) {
        if (FTree.OnNameClick)
            FTree.OnNameClick();
    } else {
        HideNameEditor();
    }
    viewport()->update();
    return name;
}

void TTreeControlView::mousePressEvent(QMouseEvent *AEvent)
{
    if (OnMouseDown)
        OnMouseDown(AEvent->button(), AEvent->position().toPoint());
    // A left press that hits something ends here, and the view takes the keyboard so that the
    // arrow keys walk the focus. Other presses go on to the scroll box.
    if (AEvent->button() == Qt::LeftButton && FTree.ShowSelection &&
        FocusOnPoint(AEvent->position().toPoint())) {
        setFocus(Qt::MouseFocusReason);
        AEvent->accept();
        return;
    }
    TEmfScrollbox::mousePressEvent(AEvent);
}

void TTreeControlView::mouseReleaseEvent(QMouseEvent *AEvent)
{
    if (OnMouseUp)
        OnMouseUp(AEvent->button(), AEvent->position().toPoint());
    TEmfScrollbox::mouseReleaseEvent(AEvent);
}

void TTreeControlView::mouseDoubleClickEvent(QMouseEvent *AEvent)
{
    // The first press of the double click has already put the focus on the name through
    // FocusOnPoint.
    if (FTree.EditNameEnabled && FTree.IsNameFocused())
        EditName();
    if (OnDblClick)
        OnDblClick();
    AEvent->accept();
}

void TTreeControlView::keyPressEvent(QKeyEvent *AEvent)
{
    const bool focused = FTree.NodeFocused || FTree.BranchFocused;
    // The keypad modifier is not in the mask, so arrows that carry it still walk the focus.
    const bool modified =
        AEvent->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    const int key = AEvent->key();
    const bool walks = key == Qt::Key_Home || key == Qt::Key_Left || key == Qt::Key_Right ||
                       key == Qt::Key_Up || key == Qt::Key_Down;
    // Only the keys that walk the focus stay with it; End, the page keys and
    // every key with a modifier scroll.
    if (!focused || modified || !walks) {
        TEmfScrollbox::keyPressEvent(AEvent);
        return;
    }
    switch (key) {
    case Qt::Key_Home: {
        MoveFocusByKey(FTree, fkHome);
        // The root is brought into view.
        const QPoint root = FTree.CanvasPoint(FTree.Root);
        // The window in canvas points. A root outside it is centred as far as zero allows: at
        // (900, 500) in an 800 x 600 window the scroll goes to (500, 200).
        const QRect shown(QPoint(CanvasLeft(), CanvasTop()), viewport()->size());
        if (!shown.contains(root))
            ScrollTo(std::max(0, root.x() - viewport()->width() / 2),
                     std::max(0, root.y() - viewport()->height() / 2));
        break;
    }
    case Qt::Key_Left:
        MoveFocusByKey(FTree, fkLeft);
        break;
    case Qt::Key_Right:
        MoveFocusByKey(FTree, fkRight);
        break;
    case Qt::Key_Up:
        MoveFocusByKey(FTree, fkUp);
        break;
    case Qt::Key_Down:
        MoveFocusByKey(FTree, fkDown);
        break;
    default:
        break;
    }
    viewport()->update();
    AEvent->accept();
}

void TTreeControlView::EditOTUName(int AIndex)
{
    if (AIndex < 1 || AIndex > FTree.NoOfOTUs())
        return;
    // Cleared first so that an earlier node or branch focus does not stay beside the name focus.
    FTree.ClearFocus();
    FTree.NameFocusedIndex = AIndex;
    if (FTree.OnNameClick)
        FTree.OnNameClick();
    EditName();
}

void TTreeControlView::EditName()
{
    if (!FTree.IsNameFocused() || !FTree.EditNameEnabled)
        return;
    const TNode *p = FTree.Node[FTree.NameFocusedIndex];
    const TNodeAttrib *A = FTree.GetNodeAttrib(p);
    QFont font = ToQFont(A->Font);
    FNameEditor->setFont(font);
    QPalette palette = FNameEditor->palette();
    palette.setColor(QPalette::Text,
                     ToQColor(p->Highlighted ? FTree.HighlightFontColor : A->Font.Color));
    FNameEditor->setPalette(palette);
    // An empty name is shown as one space; the node's name stays empty until the user types.
    FNameEditor->setText(p->Name.isEmpty() ? QStringLiteral(" ") : p->Name);
    const QPoint at = FTree.GetOTUNamePosition(p->Index) - QPoint(CanvasLeft(), CanvasTop());
    // Text width plus its height and 20 as slack, cut at the window's right edge but never under
    // 40. A name of 100 x 14 gets 134; with only 20 pixels left it gets 40.
    const int width = std::min(p->NameWidth + p->NameHeight + 20, viewport()->width() - at.x());
    FNameEditor->setGeometry(at.x(), at.y(), std::max(width, 40), QFontMetrics(font).height() + 2);
    // Shown before it takes the focus, since a hidden widget cannot hold it.
    FNameEditor->show();
    FNameEditor->setFocus();
    FNameEditor->selectAll();
}

// Spaces pass, so "Homo sapiens" is accepted while "A(1)" is not. An empty name passes too.
bool TTreeControlView::NameNeedsNewickQuotes(const QString &AName)
{
    for (QChar c : AName)
        if (NewickSpecial.contains(c) || c.category() == QChar::Other_Control)
            return true;
    return false;
}

QString TTreeControlView::QuotedNameMessage()
{
    return QStringLiteral(
        "A taxon name cannot hold any of the characters ( ) : ; , ' [ ] or control characters, "
        "since tree files use them to mark the tree's structure. The name is left as it was.");
}

void TTreeControlView::ApplyEditedName()
{
    if (!FTree.IsNameFocused())
        return;
    TNode *p = FTree.Node[FTree.NameFocusedIndex];
    const QString text = FNameEditor->text();
    // The node holds the last accepted text, so typing a colon after "Pan" brings back "Pan".
    if (NameNeedsNewickQuotes(text)) {
        FNameEditor->setText(p->Name);
        MessageSink().ShowWarning(QuotedNameMessage(), 0);
        return;
    }
    p->Name = text;
    FTree.NamesAreChanged = true;
    // Two digits of spare room are measured in. The editor only grows while typing, up to the
    // window's right edge.
    const int wanted =
        QFontMetrics(FNameEditor->font()).horizontalAdvance(text + QStringLiteral("00"));
    if (wanted > FNameEditor->width())
        FNameEditor->resize(std::min(wanted, viewport()->width() - FNameEditor->x()),
                            FNameEditor->height());
}

void TTreeControlView::HideNameEditor()
{
    if (FNameEditor->isVisible())
        FNameEditor->hide();
}

void TTreeControlView::NameEditingFinished()
{
    // Both the editor's signal and the event filter lead here; a hidden editor means the edit is
    // already finished.
    if (!FNameEditor->isVisible())
        return;
    HideNameEditor();
    FTree.SetAttrIndex();
    RefreshTree();
}

bool TTreeControlView::eventFilter(QObject *AWatched, QEvent *AEvent)
{
    if (AWatched == FNameEditor && AEvent->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(AEvent);
        // Escape ends editing just as Return does and takes nothing back, because accepted text is
        // already in the node.
        if (key->key() == Qt::Key_Escape || key->key() == Qt::Key_Return ||
            key->key() == Qt::Key_Enter) {
            FTree.ClearFocus();
            NameEditingFinished();
            setFocus();
            return true;
        }
        if (key->key() == Qt::Key_Z && key->modifiers() == Qt::ControlModifier &&
            FTree.IsNameFocused()) {
            TNode *p = FTree.Node[FTree.NameFocusedIndex];
            // setText does not emit textEdited, so the loaded name is applied by hand and passes
            // the same check as typed text.
            FNameEditor->setText(p->LoadedName);
            ApplyEditedName();
            FNameEditor->selectAll();
            return true;
        }
    }
    return TEmfScrollbox::eventFilter(AWatched, AEvent);
}

// Gives false when the tree is not ready or an EVexaError was shown, and otherwise the callback's
// own result. FState is that of the last refresh, so the output follows the same layout as the
// window.
bool TTreeControlView::RunOutput(const std::function<bool(TTreeImageOutput &)> &AOutput)
{
    if (!FTree.TreeReady())
        return false;
    try {
        TTreeImageOutput output(FTree, FState);
        return AOutput(output);
    } catch (const EVexaError &e) {
        MessageSink().ShowError(e.message(), e.helpContext());
    }
    return false;
}

void TTreeControlView::CopyImageToClipboard()
{
    // Cleared first, so the clipboard ends up empty when there is no tree to copy. While the name
    // editor has the focus, its selected text is copied instead of the picture.
    QApplication::clipboard()->clear();
    if (FNameEditor->hasFocus()) {
        QApplication::clipboard()->setText(FNameEditor->selectedText());
        return;
    }
    RunOutput([](TTreeImageOutput &O) {
        O.CopyImageToClipboard();
        return true;
    });
}

bool TTreeControlView::SaveAsBitmap(const QString &AFileName)
{
    return RunOutput([&](TTreeImageOutput &O) { return O.SaveAsImage(AFileName, "BMP"); });
}

bool TTreeControlView::SaveAsPNG(const QString &AFileName)
{
    return RunOutput([&](TTreeImageOutput &O) { return O.SaveAsImage(AFileName, "PNG"); });
}

bool TTreeControlView::SaveAsJPEG(const QString &AFileName)
{
    return RunOutput([&](TTreeImageOutput &O) { return O.SaveAsImage(AFileName, "JPEG"); });
}

bool TTreeControlView::SaveAsTIFF(const QString &AFileName)
{
    return RunOutput([&](TTreeImageOutput &O) { return O.SaveAsImage(AFileName, "TIFF"); });
}

bool TTreeControlView::SaveAsPDF(const QString &AFileName)
{
    return RunOutput([&](TTreeImageOutput &O) { return O.SaveAsPDF(AFileName); });
}

bool TTreeControlView::SaveAsSVG(const QString &AFileName)
{
    return RunOutput([&](TTreeImageOutput &O) { return O.SaveAsSVG(AFileName); });
}

void TTreeControlView::PrintTree(QPrinter &APrinter)
{
    RunOutput([&](TTreeImageOutput &O) {
        O.PrintTree(APrinter);
        // Only satisfies the callback type; the caller learns nothing of the outcome.
        return true;
    });
}

void TTreeControlView::PrintTreeSmall(QPrinter &APrinter)
{
    RunOutput([&](TTreeImageOutput &O) {
        O.PrintTreeSmall(APrinter);
        return true;
    });
}
