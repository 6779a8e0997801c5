/*
 * Shows a sequencing trace as four curves with the base letters above them, and lets the user
 * select, edit, mask and search the bases. Sample positions times FHorzScale give trace pixels;
 * FScrollPos is the trace pixel at the view's left edge, which mouse code adds and painting
 * subtracts. UpdatePoints caches the curves and has to run again after a change of data, scale,
 * height or font. Edits push an undo item with the old state before they touch FData, and Undo
 * works from the top of that list. FSelStart is -1 without a selection; FCursorX may then hold an
 * insertion point.
 */
#include "alignment/ui/TraceEdit.h"

#include "foundation/ErrorMessages.h"
#include "foundation/ReplacingFileWrite.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <cmath>

namespace {

const QColor Navy(0, 0, 128);

// The cursor's and the guide line's pens: the overlays are painted, not XORed.
const QColor GuideColor(128, 128, 128);

} // namespace

// T is handled by the default branch.
QColor TraceChannelColor(int AChannel)
{
    switch (AChannel) {
    case TTraceData::chA:
        return QColor(0, 128, 0);
    case TTraceData::chC:
        return QColor(0, 0, 255);
    case TTraceData::chG:
        return QColor(0, 0, 0);
    default:
        return QColor(255, 0, 0);
    }
}

// U shares the colour of T. Letters other than these five, such as N, get dark red.
QColor TraceLetterColor(char ABase)
{
    switch (ABase) {
    case 'A':
    case 'a':
        return TraceChannelColor(TTraceData::chA);
    case 'C':
    case 'c':
        return TraceChannelColor(TTraceData::chC);
    case 'G':
    case 'g':
        return TraceChannelColor(TTraceData::chG);
    case 'T':
    case 't':
    case 'U':
    case 'u':
        return TraceChannelColor(TTraceData::chT);
    default:
        return QColor(128, 0, 0);
    }
}

TTraceEdit::TTraceEdit(QWidget *AParent) : QAbstractScrollArea(AParent)
{
    setFrameShape(QFrame::StyledPanel);
    setFrameShadow(QFrame::Sunken);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
    // Tracking delivers move events with no button held, which the guide line and the cursor shape
    // depend on.
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(true);
    QPalette p = viewport()->palette();
    p.setColor(QPalette::Window, Qt::white);
    viewport()->setPalette(p);
    horizontalScrollBar()->setSingleStep(1);
    horizontalScrollBar()->setRange(0, 0);
}

TTraceEdit::~TTraceEdit() = default;

// ---- Data --------------------------------------------------------------------------------

bool TTraceEdit::LoadFromFile(const QString &AFileName)
{
    // Reading into a fresh object means that a failed load leaves the shown trace and its undo
    // list as they were.
    auto data = std::make_unique<TTraceData>();
    if (!data->LoadFromFile(AFileName))
        return false;
    SetData(std::move(data));
    return true;
}

// Takes ownership of AData; null empties the view. The undo list goes first because its indices
// belong to the old bases, and FScrollPos is reset before UpdateScrollBar, which sets the bar from
// it. OnMoved and OnChange are not called from here, so a caller that shows the position or the
// bases has to refresh them itself.
void TTraceEdit::SetData(std::unique_ptr<TTraceData> AData)
{
    FUndoList.Clear();
    FData = std::move(AData);
    FSelStart = -1;
    FSelLength = 1;
    FCursorX = -1;
    FScrollPos = 0;
    UpdatePoints();
    UpdateScrollBar();
    viewport()->update();
    Modified = false;
}

void TTraceEdit::SaveToFile(const QString &AFileName)
{
    if (!FData)
        return;
    FData->SaveToSCF(AFileName);
    // completeBaseName drops only the last suffix: run.1.scf gives run.1.
    FData->SampleName = QFileInfo(AFileName).completeBaseName();
    Modified = false;
}

QString TTraceEdit::UnmaskedBases() const
{
    QString s;
    if (FData)
        FData->GetUnmaskedBases(s);
    return s;
}

QString TTraceEdit::FastaText() const
{
    return FData
               ? QStringLiteral(">") + FData->SampleName + QStringLiteral("\r\n") + UnmaskedBases()
               : QString();
}

void TTraceEdit::ExportFASTA(const QString &AFileName)
{
    if (!FData)
        return;
    // Written beside the target and renamed over it once complete.
    ReplaceFileWith(AFileName, (FastaText() + QStringLiteral("\r\n")).toUtf8());
    FData->SampleName = QFileInfo(AFileName).completeBaseName();
}

void TTraceEdit::CopyFASTAToClipboard() const
{
    if (FData)
        QApplication::clipboard()->setText(FastaText());
}

void TTraceEdit::CopyTextToClipboard() const
{
    if (FData)
        QApplication::clipboard()->setText(UnmaskedBases());
}

void TTraceEdit::CopySelectionToClipboard() const
{
    // A single selected base is not copied; the selection must span at least two.
    if (FData && FSelStart >= 0 && FSelLength > 1)
        QApplication::clipboard()->setText(GetSelectedBases());
}

QString TTraceEdit::GetSelectedBases() const
{
    if (!FData || FSelStart < 0)
        return QString();
    return QString::fromLatin1(FData->Bases.mid(FSelStart, FSelLength));
}

// ---- Layout ------------------------------------------------------------------------------

int TTraceEdit::ClientWidth() const
{
    return viewport()->width();
}
int TTraceEdit::ClientHeight() const
{
    return viewport()->height();
}
int TTraceEdit::FontHeight() const
{
    return QFontMetrics(font()).height();
}

// Turns every sample into a view point. With a font height of 16 and a client height of 240, the
// letter band is 40 and the room for curves 200. A MaxIntensity of 1000 then gives div = 1000 /
// 200 + 1 = 6, so the highest peak is 166 pixels tall and ends at y = 73. The + 1 avoids a
// division by zero and makes the highest peak fit at a vertical scale of 1. At scale 2 it would be
// 333 tall, so it is cut off at y = 41, just below the band.
void TTraceEdit::UpdatePoints()
{
    for (auto &points : FPoints)
        points.clear();
    if (!FData)
        return;
    const int fh = FontHeight();
    // Font height and client height are remembered so that paintEvent can tell when the points are
    // out of date.
    FLayoutFontHeight = fh;
    const int band = int(fh * 2.5);
    const int h = ClientHeight();
    FLayoutHeight = h;
    // A client no taller than the letter band still gets one row of curve.
    const int room = std::max(1, h - band);
    const int div = FData->MaxIntensity / room + 1;
    const int n = FData->NoOfSamples;
    for (int c = 0; c < 4; ++c) {
        std::vector<QPoint> &points = FPoints[size_t(c)];
        points.resize(size_t(n));
        const std::vector<std::int16_t> &channel = FData->Trace[size_t(c)];
        for (int i = 0; i < n; ++i) {
            const int v = int(channel[size_t(i)] * FVertScale / div);
            points[size_t(i)] = QPoint(int(i * FHorzScale), v < room ? h - v - 1 : band + 1);
        }
    }
}

// The mean number of samples per base, at least 1: 12000 samples and 800 bases give 15. The scroll
// bar counts in these steps, while FScrollPos and FScrollMax are pixels, so each passage between
// the two multiplies or divides by this value.
int TTraceEdit::ScrollStep() const
{
    if (!FData || FData->NoOfBases <= 0)
        return 1;
    return std::max(1, FData->NoOfSamples / FData->NoOfBases);
}

void TTraceEdit::UpdateScrollBar()
{
    QScrollBar *bar = horizontalScrollBar();
    // setRange and setValue below can call scrollContentsBy; the flag makes it ignore them, so
    // FScrollPos is not overwritten while range and value are being changed.
    FSettingScrollBar = true;
    if (!FData || FData->NoOfBases <= 0) {
        FScrollMax = 0;
        bar->setRange(0, 0);
        FSettingScrollBar = false;
        return;
    }
    const int step = ScrollStep();
    // The part that does not fit the view, rounded up to whole steps so that the last pixels can
    // be reached. 12000 samples at scale 1 in a view 794 wide leave 11206; with a step of 15 that
    // becomes 11220, and the bar runs from 0 to 748.
    int max = int(std::ceil(FData->NoOfSamples * FHorzScale - ClientWidth()));
    if (max < 0)
        max = 0;
    else
        max = (max + step - 1) / step * step;
    FScrollMax = max;
    bar->setRange(0, FScrollMax / step);
    bar->setPageStep(std::max(1, ClientWidth() / step));
    bar->setValue(FScrollPos / step);
    FSettingScrollBar = false;
    // Needed when the trace got narrower or the view wider. The bar has already clamped itself to
    // its new range, so SetScrollPos takes its branch for an unchanged bar value and corrects the
    // offset there.
    if (FScrollMax < FScrollPos)
        SetScrollPos(FScrollMax);
}

// The deltas Qt passes count bar steps, not pixels, so the offset is computed from the bar's value
// instead. viewport()->scroll shifts what is already painted and repaints just the strip that
// comes into view.
void TTraceEdit::scrollContentsBy(int, int)
{
    if (FSettingScrollBar || !FData || FData->NoOfBases <= 0)
        return;
    const int step = ScrollStep();
    int p = horizontalScrollBar()->value();
    if (p < 0)
        p = 0;
    if (p * step > FScrollMax)
        p = FScrollMax / step;
    const int old = FScrollPos;
    FScrollPos = p * step;
    if (old != FScrollPos)
        viewport()->scroll(old - FScrollPos, 0);
}

void TTraceEdit::SetScrollPos(int AX)
{
    if (AX == FScrollPos)
        return;
    AX = std::clamp(AX, 0, FScrollMax);
    if (!FData || FData->NoOfBases <= 0)
        return;
    const int step = ScrollStep();
    // Rounds down to a whole step: with a step of 15, position 100 gives 6 and so an offset of 90.
    const int p = AX / step;
    if (horizontalScrollBar()->value() == p) {
        // The bar stays where it is, the offset may still change.
        const int old = FScrollPos;
        FScrollPos = std::min(p * step, FScrollMax);
        if (old != FScrollPos)
            viewport()->update();
        return;
    }
    // This leads to scrollContentsBy, which sets FScrollPos and moves the picture.
    horizontalScrollBar()->setValue(p);
}

void TTraceEdit::ScrollBySteps(int ASteps)
{
    horizontalScrollBar()->setValue(horizontalScrollBar()->value() + ASteps);
}

void TTraceEdit::SetHorzScale(double AValue)
{
    if (AValue == FHorzScale || AValue < 1e-12 || AValue > 1e11)
        return;
    // Keeps the insertion point on the same sample, so it needs the old scale and must come before
    // the assignment: 300 at scale 1.5 is sample 200, which lies at 400 when the scale is 2.
    if (FCursorX > 0)
        FCursorX = int(FCursorX / FHorzScale * AValue);
    FHorzScale = AValue;
    UpdatePoints();
    UpdateScrollBar();
    viewport()->update();
}

void TTraceEdit::SetVertScale(double AValue)
{
    if (AValue < 1e-12 || AValue > 1e11)
        return;
    FVertScale = AValue;
    // Only heights change, so the scroll bar needs no update here.
    if (FData && FData->NoOfSamples > 0) {
        UpdatePoints();
        viewport()->update();
    }
}

void TTraceEdit::SetLineWidth(int AValue)
{
    if (AValue == FLineWidth || AValue < 1)
        return;
    FLineWidth = AValue;
    viewport()->update();
}

// There is no check: FData must be set and ABase must be a valid index.
int TTraceEdit::BaseX(int ABase) const
{
    return SampleX(FData->PeakPos[size_t(ABase)]);
}

// Gives the first base whose peak is at or right of AX, and the last base when there is none. With
// peaks at 10, 20 and 30, AX 15 gives base 1 and AX 99 gives base 2. The scan relies on ascending
// peaks.
int TTraceEdit::BaseAtX(int AX) const
{
    if (!FData || FData->NoOfBases == 0)
        return 0;
    for (int i = 0; i < FData->NoOfBases - 1; ++i)
        if (BaseX(i) >= AX)
            return i;
    return FData->NoOfBases - 1;
}

// The mean peak distance in pixels between the first and the last unmasked base, rounded up. If
// those are bases 2 and 7 with peaks at samples 100 and 163, then at scale 1 the result is 63 / 5
// = 12.6, so 13.
int TTraceEdit::GetBaseWidth() const
{
    if (!FData)
        return 0;
    const int first = FData->LeftClip;
    const int last = FData->RightClip - 2;
    // Fewer than two unmasked bases: the mean distance of all peaks, else one step.
    if (last - first < 1 || first < 0 || last >= FData->NoOfBases) {
        if (FData->NoOfBases >= 2)
            return int(std::ceil(double(FData->PeakPos.back() - FData->PeakPos.front()) /
                                 (FData->NoOfBases - 1) * FHorzScale));
        return std::max(1, int(std::ceil(ScrollStep() * FHorzScale)));
    }
    return int(std::ceil(double(FData->PeakPos[size_t(last)] - FData->PeakPos[size_t(first)]) /
                         (last - first) * FHorzScale));
}

// Numbering starts after the left mask and marks every tenth base: with LeftClip 2, base 11 gets
// the number 10. The result 0 means no number, and PaintTrace relies on that.
int TTraceEdit::BaseNumber(int ABase) const
{
    if (!FData || ABase < FData->LeftClip || ABase >= FData->RightClip - 1 ||
        ABase >= FData->NoOfBases)
        return 0;
    return (ABase - FData->LeftClip) % 10 == 9 ? ABase - FData->LeftClip + 1 : 0;
}

// LeftClip is the index of the first unmasked base, and RightClip - 1 the index of the first base
// masked on the right. With 10 bases, LeftClip 2 and RightClip 9 leave bases 2 to 7 unmasked. No
// mask at all is LeftClip 0 and RightClip 11, one more than the number of bases. The code that
// edits or clears masks keeps to this convention.
bool TTraceEdit::IsMasked(int ABase) const
{
    return ABase < FData->LeftClip || ABase >= FData->RightClip - 1;
}

// The edge lies midway between the last masked and the first unmasked peak: 40 and 52 give 46.
// LeftClip must be above 0, as PaintTrace checks, because base LeftClip - 1 is read. When all
// bases are masked the edge is the last sample.
int TTraceEdit::LeftMaskEnd() const
{
    const TTraceData &d = *FData;
    if (d.LeftClip >= d.NoOfBases)
        return SampleX(d.NoOfSamples - 1);
    return (BaseX(d.LeftClip - 1) + BaseX(d.LeftClip)) / 2;
}

int TTraceEdit::RightMaskStart() const
{
    const TTraceData &d = *FData;
    if (d.RightClip <= 1)
        return 0;
    if (d.RightClip < 2)
        return 0;
    // The middle between the last unmasked and the first masked peak. Base RightClip - 1 must
    // exist, which PaintTrace ensures by asking for RightClip <= NoOfBases.
    return (BaseX(d.RightClip - 2) + BaseX(d.RightClip - 1)) / 2;
}

// ---- Painting ----------------------------------------------------------------------------

void TTraceEdit::PaintTrace(QPainter &APainter, int AFromX, int AToX, int AOffsetX, int AOffsetY,
                            bool AWithSelection) const
{
    const TTraceData &d = *FData;
    if (d.NoOfSamples <= 0)
        return;
    const int fh = FontHeight();
    const int h = ClientHeight();
    // Turns a trace pixel into a painter pixel: with the range starting at 300 and an offset of 0,
    // trace pixel 450 is drawn at 150.
    const int dx = AOffsetX - AFromX;
    const int lastX = SampleX(d.NoOfSamples - 1);
    APainter.setFont(font());
    // The masks, cut to the range drawn.
    const auto fillMask = [&](int AFrom, int ATo) {
        const int from = std::max(AFrom, AFromX);
        const int to = std::min(ATo, AToX);
        if (to > from)
            APainter.fillRect(QRect(from + dx, AOffsetY, to - from, h), MaskColor);
    };
    // The masks are filled first so that curves, letters and numbers stay visible on top of them.
    if (d.LeftClip > 0 && d.NoOfBases > 0)
        fillMask(0, LeftMaskEnd());
    if (d.RightClip <= d.NoOfBases && d.NoOfBases > 0)
        fillMask(RightMaskStart(), lastX + 1);
    // The curves: only the samples in the range, with one more on each side.
    const int first = std::clamp(int(std::floor(AFromX / FHorzScale)) - 1, 0, d.NoOfSamples - 1);
    const int last = std::clamp(int(std::ceil(AToX / FHorzScale)) + 1, 0, d.NoOfSamples - 1);
    std::vector<QPoint> line(size_t(last - first + 1));
    for (int c = 0; c < 4; ++c) {
        APainter.setPen(QPen(TraceChannelColor(c), FLineWidth));
        const std::vector<QPoint> &points = FPoints[size_t(c)];
        // The loop below indexes the cached points by sample, so a channel whose cache has another
        // length is left out.
        if (points.size() != size_t(d.NoOfSamples))
            continue;
        for (int i = first; i <= last; ++i)
            line[size_t(i - first)] =
                QPoint(points[size_t(i)].x() + dx, points[size_t(i)].y() + AOffsetY);
        APainter.drawPolyline(line.data(), int(line.size()));
    }
    // The letters and every tenth unmasked base's number.
    const QFontMetrics fm(font());
    for (int i = 0; i < d.NoOfBases; ++i) {
        const int x = BaseX(i);
        // Letters and numbers are centred on their peak, so one whose peak is just outside the
        // range can still reach into it. A margin of one font height keeps those.
        if (x < AFromX - fh || x > AToX + fh)
            continue;
        const char base = d.Bases[i];
        const QString letter = QString(QChar::fromLatin1(base));
        const int w = fm.horizontalAdvance(letter);
        const bool selected =
            AWithSelection && FSelStart >= 0 && i >= FSelStart && i < FSelStart + FSelLength;
        // Letters fill the row from fh to 2 * fh, the same row that paintEvent and the mouse
        // handlers test for. The numbers stand in the row above.
        const QRect cell(x + dx - w / 2, AOffsetY + fh, w, fh);
        if (selected)
            APainter.fillRect(cell, Navy);
        else if (IsMasked(i))
            APainter.fillRect(cell, MaskColor);
        APainter.setPen(selected ? QColor(Qt::white) : TraceLetterColor(base));
        APainter.drawText(cell.left(), cell.top() + fm.ascent(), letter);
        if (const int n = BaseNumber(i)) {
            const QString number = QString::number(n);
            APainter.setPen(Qt::black);
            APainter.drawText(x + dx - fm.horizontalAdvance(number) / 2, AOffsetY + fm.ascent(),
                              number);
        }
    }
    APainter.setPen(QPen(Qt::black, FLineWidth));
    APainter.drawLine(AOffsetX, AOffsetY + h - 1, AOffsetX + AToX - AFromX, AOffsetY + h - 1);
}

// Draws a range of trace pixels at a given offset into any painter, without the selection. Height
// and curve points are those of the widget's present layout. A range that lies wholly beside the
// trace draws nothing.
void TTraceEdit::DrawTrace(QPainter &APainter, int AFromX, int AToX, int AOffsetX,
                           int AOffsetY) const
{
    if (!FData || FData->NoOfSamples <= 0 || AFromX >= SampleX(FData->NoOfSamples - 1) || AToX < 0)
        return;
    PaintTrace(APainter, AFromX, AToX, AOffsetX, AOffsetY, false);
}

void TTraceEdit::paintEvent(QPaintEvent *)
{
    if (!FData || FData->NoOfBases < 1)
        return;
    // The cached points depend on both values, so they are brought up to date before anything is
    // drawn.
    if (FontHeight() != FLayoutFontHeight || ClientHeight() != FLayoutHeight)
        UpdatePoints();
    QPainter painter(viewport());
    const int w = ClientWidth();
    PaintTrace(painter, FScrollPos, FScrollPos + w, 0, 0, true);
    const int fh = FontHeight();
    // The insertion cursor shows only while nothing is selected, matching InsertBase, which
    // refuses to work with a selection.
    if (FSelStart < 0 && FCursorX >= 0) {
        painter.setPen(QPen(Qt::black, 1));
        painter.drawLine(FCursorX - FScrollPos, fh, FCursorX - FScrollPos, 2 * fh);
    }
    // The guide line appears while the mouse is in the letter row and runs down through the
    // curves. It starts at 2.5 font heights, the height of the band that UpdatePoints keeps free.
    if (FMouseY >= fh && FMouseY < 2 * fh) {
        painter.setPen(QPen(GuideColor, 1));
        painter.drawLine(FMouseX - FScrollPos, fh * 5 / 2, FMouseX - FScrollPos,
                         ClientHeight() - 1);
    }
    if (FDragging) {
        painter.setPen(QPen(Qt::gray, 1, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRect(QPoint(FDragStartX - FScrollPos, FDragStartY),
                               QPoint(FMouseX - FScrollPos, FMouseY))
                             .normalized());
    }
}

void TTraceEdit::resizeEvent(QResizeEvent *AEvent)
{
    QAbstractScrollArea::resizeEvent(AEvent);
    UpdatePoints();
    UpdateScrollBar();
    viewport()->update();
}

// ---- Selection and cursor ------------------------------------------------------------------

void TTraceEdit::Moved()
{
    if (OnMoved)
        OnMoved();
}

void TTraceEdit::Changed()
{
    if (OnChange)
        OnChange();
}

// Any negative index clears the selection and is stored as -1, while an index past the last base
// is ignored. The length is left as it is, so callers that move the selection adjust it
// separately.
void TTraceEdit::SetSelStart(int AIndex)
{
    if (AIndex == FSelStart || !FData || AIndex >= FData->NoOfBases)
        return;
    FSelStart = AIndex < 0 ? -1 : AIndex;
    viewport()->update();
    Moved();
}

// A length that does not fit is refused, not cut down. Moved is called only with a selection,
// since the length means nothing without one.
void TTraceEdit::SetSelLength(int ALength)
{
    if (ALength == FSelLength || ALength < 1 || !FData || ALength > FData->NoOfBases)
        return;
    if (FSelStart >= 0 && FSelStart + ALength > FData->NoOfBases)
        return;
    FSelLength = ALength;
    viewport()->update();
    if (FSelStart >= 0)
        Moved();
}

void TTraceEdit::SetCursorX(int AX)
{
    viewport()->update();
    if (AX != FCursorX) {
        FCursorX = AX;
        Moved();
    }
}

// Compares letter by letter without regard to case. An ambiguity code in the query matches only
// the same letter in the trace: R does not find A or G.
bool TTraceEdit::MatchAt(const QByteArray &AQuery, int AIndex) const
{
    if (AIndex < 0 || AIndex + AQuery.size() > FData->NoOfBases)
        return false;
    for (int k = 0; k < AQuery.size(); ++k)
        if (QChar::toUpper(uint(uchar(FData->Bases[AIndex + k]))) !=
            QChar::toUpper(uint(uchar(AQuery[k]))))
            return false;
    return true;
}

bool TTraceEdit::SelectMatch(int AIndex, int ALength)
{
    // The length is cut to 1 before the start moves and set last, because SetSelLength checks it
    // against the current start. With 10 bases and an old start of 8, a length of 4 would be
    // refused until the start has moved.
    SetSelLength(1);
    SetSelStart(AIndex);
    SetSelLength(ALength);
    SetCursorX(-1);
    return true;
}

bool TTraceEdit::FindFirst(const QString &AQuery)
{
    if (!FData || AQuery.isEmpty())
        return false;
    const QByteArray q = AQuery.toLatin1();
    // With a query longer than the trace the bound is negative and the loop does not run.
    for (int i = 0; i <= FData->NoOfBases - q.size(); ++i)
        if (MatchAt(q, i))
            return SelectMatch(i, int(q.size()));
    return false;
}

bool TTraceEdit::FindNext(const QString &AQuery)
{
    if (!FData || AQuery.isEmpty())
        return false;
    if (FSelStart < 0)
        return FindFirst(AQuery);
    const QByteArray q = AQuery.toLatin1();
    // Starting one base further on, not after the whole match, finds overlapping matches too: AAA
    // in AAAA is found at 0 and then at 1.
    for (int i = FSelStart + 1; i <= FData->NoOfBases - q.size(); ++i)
        if (MatchAt(q, i))
            return SelectMatch(i, int(q.size()));
    return false;
}

// Every earlier start is tried, also those closer to the selection than the
// query is long.
bool TTraceEdit::FindPrevious(const QString &AQuery)
{
    if (!FData || AQuery.isEmpty() || FSelStart < 1)
        return false;
    const QByteArray q = AQuery.toLatin1();
    for (int i = FSelStart - 1; i >= 0; --i)
        if (MatchAt(q, i))
            return SelectMatch(i, int(q.size()));
    return false;
}

// ---- Mouse and keys ------------------------------------------------------------------------

int TTraceEdit::TraceXOfClient(int AX) const
{
    // While a button is held, moves outside the view still arrive. They are pinned to its edges:
    // scrolled to 300 in a view 800 wide, client x 950 gives 1100.
    return FScrollPos + std::clamp(AX, 0, ClientWidth());
}

// A press outside the letter row clears the selection and starts a rubber band; its corner is kept
// in trace pixels, so it stays on its sample when the view scrolls. In the letter row, the left
// button selects a base, extends the selection with Shift, or puts the insertion cursor between
// two letters.
void TTraceEdit::mousePressEvent(QMouseEvent *AEvent)
{
    if (!FData) {
        QAbstractScrollArea::mousePressEvent(AEvent);
        return;
    }
    const int fh = FontHeight();
    const int y = int(AEvent->position().y());
    const int x = FScrollPos + int(AEvent->position().x());
    if (y < fh || y >= 2 * fh) {
        SetSelLength(1);
        SetSelStart(-1);
        SetCursorX(-1);
        FDragStartX = x;
        FDragStartY = y;
        FMouseX = x;
        FMouseY = y;
        FDragging = true;
    } else {
        // Half the width of a G is the reach on either side of a peak within which a click counts
        // as hitting the letter, whatever that letter is.
        const int half = QFontMetrics(font()).horizontalAdvance(QLatin1Char('G')) / 2;
        int hit = -1;
        for (int i = 0; i < FData->NoOfBases && hit < 0; ++i)
            if (std::abs(BaseX(i) - x) <= half)
                hit = i;
        const bool shiftOnly =
            AEvent->button() == Qt::LeftButton && AEvent->modifiers() == Qt::ShiftModifier;
        if (shiftOnly && FSelStart >= 0) {
            if (hit >= 0) {
                // The clicked base becomes the nearer end of the selection. With start 5 and
                // length 3, a click on base 10 gives bases 5 to 10, and a click on base 2 gives
                // bases 2 to 7.
                if (hit >= FSelStart + FSelLength) {
                    SetSelLength(hit - FSelStart + 1);
                } else {
                    const int end = FSelStart + FSelLength;
                    // Both fields are set directly so that Moved reports the finished pair once.
                    FSelStart = hit;
                    FSelLength = end - hit;
                    viewport()->update();
                    Moved();
                }
            }
        } else if (AEvent->button() == Qt::LeftButton) {
            SetSelLength(1);
            // The scan runs from the left and stops at the first letter hit, or at the first
            // letter lying wholly right of x. In the second case x is in a gap, and the insertion
            // cursor goes there. FDragAnchor holds the base from which mouseMoveEvent extends the
            // selection.
            for (int i = 0; i < FData->NoOfBases; ++i) {
                if (std::abs(BaseX(i) - x) <= half) {
                    SetSelStart(i);
                    SetCursorX(-1);
                    FBaseDragging = true;
                    FDragAnchor = i;
                    break;
                }
                if (x < BaseX(i) - half) {
                    SetSelStart(-1);
                    SetCursorX(x);
                    break;
                }
            }
        }
    }
    if (!hasFocus())
        setFocus(Qt::MouseFocusReason);
    QAbstractScrollArea::mousePressEvent(AEvent);
}

void TTraceEdit::mouseMoveEvent(QMouseEvent *AEvent)
{
    if (!FData) {
        QAbstractScrollArea::mouseMoveEvent(AEvent);
        return;
    }
    const int fh = FontHeight();
    const int y = std::clamp(int(AEvent->position().y()), 0, ClientHeight());
    const int x = TraceXOfClient(int(AEvent->position().x()));
    viewport()->setCursor(y >= fh && y < 2 * fh ? Qt::IBeamCursor : Qt::ArrowCursor);
    if (FBaseDragging) {
        const int a = FDragAnchor;
        int start = a, length = 1;
        // Dragging right selects from the anchor through the last base whose peak is left of x,
        // and at least the anchor itself. Dragging left takes in the bases whose peaks are right
        // of x. With peaks at 10, 20, 30 and 40 and anchor 1, x = 35 selects bases 1 and 2, and x
        // = 5 selects bases 0 and 1.
        if (BaseX(a) <= x) {
            int j = a;
            while (j < FData->NoOfBases && BaseX(j) < x)
                ++j;
            length = std::max(1, j - a);
            if (a + length > FData->NoOfBases)
                length = FData->NoOfBases - a;
        } else {
            int k = a;
            while (k >= 0 && BaseX(k) > x)
                --k;
            start = k + 1;
            length = a - k;
        }
        if (start != FSelStart || length != FSelLength) {
            FSelStart = start;
            FSelLength = length;
        }
    }
    FMouseX = x;
    FMouseY = y;
    viewport()->update();
    QAbstractScrollArea::mouseMoveEvent(AEvent);
}

void TTraceEdit::mouseReleaseEvent(QMouseEvent *AEvent)
{
    if (FDragging && FData) {
        const int fh = FontHeight();
        const int y = std::clamp(int(AEvent->position().y()), 0, ClientHeight());
        FMouseX = TraceXOfClient(int(AEvent->position().x()));
        // The band selects only if it reaches the letter row or crosses it. With a font height of
        // 16 the row is 16 to 31: a drag from y 100 up to 20 selects, one from 100 to 50 does not.
        if ((FDragStartY >= fh && y < 2 * fh) || (y >= fh && FDragStartY < 2 * fh)) {
            const int left = std::min(FDragStartX, FMouseX);
            const int right = std::max(FDragStartX, FMouseX);
            SetSelStart(BaseAtX(left));
            // The base found for the right edge is not included. With peaks at 10, 20, 30 and 40,
            // a band from 15 to 35 starts at base 1 and gets length 3 - 1 = 2. A difference of 0
            // is refused by SetSelLength, so the length of 1 set by the press remains.
            SetSelLength(BaseAtX(right) - FSelStart);
        }
    }
    FDragging = false;
    FBaseDragging = false;
    viewport()->update();
    QAbstractScrollArea::mouseReleaseEvent(AEvent);
}

bool TTraceEdit::event(QEvent *AEvent)
{
    // The arrows move the selection here, not the focus among the window's controls.
    if (AEvent->type() == QEvent::ShortcutOverride || AEvent->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(AEvent);
        if (AEvent->type() == QEvent::KeyPress &&
            (key->key() == Qt::Key_Left || key->key() == Qt::Key_Right)) {
            keyPressEvent(key);
            return true;
        }
    }
    return QAbstractScrollArea::event(AEvent);
}

void TTraceEdit::keyPressEvent(QKeyEvent *AEvent)
{
    // Without EditEnabled the arrows do nothing here either; the event goes to the base class.
    if (!FData || !EditEnabled) {
        QAbstractScrollArea::keyPressEvent(AEvent);
        return;
    }
    const bool shiftOnly = AEvent->modifiers() == Qt::ShiftModifier;
    const int key = AEvent->key();
    if (key == Qt::Key_Left) {
        if (FSelStart > 0) {
            // Shift+Left takes bases off the right end until one is left. After that, like Left
            // without Shift, it moves the start back by one.
            if (shiftOnly && FSelLength > 1) {
                SetSelLength(FSelLength - 1);
            } else {
                if (!shiftOnly)
                    SetSelLength(1);
                SetSelStart(FSelStart - 1);
            }
        }
        AEvent->accept();
        return;
    }
    if (key == Qt::Key_Right) {
        if (FSelStart >= 0 && FSelStart < FData->NoOfBases - 1) {
            if (shiftOnly) {
                SetSelLength(FSelLength + 1);
            } else {
                // Continues after the whole selection, not one base on: start 5 with length 3 goes
                // to base 8. The position is computed first because the next call resets the
                // length.
                const int next = FSelStart + FSelLength;
                SetSelLength(1);
                SetSelStart(next);
            }
        }
        AEvent->accept();
        return;
    }
    if (key == Qt::Key_Delete) {
        // The start is saved because the deletion clears the selection. The base that moved into
        // its place is selected afterwards, so pressing Delete repeatedly works through the trace
        // to the right.
        const int i = FSelStart;
        DeleteSelectedBases();
        if (i >= 0 && i < FData->NoOfBases)
            SetSelStart(i);
        AEvent->accept();
        return;
    }
    // Only these nucleotide letters are taken, and not with Ctrl, so shortcuts pass through to the
    // base class.
    static const QByteArray Letters("ABCDGHKMNRSTUVWY");
    if (!(AEvent->modifiers() & Qt::ControlModifier) && key >= Qt::Key_A && key <= Qt::Key_Z &&
        Letters.contains(char('A' + (key - Qt::Key_A)))) {
        const char upper = char('A' + (key - Qt::Key_A));
        // The key code is the same for both cases, so Shift alone decides: without it the base is
        // entered in lower case.
        const char letter =
            (AEvent->modifiers() & Qt::ShiftModifier) ? upper : char(upper - 'A' + 'a');
        // A letter typed over a longer selection changes no base. It only cuts the selection to
        // its first base, which the next letter then replaces.
        if (FSelLength >= 2)
            SetSelLength(1);
        else if (FSelStart >= 0)
            ReplaceBase(letter);
        else
            InsertBase(letter);
        AEvent->accept();
        return;
    }
    QAbstractScrollArea::keyPressEvent(AEvent);
}

// ---- Editing -------------------------------------------------------------------------------

void TTraceEdit::Push(TUndoItem::TKind AKind, int AIndex, char ABase, int APosition,
                      bool AGroupContinues)
{
    auto item = std::make_unique<TUndoItem>();
    item->Kind = AKind;
    item->Index = AIndex;
    item->Base = ABase;
    item->Position = APosition;
    // The clips are taken from FData at this moment, so Push has to come before the change it
    // records. GroupContinues tells Undo to go on with the item below this one.
    item->LeftClip = FData->LeftClip;
    item->RightClip = FData->RightClip;
    item->GroupContinues = AGroupContinues;
    FUndoList.Add(std::move(item));
}

void TTraceEdit::DeleteBase(int AIndex)
{
    TTraceData &d = *FData;
    if (AIndex < 0 || AIndex >= d.NoOfBases)
        return;
    // The trace is about to lose a base, so a selection that touches its end must give way. With
    // 10 bases, start 7 and length 3 become length 2, while a selection of base 9 alone moves to
    // base 8.
    if (FSelStart >= 0 && FSelStart + FSelLength >= d.NoOfBases) {
        if (FSelStart + 1 == d.NoOfBases) {
            FSelStart = std::max(-1, FSelStart - 1);
            FSelLength = 1;
        } else if (FSelLength == 1) {
            FSelStart = std::max(-1, FSelStart - 1);
        } else {
            --FSelLength;
        }
    }
    d.Bases.remove(AIndex, 1);
    d.PeakPos.erase(d.PeakPos.begin() + AIndex);
    --d.NoOfBases;
    // Both clips follow the bases they refer to. With LeftClip 2 and RightClip 9, deleting base 0
    // gives 1 and 8, deleting base 5 gives 2 and 8, and deleting base 8 changes neither.
    if (AIndex < d.LeftClip)
        --d.LeftClip;
    if (AIndex < d.RightClip - 1)
        --d.RightClip;
    viewport()->update();
}

void TTraceEdit::DeleteSelectedBases()
{
    if (!FData || FSelStart < 0)
        return;
    // Start and length are fixed up front because DeleteBase can alter the selection while the
    // loop runs.
    const int start = FSelStart;
    const int length = std::min(FSelLength, FData->NoOfBases - start);
    // Going from the last base to the first keeps the remaining indices valid. For bases 4 to 6
    // the items are pushed as 6, 5, 4, and only the one for 6 has GroupContinues false. Undo takes
    // them off as 4, 5, 6, inserting each at its old index, and stops after 6.
    for (int i = length - 1; i >= 0; --i) {
        const int index = start + i;
        Push(TUndoItem::ukDelete, index, FData->Bases[index], FData->PeakPos[size_t(index)],
             i != length - 1);
        DeleteBase(index);
    }
    FSelLength = 1;
    FSelStart = -1;
    viewport()->update();
    Changed();
    Modified = true;
}

// Writes the letter without an undo item, so that Undo can use it as well; ReplaceBase does the
// recording.
void TTraceEdit::PutBase(char ABase)
{
    if (FSelStart < 0 || FSelStart >= FData->NoOfBases)
        return;
    FData->Bases[FSelStart] = ABase;
    viewport()->update();
}

void TTraceEdit::ReplaceBase(char ABase)
{
    // Typing the letter that is already there adds no undo item. Bases are compared with their
    // case, so replacing A by a counts as a change.
    if (!FData || FSelStart < 0 || FData->Bases[FSelStart] == ABase)
        return;
    Push(TUndoItem::ukReplace, FSelStart, FData->Bases[FSelStart]);
    PutBase(ABase);
    Changed();
    Modified = true;
}

void TTraceEdit::InsertBaseAt(int AIndex, char ABase, int APeak)
{
    TTraceData &d = *FData;
    AIndex = std::clamp(AIndex, 0, d.NoOfBases);
    d.Bases.insert(AIndex, ABase);
    d.PeakPos.insert(d.PeakPos.begin() + AIndex, APeak);
    ++d.NoOfBases;
    // A base inserted exactly at a mask's edge stays unmasked. With LeftClip 2 and RightClip 9,
    // inserting at 2 leaves LeftClip alone, and inserting at 8 raises RightClip to 10. Without a
    // right mask, appending keeps RightClip at the number of bases plus one.
    if (AIndex < d.LeftClip)
        ++d.LeftClip;
    if (AIndex < d.RightClip)
        ++d.RightClip;
    viewport()->update();
    SetCursorX(-1);
    SetSelStart(AIndex);
}

void TTraceEdit::InsertBase(char ABase)
{
    if (!FData || FSelStart >= 0 || FCursorX < 0)
        return;
    // The new base goes before the first peak right of the cursor, or to the end if there is none,
    // which keeps the peaks in ascending order.
    int index = FData->NoOfBases;
    for (int i = 0; i < FData->NoOfBases; ++i)
        if (BaseX(i) > FCursorX) {
            index = i;
            break;
        }
    // Goes back from pixels to samples, the unit in which peaks are stored: cursor 300 at scale 2
    // is sample 150.
    const int peak = int(std::nearbyint(FCursorX / FHorzScale));
    Push(TUndoItem::ukInsert, index, ABase, peak);
    InsertBaseAt(index, ABase, peak);
    Changed();
    Modified = true;
}

void TTraceEdit::DoReverseComplement()
{
    FData->ReverseComplement();
    FCursorX = -1;
    if (FSelStart >= 0) {
        // Mirrors the selection so that it covers the same bases: with 10 bases, bases 2 to 4
        // become 5 to 7, and the start is 10 - 2 - 3 = 5. The length stays the same.
        const int start = FData->NoOfBases - FSelStart - FSelLength;
        if (start != FSelStart) {
            FSelStart = start;
            Moved();
        }
    }
    UpdatePoints();
    viewport()->update();
}

void TTraceEdit::ReverseComplement()
{
    if (!FData)
        return;
    // The work is done in DoReverseComplement, which pushes nothing, because Undo reverses a
    // reversal by running it once more.
    Push(TUndoItem::ukReverse, FSelStart);
    DoReverseComplement();
    Modified = true;
}

void TTraceEdit::SetLeftClip(int AValue)
{
    if (AValue == FData->LeftClip)
        return;
    FData->LeftClip = AValue;
    viewport()->update();
}

void TTraceEdit::SetRightClip(int AValue)
{
    if (AValue == FData->RightClip)
        return;
    FData->RightClip = AValue;
    viewport()->update();
}

// Masks are saved with the trace, so changing them is an edit to save.
void TTraceEdit::MaskLeft()
{
    if (!FData || FSelStart < 0)
        return;
    // Masking up to the same base a second time takes the mask away again.
    if (FData->LeftClip == FSelStart + 1) {
        ClearLeftMask();
        return;
    }
    // The selected base is masked too: start 4 gives LeftClip 5, which masks bases 0 to 4. The
    // limit of RightClip - 1 keeps the left mask from running into the right one.
    const int v = std::min(FSelStart + 1, FData->RightClip - 1);
    if (v == FData->LeftClip)
        return;
    Push(TUndoItem::ukMaskLeft, FSelStart);
    SetLeftClip(v);
    Modified = true;
}

void TTraceEdit::MaskRight()
{
    if (!FData || FSelStart < 0)
        return;
    if (FData->RightClip == FSelStart + 1) {
        ClearRightMask();
        return;
    }
    // b is the first base to be masked: start 7 gives RightClip 8 and masks from base 7 on. A
    // start inside the left mask is moved to that mask's end, so LeftClip 5 and start 2 give b =
    // 5.
    const int b = FData->LeftClip < FSelStart + 1 ? FSelStart : FData->LeftClip;
    if (b + 1 == FData->RightClip)
        return;
    Push(TUndoItem::ukMaskRight, FSelStart);
    SetRightClip(b + 1);
    Modified = true;
}

void TTraceEdit::ClearLeftMask()
{
    // Returning when there is no mask avoids an undo item that would change nothing.
    if (!FData || FData->LeftClip == 0)
        return;
    Push(TUndoItem::ukClearMask, FSelStart);
    SetLeftClip(0);
    Modified = true;
}

void TTraceEdit::ClearRightMask()
{
    if (!FData || FData->RightClip == FData->NoOfBases + 1)
        return;
    Push(TUndoItem::ukClearMask, FSelStart);
    SetRightClip(FData->NoOfBases + 1);
    Modified = true;
}

void TTraceEdit::ClearMask()
{
    if (!FData || (FData->LeftClip == 0 && FData->RightClip == FData->NoOfBases + 1))
        return;
    // One item is enough for both sides, since Undo restores both clips from a ukClearMask item.
    Push(TUndoItem::ukClearMask, FSelStart);
    SetLeftClip(0);
    SetRightClip(FData->NoOfBases + 1);
    Modified = true;
}

// Takes back one step of the user, which can be several items: the loop runs until it has handled
// an item whose GroupContinues is false.
void TTraceEdit::Undo()
{
    if (!FData || FUndoList.IsEmpty())
        return;
    int count = 0;
    while (!FUndoList.IsEmpty()) {
        const int top = FUndoList.Count() - 1;
        // A copy, because GroupContinues is still read after the item has been deleted from the
        // list.
        const TUndoItem item = *FUndoList.GetItem(top);
        switch (item.Kind) {
        case TUndoItem::ukDelete:
            SetSelStart(-1);
            InsertBaseAt(item.Index, item.Base, item.Position);
            ++count;
            if (!item.GroupContinues) {
                // InsertBaseAt shifts the clips by position alone and cannot tell whether a base
                // at the edge was masked. This item was pushed before the first base went, so its
                // clips are those from before the whole deletion.
                SetLeftClip(item.LeftClip);
                SetRightClip(item.RightClip);
                // The last insertion selected the last base of the group, so the start goes back
                // to its first one: after restoring 4, 5 and 6 it is 6 - 3 + 1 = 4, with a length
                // of 3.
                SetSelStart(FSelStart - count + 1);
                SetSelLength(count);
            }
            break;
        case TUndoItem::ukReplace:
            SetSelStart(item.Index);
            PutBase(item.Base);
            break;
        case TUndoItem::ukInsert:
            SetSelStart(item.Index);
            DeleteBase(FSelStart);
            SetCursorX(SampleX(item.Position));
            break;
        case TUndoItem::ukReverse:
            DoReverseComplement();
            break;
        case TUndoItem::ukMaskLeft:
            SetLeftClip(item.LeftClip);
            break;
        case TUndoItem::ukMaskRight:
            SetRightClip(item.RightClip);
            break;
        case TUndoItem::ukClearMask:
            SetLeftClip(item.LeftClip);
            SetRightClip(item.RightClip);
            break;
        }
        FUndoList.Delete(top);
        if (!item.GroupContinues)
            break;
    }
    viewport()->update();
    if (FUndoList.IsEmpty())
        Modified = false;
}
