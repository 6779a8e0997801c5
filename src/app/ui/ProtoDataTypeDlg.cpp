#include "app/ui/ProtoDataTypeDlg.h"

#include "app/MainWindowLayout.h"
#include "app/ui/Bd3MenuStyle.h"
#include "app/ui/PictureImages.h"
#include "foundation/VexaFormat.h"
#include "foundation/VexaVersion.h"
#include "foundation/ui/WheelScrollsPage.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

TPictureButton::TPictureButton(const QPixmap &ANormal, const QPixmap &AHot, QWidget *AParent)
    : QLabel(AParent)
{
    SetPictures(ANormal, AHot);
    setCursor(Qt::PointingHandCursor);
}

void TPictureButton::SetPictures(const QPixmap &ANormal, const QPixmap &AHot)
{
    FNormal = ANormal;
    FHot_ = AHot;
    setPixmap(FHot ? FHot_ : FNormal);
    setFixedSize(FNormal.size());
}

void TPictureButton::enterEvent(QEnterEvent *AEvent)
{
    FHot = true;
    setPixmap(FHot_);
    emit HoverChanged(true);
    QLabel::enterEvent(AEvent);
}

void TPictureButton::leaveEvent(QEvent *AEvent)
{
    FHot = false;
    setPixmap(FNormal);
    emit HoverChanged(false);
    QLabel::leaveEvent(AEvent);
}

void TPictureButton::mouseReleaseEvent(QMouseEvent *AEvent)
{
    if (AEvent->button() == Qt::LeftButton && rect().contains(AEvent->position().toPoint()))
        emit Clicked();
    QLabel::mouseReleaseEvent(AEvent);
}

TProtoDataTypeDlg::TProtoDataTypeDlg(QWidget *AParent) : QDialog(AParent)
{
    setObjectName(QStringLiteral("TProtoDataTypeDlg"));
    setWindowTitle(WindowCaptionPrefix() + QStringLiteral(": Prototyper Data Type"));
    setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFixedSize(401, 151);
    auto *layout = new QVBoxLayout(this);
    auto *label = new QLabel(
        QStringLiteral("The VEXA prototyper requires that the data input file type be specified. "
                       "Please select from the options below. "),
        this);
    label->setObjectName(QStringLiteral("Label1"));
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label->setWordWrap(true);
    layout->addWidget(label);
    FComboBox = new QComboBox(this);
    FComboBox->setObjectName(QStringLiteral("DataTypeComboBox"));
    FComboBox->setEditable(false);
    FComboBox->addItems(
        {QStringLiteral("Nucleotide (Non-coding)"), QStringLiteral("Nucleotide (Coding)"),
         QStringLiteral("Protein (Amino Acid)"), QStringLiteral("Pairwise Distances (VEXA Format)"),
         QStringLiteral("Newick Tree w/ Branch Lengths")});
    FComboBox->setCurrentIndex(0);
    layout->addWidget(FComboBox);
    FImage1 = new TPictureButton(OkButtonPicture(0), OkButtonPicture(1), this);
    FImage1->setObjectName(QStringLiteral("Image1"));
    auto *row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(FImage1);
    row->addStretch();
    layout->addLayout(row);
    connect(FImage1, &TPictureButton::Clicked, this, &QDialog::accept);
    // The wheel scrolls; a choice changes only when picked.
    TWheelScrollsPage::Guard(this);
}

void DrawColoredMenuItem(QPainter &APainter, const QRect &ARect, bool ASelected, bool AChecked,
                         const QString &ACaption, const QString &AActionCaption)
{
    const TMenuColorScheme &scheme = MainMenuColors();
    APainter.save();
    APainter.fillRect(ARect,
                      SchemeColor(ASelected ? scheme.ActiveItemBgColor : scheme.HeaderBgColor));
    const QColor font =
        SchemeColor(ASelected ? scheme.ActiveItemFontColor : scheme.HeaderFontColor);
    if (AChecked) {
        const QPixmap mark = TBd3MenuStyle::CheckMark(font);
        APainter.drawPixmap(
            ARect.left() + 2,
            ARect.top() + int(RoundHalfToEven((ARect.height() - mark.height()) * 0.5)), mark);
    }
    QString text = ACaption.trimmed();
    if (text.isEmpty())
        text = AActionCaption;
    if (text == QLatin1String("-")) {
        APainter.setPen(SchemeColor(0x00C0C0C0));
        const int y = ARect.top() + int(RoundHalfToEven(ARect.height() * 0.5));
        APainter.drawLine(ARect.left() + 2, y, ARect.right() - 2, y);
    } else if (!text.isEmpty()) {
        APainter.setPen(font);
        const QFontMetrics metrics(APainter.font());
        APainter.drawText(QPoint(ARect.left() + 18, ARect.top() + 2 + metrics.ascent()), text);
    }
    APainter.restore();
}
