#pragma once

#include "explorers/BirdsEyeLayout.h"

#include <QWidget>

class TAllSiteDomainMark;
class TSeqGridView;

// The strip below the grid that shows the whole alignment: one column per
// gene, domain or unannotated stretch, a blue box around the part the grid
// shows and a tick at its current column. Clicking or dragging scrolls the grid.
class TBirdsEyeStrip : public QWidget
{
    Q_OBJECT
public:
    TBirdsEyeStrip(TSeqGridView &AGrid, QWidget *AParent = nullptr);

    static constexpr int RowHeight = 18;
    void Relayout(const TAllSiteDomainMark *AMarks);
    const TBirdsEyeLayout &Layout() const { return FLayout; }
    TBirdBox Box() const;
    void ScrollToOverviewX(int AX);
    QString HintAt(const QPoint &APoint) const;

protected:
    void paintEvent(QPaintEvent *AEvent) override;
    void resizeEvent(QResizeEvent *AEvent) override;
    void mousePressEvent(QMouseEvent *AEvent) override;
    void mouseMoveEvent(QMouseEvent *AEvent) override;
    void mouseReleaseEvent(QMouseEvent *AEvent) override;

private:
    TSeqGridView &FGrid;
    TBirdsEyeLayout FLayout;
    const TAllSiteDomainMark *FMarks = nullptr;
    bool FDragging = false;
    int FDragOffset = 0;
    int FPressX = -1;
    QString FHint;
};
