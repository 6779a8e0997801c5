#pragma once

#include "alignment/TraceData.h"
#include "alignment/UndoList.h"

#include <QAbstractScrollArea>
#include <QColor>
#include <QPoint>
#include <QRect>
#include <array>
#include <functional>
#include <memory>
#include <vector>

class QPainter;

// The chromatogram control: the four channels of one trace with the base calls
// above them, the masked ends on grey, a base number every ten unmasked bases,
// the selection and the insertion cursor; horizontal scrolling, two scales,
// selection by mouse and keys, finding, base editing, masks and undo.
// Coordinates: the trace x of sample i is trunc(i * HorzScale); client x is
// trace x - ScrollPos.
class TTraceEdit : public QAbstractScrollArea
{
    Q_OBJECT
public:
    explicit TTraceEdit(QWidget *AParent = nullptr);
    ~TTraceEdit() override;

    // ---- Data ------------------------------------------------------------
    // False, the shown trace kept, for a file that is no trace; read errors raise.
    bool LoadFromFile(const QString &AFileName);
    void SetData(std::unique_ptr<TTraceData> AData);
    bool IsEmpty() const { return !FData; }
    TTraceData *Data() const { return FData.get(); }
    // Saves as SCF through a temporary file (a failure raises and keeps the old file).
    void SaveToFile(const QString &AFileName);
    // ">" + the sample name and the unmasked bases, each line ended by CR LF.
    void ExportFASTA(const QString &AFileName);
    QString FastaText() const;
    void CopyFASTAToClipboard() const;
    void CopyTextToClipboard() const;
    void CopySelectionToClipboard() const;
    QString GetSelectedBases() const;
    QString UnmaskedBases() const;

    // ---- View ------------------------------------------------------------
    bool EditEnabled = false;
    double HorzScale() const { return FHorzScale; }
    void SetHorzScale(double AValue);
    double VertScale() const { return FVertScale; }
    void SetVertScale(double AValue);
    QColor MaskColor{192, 192, 192};
    int LineWidth() const { return FLineWidth; }
    void SetLineWidth(int AValue);
    int ScrollPos() const { return FScrollPos; }
    int ScrollMax() const { return FScrollMax; }
    // The scroll step in pixels (about one base at scale 1, at least one pixel).
    int ScrollStep() const;
    void SetScrollPos(int AX);
    // Scrolls by whole steps (the scroll bar's line steps).
    void ScrollBySteps(int ASteps);
    int ClientWidth() const;
    int ClientHeight() const;
    int FontHeight() const;
    // The trace x of a sample and of a base's peak.
    int SampleX(int ASample) const { return int(ASample * FHorzScale); }
    int BaseX(int ABase) const;
    int BaseAtX(int AX) const;
    int GetBaseWidth() const;
    // The number shown above a base: every tenth unmasked base counted from
    // the left mask; 0 for none.
    int BaseNumber(int ABase) const;
    // Draws the trace x range AFromX..AToX onto APainter with its left edge at
    // AOffsetX and its top at AOffsetY; no selection, cursor or guide line.
    void DrawTrace(QPainter &APainter, int AFromX, int AToX, int AOffsetX, int AOffsetY) const;
    // Recomputes the per-sample points (after a change of scale, size or font).
    void UpdatePoints();
    const std::array<std::vector<QPoint>, 4> &Points() const { return FPoints; }

    // ---- Selection and cursor ---------------------------------------------
    int SelStart() const { return FSelStart; }
    int SelLength() const { return FSelLength; }
    int CursorX() const { return FCursorX; }
    void SetSelStart(int AIndex);
    void SetSelLength(int ALength);
    void SetCursorX(int AX);
    bool FindFirst(const QString &AQuery);
    bool FindNext(const QString &AQuery);
    bool FindPrevious(const QString &AQuery);

    // ---- Editing ---------------------------------------------------------
    void DeleteSelectedBases();
    void ReplaceBase(char ABase);
    void InsertBase(char ABase);
    void ReverseComplement();
    void MaskLeft();
    void MaskRight();
    void ClearLeftMask();
    void ClearRightMask();
    void ClearMask();
    void Undo();
    const TUndoList &UndoList() const { return FUndoList; }
    bool Modified = false;

    // After an edit of the bases; after the selection or the cursor moved.
    std::function<void()> OnChange;
    std::function<void()> OnMoved;

protected:
    void paintEvent(QPaintEvent *AEvent) override;
    void resizeEvent(QResizeEvent *AEvent) override;
    void mousePressEvent(QMouseEvent *AEvent) override;
    void mouseMoveEvent(QMouseEvent *AEvent) override;
    void mouseReleaseEvent(QMouseEvent *AEvent) override;
    void keyPressEvent(QKeyEvent *AEvent) override;
    void scrollContentsBy(int ADx, int ADy) override;
    bool event(QEvent *AEvent) override;

private:
    void UpdateScrollBar();
    void Moved();
    void Changed();
    bool IsMasked(int ABase) const;
    int LeftMaskEnd() const;    // trace x where the left mask ends
    int RightMaskStart() const; // trace x where the right mask starts
    void PaintTrace(QPainter &APainter, int AFromX, int AToX, int AOffsetX, int AOffsetY,
                    bool AWithSelection) const;
    bool MatchAt(const QByteArray &AQuery, int AIndex) const;
    bool SelectMatch(int AIndex, int ALength);
    // Edits without undo records.
    void DeleteBase(int AIndex);
    void PutBase(char ABase);
    void InsertBaseAt(int AIndex, char ABase, int APeak);
    void DoReverseComplement();
    void SetLeftClip(int AValue);
    void SetRightClip(int AValue);
    void Push(TUndoItem::TKind AKind, int AIndex, char ABase = 0, int APosition = 0,
              bool AGroupContinues = false);
    int TraceXOfClient(int AX) const;

    std::unique_ptr<TTraceData> FData;
    double FHorzScale = 1.0;
    double FVertScale = 1.0;
    int FLineWidth = 1;
    int FSelStart = -1;
    int FSelLength = 1;
    int FCursorX = -1;
    int FScrollPos = 0;
    int FScrollMax = 0;
    bool FSettingScrollBar = false;
    TUndoList FUndoList;
    std::array<std::vector<QPoint>, 4> FPoints;
    int FLayoutFontHeight = -1;
    int FLayoutHeight = -1;
    int FMouseX = 0;
    int FMouseY = -1;
    int FDragStartX = 0;
    int FDragStartY = 0;
    bool FDragging = false;
    bool FBaseDragging = false;
    int FDragAnchor = 0;
};

// The four channel colours (A, C, G, T) and a base letter's colour.
QColor TraceChannelColor(int AChannel);
QColor TraceLetterColor(char ABase);
