/*
 * Paints the small pictures used by the toolbars, tray, dialogs and about box with QPainter calls,
 * from a caption, a size and a state. A typical picture starts as a filled pixmap from Canvas,
 * gets its shapes, in some cases a glyph that DrawGlyph picks from the caption's words, and then
 * its text in a font that fits. The finished pixmap is returned by value and nothing is kept
 * between calls, so asking twice draws twice. The colours below are the one thing the functions
 * share. QPixmap needs a running QGuiApplication, so none of these may be called before it exists.
 */
#include "app/ui/PictureImages.h"

#include <QFont>
#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace {

const QColor Accent(0xC7, 0x41, 0x36); // the scheme's active colour
const QColor Blue(0x2F, 0x6F, 0xA8);
const QColor Gray(0xA0, 0xA0, 0xA0);
const QColor Ink(0x33, 0x33, 0x33);

// Default leaves the switch by break and takes the blue after it, so a value outside the enum also
// ends up blue instead of running off the end of the function.
QColor LookColor(TPictureLook ALook)
{
    switch (ALook) {
    case TPictureLook::Hover:
        return Accent;
    case TPictureLook::Gray:
        return Gray;
    case TPictureLook::Default:
        break;
    }
    return Blue;
}

// A small glyph for a caption: a few strokes that hint at what the popup does.
void DrawGlyph(QPainter &APainter, const QString &ACaption, const QRectF &ABox,
               const QColor &AColor)
{
    // The matching restore puts back the pen, brush, font and antialiasing hint, so a caller's own
    // settings survive the call. TopToolbarPicture relies on this: its edge lines come after the
    // glyph and are drawn without antialiasing.
    APainter.save();
    APainter.setRenderHint(QPainter::Antialiasing);
    APainter.setPen(QPen(AColor, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    APainter.setBrush(Qt::NoBrush);
    const QPointF c = ABox.center();
    // Half the shorter side, so the shapes sized by r fit a box that is not square. A 36 x 36 box
    // gives r = 18, a 32 x 32 box gives 16.
    const qreal r = std::min(ABox.width(), ABox.height()) / 2.0;
    const QString key = ACaption.toLower();
    // The key is lower case, so the words searched for must be too. The first matching branch
    // wins: a caption holding both "data" and "distance" gets the alignment rows, because that
    // test comes earlier.
    if (key.contains(QLatin1String("phylogeny")) || key.contains(QLatin1String("user tree")) ||
        key.contains(QLatin1String("ancestors")) || key.contains(QLatin1String("clocks"))) {
        // A small tree.
        const qreal x0 = c.x() - r, x1 = c.x(), x2 = c.x() + r;
        APainter.drawLine(QPointF(x0, c.y()), QPointF(x1, c.y()));
        APainter.drawLine(QPointF(x1, c.y() - r * 0.7), QPointF(x1, c.y() + r * 0.7));
        APainter.drawLine(QPointF(x1, c.y() - r * 0.7), QPointF(x2, c.y() - r * 0.7));
        APainter.drawLine(QPointF(x1, c.y() + r * 0.7), QPointF(x2, c.y() + r * 0.7));
        if (key.contains(QLatin1String("clocks")))
            APainter.drawEllipse(QPointF(x0, c.y()), r * 0.3, r * 0.3);
    } else if (key.contains(QLatin1String("align")) || key.contains(QLatin1String("data"))) {
        for (int row = 0; row < 4; ++row) {
            // Places the line in the middle of its quarter of the box: with a height of 36 the
            // offsets are 4.5, 13.5, 22.5 and 31.5. The ends below shift by row, 0, 4, 0, 4 on the
            // left and 0, 3, 6, 0 on the right, which gives a ragged block.
            const qreal y = ABox.top() + ABox.height() * (row + 0.5) / 4.0;
            APainter.drawLine(QPointF(ABox.left() + (row % 2) * 4, y),
                              QPointF(ABox.right() - (row % 3) * 3, y));
        }
    } else if (key.contains(QLatin1String("distance")) ||
               key.contains(QLatin1String("diversity"))) {
        APainter.drawRect(ABox.adjusted(2, 2, -2, -2));
        APainter.drawLine(ABox.topLeft() + QPointF(2, 2), ABox.bottomRight() - QPointF(2, 2));
    } else if (key.contains(QLatin1String("models")) || key.contains(QLatin1String("rates"))) {
        // A bell curve of two mirrored halves. The control points lie level with the ends they
        // belong to, so the curve is flat at both feet and the halves join at the top without a
        // corner.
        QPainterPath curve;
        curve.moveTo(ABox.left(), ABox.bottom());
        curve.cubicTo(c.x() - r * 0.3, ABox.bottom(), c.x() - r * 0.3, ABox.top(), c.x(),
                      ABox.top());
        curve.cubicTo(c.x() + r * 0.3, ABox.top(), c.x() + r * 0.3, ABox.bottom(), ABox.right(),
                      ABox.bottom());
        APainter.drawPath(curve);
    } else if (key.contains(QLatin1String("selection")) ||
               key.contains(QLatin1String("diagnose"))) {
        APainter.drawEllipse(c, r * 0.8, r * 0.8);
        APainter.drawLine(c + QPointF(-r * 0.4, 0), c + QPointF(r * 0.4, 0));
        APainter.drawLine(c + QPointF(0, -r * 0.4), c + QPointF(0, r * 0.4));
    } else {
        // No known word matched: the caption's first letter in a circle. An empty caption leaves
        // the circle empty, as left(1) of an empty string is empty.
        APainter.drawEllipse(c, r * 0.8, r * 0.8);
        QFont font(QStringLiteral("DejaVu Sans"));
        // Cut down to whole pixels: r = 18 gives 19.8 and so 19, r = 16 gives 17.6 and so 17.
        font.setPixelSize(int(r * 1.1));
        font.setBold(true);
        APainter.setFont(font);
        APainter.drawText(ABox, Qt::AlignCenter, ACaption.left(1).toUpper());
    }
    APainter.restore();
}

// A new QPixmap holds undefined pixels, so the fill has to come before any painting, also for the
// transparent pictures.
QPixmap Canvas(int AWidth, int AHeight, const QColor &AFill)
{
    QPixmap pixmap(AWidth, AHeight);
    pixmap.fill(AFill);
    return pixmap;
}

// The caption's font: the longest words are shrunk to stay inside the small window.
QFont CaptionFont(const QString &ACaption)
{
    // Tries 10, 9, 8 and 7 pixels and takes the first size at which the caption, measured as a
    // single line, is at most 30 pixels wide. 7 is the floor, so a long caption can still be wider
    // than 30.
    QFont font(QStringLiteral("DejaVu Sans"));
    int size = 10;
    font.setPixelSize(size);
    while (size > 7 && QFontMetrics(font).horizontalAdvance(ACaption) > 30)
        font.setPixelSize(--size);
    return font;
}

} // namespace

// Stacks the glyph, centred in the width (78 wide: 39 - 18 = 21, so it spans 21 to 57), over the
// upper-case caption, with a light line at both side edges. The look colours the glyph; the
// caption turns gray for Gray and stays dark otherwise. The hover background is painted first, as
// it would cover the rest, and leaves a white rim of one pixel.
QPixmap TopToolbarPicture(const QString &ACaption, int AWidth, TPictureLook ALook)
{
    QPixmap pixmap = Canvas(AWidth, 90, Qt::white);
    QPainter painter(&pixmap);
    const QColor color = LookColor(ALook);
    if (ALook == TPictureLook::Hover)
        painter.fillRect(QRect(1, 1, AWidth - 2, 88), QColor(0xF8, 0xF7, 0xF8));
    DrawGlyph(painter, ACaption, QRectF(AWidth / 2.0 - 18, 12, 36, 36), color);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(11);
    painter.setFont(font);
    painter.setPen(ALook == TPictureLook::Gray ? Gray : Ink);
    painter.drawText(QRect(0, 56, AWidth, 26), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
                     ACaption.toUpper());
    painter.setPen(QColor(0xE0, 0xE0, 0xE0));
    painter.drawLine(0, 8, 0, 82);
    painter.drawLine(AWidth - 1, 8, AWidth - 1, 82);
    return pixmap;
}

// Here glyph and caption share the look's colour, unlike the top toolbar, where a hovered caption
// stays dark.
QPixmap BottomToolbarPicture(const QString &ACaption, TPictureLook ALook)
{
    QPixmap pixmap = Canvas(72, 80, QColor(0xF7, 0xF8, 0xF8));
    QPainter painter(&pixmap);
    const QColor color = LookColor(ALook);
    DrawGlyph(painter, ACaption, QRectF(20, 10, 32, 32), color);
    painter.setFont(CaptionFont(ACaption));
    painter.setPen(color);
    painter.drawText(QRect(0, 48, 72, 28), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
                     ACaption);
    return pixmap;
}

QPixmap RunModePicture(int AIndex)
{
    // Splits the index into button and state: 4 is not below 3 and 4 % 3 = 1, so it is the hot
    // Prototype picture. AIndex is expected to be 0 to 5.
    const bool analyze = AIndex < 3;
    const int state = AIndex % 3; // 0 not selected, 1 hot, 2 selected
    QPixmap pixmap = Canvas(60, 22, Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor fill = state == 2   ? Accent
                        : state == 1 ? QColor(0xF0, 0xD0, 0xCC)
                                     : QColor(0xE8, 0xE8, 0xE8);
    painter.setPen(QPen(state == 0 ? Gray : Accent, 1));
    painter.setBrush(fill);
    // The half-pixel offset puts the centre of the one-pixel outline on pixel centres, so it stays
    // sharp under antialiasing and inside the 60 x 22 pixmap.
    painter.drawRoundedRect(QRectF(0.5, 0.5, 59, 21), 4, 4);
    QFont font(QStringLiteral("DejaVu Sans"));
    // The longer word gets the smaller font, as both share the same 60-pixel width.
    font.setPixelSize(analyze ? 10 : 8);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(state == 2 ? Qt::white : Ink);
    painter.drawText(QRect(0, 0, 60, 22), Qt::AlignCenter,
                     analyze ? QStringLiteral("ANALYZE") : QStringLiteral("PROTOTYPE"));
    return pixmap;
}

QPixmap CloseDataPicture()
{
    QPixmap pixmap = Canvas(61, 40, Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Accent, 2.5, Qt::SolidLine, Qt::RoundCap));
    // The two strokes cross at x = 30.5, the middle of the 61-pixel width, and end above the label
    // that starts at y = 26.
    painter.drawLine(QPointF(23, 6), QPointF(38, 21));
    painter.drawLine(QPointF(38, 6), QPointF(23, 21));
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(9);
    painter.setFont(font);
    painter.setPen(Ink);
    painter.drawText(QRect(0, 26, 61, 14), Qt::AlignCenter, QStringLiteral("Close Data"));
    return pixmap;
}

QPixmap TrayPicture(const QString &ACaption)
{
    QPixmap pixmap = Canvas(61, 40, Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Blue, 1.5));
    painter.setBrush(QColor(0xFF, 0xFF, 0xFF));
    painter.drawRoundedRect(QRectF(14.5, 4.5, 32, 28), 3, 3);
    // The title strip goes on after the white frame, whose fill would hide it, and starts half a
    // pixel inside the outline.
    painter.fillRect(QRectF(15, 5, 31, 6), Blue);
    painter.setFont(CaptionFont(ACaption));
    painter.setPen(Ink);
    // The text area is 33 pixels wide and starts below the strip, so a caption that CaptionFont
    // brought to 30 pixels or less fits with a small margin.
    painter.drawText(QRect(14, 11, 33, 22), Qt::AlignCenter, ACaption);
    return pixmap;
}

QPixmap DialogButtonPicture(const QString &ACaption, int AWidth, bool AHot)
{
    QPixmap pixmap = Canvas(AWidth, 30, Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // Without a pen the rounded fill can reach the pixmap's edges; an outline centred on them
    // would be cut in half.
    painter.setPen(Qt::NoPen);
    painter.setBrush(AHot ? Accent : Blue);
    painter.drawRoundedRect(QRectF(0, 0, AWidth, 30), 5, 5);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(13);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRect(0, 0, AWidth, 30), Qt::AlignCenter, ACaption);
    return pixmap;
}

QPixmap OkButtonPicture(int AIndex)
{
    return DialogButtonPicture(QStringLiteral("OK"), 115, AIndex == 1);
}

QPixmap AboutBoxPicture()
{
    // Needs no Canvas fill, since the gradient covers the whole pixmap before anything else is
    // drawn.
    QPixmap pixmap(325, 218);
    QPainter painter(&pixmap);
    QLinearGradient gradient(0, 0, 0, 218);
    gradient.setColorAt(0, QColor(0xFF, 0xFF, 0xFF));
    gradient.setColorAt(1, QColor(0xE6, 0xEC, 0xF2));
    painter.fillRect(pixmap.rect(), gradient);
    // The caption here is just the key that selects DrawGlyph's tree.
    DrawGlyph(painter, QStringLiteral("Phylogeny"), QRectF(24, 30, 60, 60), Blue);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(34);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Ink);
    painter.drawText(QRect(100, 30, 200, 60), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("VEXA X"));
    return pixmap;
}

QPixmap AboutCornerPicture()
{
    QPixmap pixmap(98, 48);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0xC0, 0xC8, 0xD0), 1));
    // Centres at x = 70, 76, 82 and 88 with radius 3, so neighbouring circles touch and the last
    // ends at 91 of 98.
    for (int i = 0; i < 4; ++i)
        painter.drawEllipse(QPointF(70 + i * 6, 18), 3, 3);
    return pixmap;
}
