#pragma once

#include "alignment/AlignGrid.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <QPixmap>
#include <functional>
#include <memory>

class QLineEdit;
class QMouseEvent;
class QPainter;

// The system clipboard as the grid's text clipboard.
class TSystemClipboard : public IAlignGridClipboard
{
public:
    bool HasText() const override;
    QString Text() const override;
    void SetText(const QString &AText) override;
};

// The grid's warnings and errors as message boxes over AParent.
class TGridMessageBoxes : public IAlignGridDialogs
{
public:
    explicit TGridMessageBoxes(QWidget *AParent) : FParent(AParent) {}
    bool WarnCancelIgnore(const QString &AMessage) override;
    void ShowError(const QString &AMessage) override;

private:
    QWidget *FParent;
};

// The alignment grid on screen: draws the cells of its TAlignGrid that are
// in view (nothing else, so that long alignments scroll as fast as short
// ones), and turns keys, typed letters and mouse presses into the grid's
// selection changes and edits. The model owns the data and the undo records;
// this widget holds only the scroll state and a cache of drawn cells.
class TAlignGridView : public QAbstractScrollArea
{
    Q_OBJECT
public:
    explicit TAlignGridView(QWidget *AParent = nullptr);
    ~TAlignGridView() override;

    TAlignGrid &Grid() { return FGrid; }
    const TAlignGrid &Grid() const { return FGrid; }

    // Called first on every mouse press (the window closes its menus).
    std::function<void()> OnGridMouseDown;
    // The window's own handlers of a press (after the grid's handling, and
    // not after a double click), of every move over the cells (before it;
    // true when the window took the move) and of a release.
    std::function<void(QMouseEvent *)> OnMouseDown;
    std::function<bool(QMouseEvent *)> OnMouseMove;
    std::function<void(QMouseEvent *)> OnMouseUp;
    // Called first on every key press, with the key and the modifiers.
    std::function<void(int, Qt::KeyboardModifiers)> OnKeyDown;

    // Descriptor columns as the grid shows them.
    bool IsNameColumn(int ACol) const;
    bool IsGroupColumn(int ACol) const;
    bool IsDescriptorColumn(int ACol) const { return IsNameColumn(ACol) || IsGroupColumn(ACol); }
    bool RowFullySelected(int ARow) const;

    // Letter counts of every site, for the frequency highlighting; rebuilt
    // only after the data changed.
    void RebuildSiteCounts();
    bool ReachesFrequency(QChar AResidue, int ASiteIndex) const;

    // The cell under a point of the viewport; -1 outside the cells.
    void CellAt(const QPoint &APoint, int &ACol, int &ARow) const;
    // The viewport rectangle of a cell; empty when it is out of view.
    QRect CellRect(int ACol, int ARow) const;
    int ColumnWidth(int ACol) const;
    int FixedWidth() const;

    // In-place editors of a sequence's name and group name.
    void EditSequenceName(int AIndex);
    void EditGroupName(int AIndex);
    bool NameEditorVisible() const;
    QLineEdit *NameEditor() const { return FNameEditor; }
    // Ends an open name edit; false when the name was refused (the editor
    // stays open).
    bool EndNameEdit();

    // After the data, the font or the descriptor columns changed: sizes,
    // scroll bars and a redraw.
    void Refresh();
    // The grid drawn into APainter as the viewport shows it.
    void PaintCells(QPainter &APainter, const QRect &AArea);

signals:
    // The data, the selection or the current cell changed (the window's
    // status bar and commands follow).
    void GridChanged();
    // An edit the grid does not allow here, with the text to show.
    void EditRefused(const QString &AMessage);

protected:
    void paintEvent(QPaintEvent *AEvent) override;
    void resizeEvent(QResizeEvent *AEvent) override;
    void scrollContentsBy(int ADx, int ADy) override;
    void mousePressEvent(QMouseEvent *AEvent) override;
    void mouseDoubleClickEvent(QMouseEvent *AEvent) override;
    void mouseMoveEvent(QMouseEvent *AEvent) override;
    void mouseReleaseEvent(QMouseEvent *AEvent) override;
    void keyPressEvent(QKeyEvent *AEvent) override;
    void changeEvent(QEvent *AEvent) override;
    bool eventFilter(QObject *AWatched, QEvent *AEvent) override;
    bool focusNextPrevChild(bool) override { return false; }

private:
    TAlignGrid FGrid;
    TSystemClipboard FClipboard;
    std::unique_ptr<TGridMessageBoxes> FBoxes;
    QLineEdit *FNameEditor = nullptr;
    int FEditIndex = -1;
    bool FEditGroup = false;
    bool FSiteCountsDirty = true;
    bool FSyncing = false;
    // The platform grid's own anchor of a shift-extended selection.
    int FAnchorCol = 1;
    int FAnchorRow = 1;
    QHash<quint64, QPixmap> FCellCache;

    void SetupFont();
    void UpdateMetrics();
    void SyncScrollBars();
    void ScrollToCurrent();
    void Changed();
    void ApplyFocusedEditor();
    void StartNameEdit(int AIndex, bool AGroup);
    // The platform grid's handling of a press, a key and a drag.
    void PlatformMouseDown(int ACol, int ARow, bool AShift);
    bool PlatformKeyDown(int AKey, Qt::KeyboardModifiers AModifiers);
    void MoveCurrentCell(int ACol, int ARow, bool AExtend);
    bool CtrlKey(int AKey);
    bool PlainKey(int AKey);
    void PageAfterCtrl(int AKey);
    void KeyPress(QChar AKey);

    void DrawFixedRowCell(QPainter &APainter, int ACol, const QRect &ARect);
    void DrawHeaderFrame(QPainter &APainter, int ACol, const QRect &ARect);
    void DrawNameCell(QPainter &APainter, int ARow, const QRect &ARect, bool AGroup);
    void DrawResidueCell(QPainter &APainter, int ACol, int ARow, const QRect &ARect);
    void DrawCellLines(QPainter &APainter, const QRect &ARect) const;
    void DrawFocusFrame(QPainter &APainter, const QRect &ARect) const;
    // One residue cell of background, letter and letter colour, drawn once
    // and then copied.
    const QPixmap &CellImage(QChar AText, QRgb AFore, QRgb ABack);
};
