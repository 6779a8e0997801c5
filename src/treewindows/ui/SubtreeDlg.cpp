/*
 * Lets the user edit how a subtree is drawn: its caption, marker and branch lines, what is
 * displayed, and a picture. The constructor builds three tab pages whose lists show small drawn
 * samples, and many controls are found by object name instead of through a member. Font and file
 * questions go through function members that can be replaced. Loading, clearing and exporting all
 * work on FPicture, and ShowPicture brings the preview and buttons into line with it. The line
 * width and line style lists correct each other under the FSyncing flag.
 */
#include "treewindows/ui/SubtreeDlg.h"

#include "foundation/ErrorMessages.h"
#include "foundation/ImageFile.h"
#include "foundation/VexaVersion.h"
#include "foundation/ui/HelpKey.h"
#include "foundation/ui/MessageDialogs.h"
#include "foundation/ui/SaveFileDialog.h"
#include "foundation/ui/WheelScrollsPage.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

constexpr int SubtreeHelpContext = 5513;
const QSize SampleSize(60, 16);

// The list items are drawn as what they choose.
QIcon Sample(const std::function<void(QPainter &, const QRect &)> &ADraw)
{
    // The drawing area keeps a margin inside the 60 by 16 pixmap: x runs from 2 to 56 and y from 2
    // to 12, so it is 55 wide and 11 high. The drawing is done at once, so ADraw is not needed
    // after the return.
    QPixmap pixmap(SampleSize);
    pixmap.fill(Qt::white);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing, false);
    ADraw(painter, QRect(QPoint(0, 0), SampleSize).adjusted(2, 2, -3, -3));
    return QIcon(pixmap);
}

void DrawMarker(QPainter &APainter, const QRect &ARect, TNodeMarkerShape AShape)
{
    if (AShape == msNone)
        return;
    const int side = ARect.height();
    // The marker is a square as high as the area, centred across it. With an area 55 wide and 11
    // high starting at x 2, the side is 11 and the left edge is 2 + 44 / 2 = 24.
    const QRect box(ARect.left() + (ARect.width() - side) / 2, ARect.top(), side, side);
    const bool filled = AShape == msFilledCircle || AShape == msFilledSquare ||
                        AShape == msFilledUpTriangle || AShape == msFilledDownTriangle ||
                        AShape == msFilledDiamond;
    APainter.setPen(Qt::black);
    APainter.setBrush(filled ? QBrush(Qt::black) : QBrush(Qt::NoBrush));
    QPolygon shape;
    switch (AShape) {
    case msOpenCircle:
    case msFilledCircle:
        APainter.drawEllipse(box);
        return;
    case msOpenSquare:
    case msFilledSquare:
        APainter.drawRect(box);
        return;
    case msOpenUpTriangle:
    case msFilledUpTriangle:
        shape << QPoint(box.center().x(), box.top()) << box.bottomLeft() << box.bottomRight();
        break;
    case msOpenDownTriangle:
    case msFilledDownTriangle:
        shape << box.topLeft() << box.topRight() << QPoint(box.center().x(), box.bottom());
        break;
    // Both diamonds come here, as would any shape not named above. The corners are the middles of
    // the four sides of the box.
    default:
        shape << QPoint(box.center().x(), box.top()) << QPoint(box.right(), box.center().y())
              << QPoint(box.center().x(), box.bottom()) << QPoint(box.left(), box.center().y());
    }
    APainter.drawPolygon(shape);
}

void DrawBranchOption(QPainter &APainter, const QRect &ARect, TBranchOption AOption)
{
    // A node with its two branches; the chosen part is drawn black, the rest grey.
    const int midY = ARect.center().y(), x0 = ARect.left(), x1 = ARect.center().x(),
              x2 = ARect.right();
    const QPen black(Qt::black, 2), grey(QColor(192, 192, 192), 2);
    // The first line is the node's own branch, the other three are the fork to its descendants. A
    // full branch blackens both, a half branch only the fork, a branch alone only the first line,
    // and no branch leaves all of it grey.
    APainter.setPen(AOption == boFullBranch || AOption == boBranchOnly ? black : grey);
    APainter.drawLine(x0, midY, x1, midY);
    APainter.setPen(AOption == boNoBranch || AOption == boBranchOnly ? grey : black);
    APainter.drawLine(x1, ARect.top(), x1, ARect.bottom());
    APainter.drawLine(x1, ARect.top(), x2, ARect.top());
    APainter.drawLine(x1, ARect.bottom(), x2, ARect.bottom());
}

void DrawBracket(QPainter &APainter, const QRect &ARect, TBracketStyle AStyle)
{
    APainter.setPen(QPen(Qt::black, 2));
    const int x = ARect.center().x();
    // The square bracket opens to the left, with arms 4 pixels long. Any style other than square
    // and line leaves the sample blank.
    if (AStyle == brsSquare) {
        APainter.drawLine(x - 4, ARect.top(), x, ARect.top());
        APainter.drawLine(x, ARect.top(), x, ARect.bottom());
        APainter.drawLine(x - 4, ARect.bottom(), x, ARect.bottom());
    } else if (AStyle == brsLine) {
        APainter.drawLine(x, ARect.top(), x, ARect.bottom());
    }
}

Qt::BrushStyle QtBrush(TBrushStyle AStyle)
{
    switch (AStyle) {
    case bsSolid:
        return Qt::SolidPattern;
    case bsClear:
        return Qt::NoBrush;
    case bsHorizontal:
        return Qt::HorPattern;
    case bsVertical:
        return Qt::VerPattern;
    case bsFDiagonal:
        return Qt::FDiagPattern;
    case bsBDiagonal:
        return Qt::BDiagPattern;
    case bsCross:
        return Qt::CrossPattern;
    case bsDiagCross:
        return Qt::DiagCrossPattern;
    }
    // Reached only by a value outside the listed styles, which is then drawn without a fill.
    return Qt::NoBrush;
}

bool IsBitmapName(const QString &AFileName)
{
    // Decides the format for both loading and exporting. Only the last suffix counts and case does
    // not matter: "a.BMP" is a bitmap, while "a.bmp.jpg" and a name without a suffix are handled
    // as JPEG.
    return QFileInfo(AFileName).suffix().compare(QLatin1String("bmp"), Qt::CaseInsensitive) == 0;
}

QComboBox *SampleList(QWidget *AParent, const QString &AName)
{
    auto *list = new QComboBox(AParent);
    list->setObjectName(AName);
    list->setIconSize(SampleSize);
    return list;
}

} // namespace

int TSubtreeDlg::LineWidthOfItem(int AIndex)
{
    // Row to pixels, in the order of the labels in CreatePropertyPage. The first two rows both
    // give 1, and the steps are uneven at the end: row 6 gives 6, row 7 gives 8 and row 8 gives
    // 10. A row outside the table, such as the -1 of a list without a choice, gives 1.
    static const int widths[] = {1, 1, 2, 3, 4, 5, 6, 8, 10};
    return AIndex >= 0 && AIndex < int(std::size(widths)) ? widths[AIndex] : 1;
}

TBrushStyle TSubtreeDlg::FillStyleOfItem(int AIndex)
{
    // The order of the rows in the fill list, which need not be that of the enum, so a row has to
    // be translated here and not cast. Row 2, for example, is bsBDiagonal, and a row outside the
    // table gives bsClear.
    static const TBrushStyle styles[] = {bsSolid, bsClear,     bsBDiagonal,  bsFDiagonal,
                                         bsCross, bsDiagCross, bsHorizontal, bsVertical};
    return AIndex >= 0 && AIndex < int(std::size(styles)) ? styles[AIndex] : bsClear;
}

TSubtreeDlg::TSubtreeDlg(QWidget *AParent) : QDialog(AParent)
{
    setObjectName(QStringLiteral("SubtreeDlg"));
    setWindowTitle(WindowCaptionPrefix() + QStringLiteral(": Subtree Drawing Options"));
    setProperty("helpContext", SubtreeHelpContext);
    NamesFont = font();
    CaptionFont = font();
    // The font is written only after OK, and the result tells the caller whether it was.
    ChooseFont = [this](QFont &AFont) {
        bool ok = false;
        const QFont chosen = QFontDialog::getFont(&ok, AFont, this);
        if (ok)
            AFont = chosen;
        return ok;
    };
    AskPictureToLoad = [this] {
        return QFileDialog::getOpenFileName(
            this, QString(), QString(),
            QStringLiteral("Pictures (*.bmp *.jpg *.jpeg);;All files (*)"));
    };
    AskPictureFileToExport = [this] {
        return AskSaveFileName(
            this, {QString(), QString(),
                   QStringLiteral("Bitmap Files (*.bmp);;JPEG Files (*.jpg);;All files (*)")});
    };

    auto *layout = new QVBoxLayout(this);
    FPages = new QTabWidget(this);
    // The pages are made without a parent, and adding them as tabs puts them into the dialog's
    // object tree. That gives them an owner and lets Button find their buttons by name.
    FPages->addTab(CreatePropertyPage(), QStringLiteral("Property"));
    FPages->addTab(CreateDisplayPage(), QStringLiteral("Display"));
    FPages->addTab(CreateImagePage(), QStringLiteral("Image"));
    layout->addWidget(FPages, 1);

    auto *bottom = new QHBoxLayout;
    auto *overwrite = new QCheckBox(QStringLiteral("Overwrite Downstream"), this);
    overwrite->setObjectName(QStringLiteral("OverwriteDownstream"));
    bottom->addWidget(overwrite);
    FDefault = new QCheckBox(QStringLiteral("Default"), this);
    FDefault->setObjectName(QStringLiteral("Default"));
    bottom->addWidget(FDefault);
    bottom->addStretch();
    QPushButton *help = AddButton(QStringLiteral("HelpBtn"), QStringLiteral("&Help"), this);
    QPushButton *cancel = AddButton(QStringLiteral("CancelBtn"), QStringLiteral("Cancel"), this);
    QPushButton *ok = AddButton(QStringLiteral("OKBtn"), QStringLiteral("OK"), this);
    // Makes Enter press OK unless another button has the focus.
    ok->setDefault(true);
    for (QPushButton *b : {help, cancel, ok})
        bottom->addWidget(b);
    layout->addLayout(bottom);
    connect(help, &QPushButton::clicked, this, [] { OpenHelpContext(SubtreeHelpContext); });
    AddHelpKey(this, [] { OpenHelpContext(SubtreeHelpContext); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    // Needs the image page, since it looks up that page's buttons. With no picture yet, it
    // disables Export and Clear.
    ShowPicture();
    // The wheel scrolls; a choice changes only when picked.
    TWheelScrollsPage::Guard(this);
}

TSubtreeDlg::~TSubtreeDlg() = default;

QPushButton *TSubtreeDlg::AddButton(const QString &AName, const QString &ACaption, QWidget *AParent)
{
    auto *button = new QPushButton(ACaption, AParent);
    button->setObjectName(AName);
    return button;
}

QPushButton *TSubtreeDlg::Button(const QString &AName) const
{
    // Searches the whole dialog, pages included, and returns null when no push button has the
    // name. ShowPicture and showEvent use the result without a test, so the names they ask for
    // must match those given on creation.
    return findChild<QPushButton *>(AName);
}

QWidget *TSubtreeDlg::CreatePropertyPage()
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);

    auto *caption = new QGroupBox(QStringLiteral("Name/Caption"), page);
    auto *captionRow = new QHBoxLayout(caption);
    FName = new QLineEdit(caption);
    FName->setObjectName(QStringLiteral("NameEdit"));
    captionRow->addWidget(FName, 1);
    QPushButton *captionFont =
        AddButton(QStringLiteral("CaptionFontBtn"), QStringLiteral("&Font"), caption);
    captionRow->addWidget(captionFont);
    connect(captionFont, &QPushButton::clicked, this, [this] { EditFont(CaptionFont); });
    layout->addWidget(caption);

    auto *marker = new QGroupBox(QStringLiteral("Node/Subtree Marker"), page);
    auto *markerRow = new QHBoxLayout(marker);
    QPushButton *markerColor =
        AddButton(QStringLiteral("MarkerColorBtn"), QStringLiteral("Color"), marker);
    markerRow->addWidget(markerColor);
    FShapes = SampleList(marker, QStringLiteral("MarkerShapes"));
    // Row 0 stands for no marker and the shapes follow in enum order. The loop relies on the
    // shapes from msOpenCircle to msFilledDiamond being consecutive.
    FShapes->addItem(QStringLiteral("none"));
    for (int s = msOpenCircle; s <= msFilledDiamond; ++s)
        FShapes->addItem(
            Sample([s](QPainter &P, const QRect &R) { DrawMarker(P, R, TNodeMarkerShape(s)); }),
            QString());
    markerRow->addWidget(FShapes);
    auto *toTaxa = new QCheckBox(QStringLiteral("Apply to Taxon Markers"), marker);
    toTaxa->setObjectName(QStringLiteral("ApplyToTaxonMarkers"));
    markerRow->addWidget(toTaxa);
    layout->addWidget(marker);

    auto *branch = new QGroupBox(QStringLiteral("Branch Line"), page);
    auto *branchForm = new QFormLayout(branch);
    FBranchOptions = SampleList(branch, QStringLiteral("BranchOptions"));
    const char *options[] = {"Full Branch", "Half Branch", "No Branch", "BranchOnly"};
    // The enum value is also the index into the labels, so the values must start at 0 and keep the
    // order of the texts.
    for (int o = boFullBranch; o <= boBranchOnly; ++o)
        FBranchOptions->addItem(
            Sample([o](QPainter &P, const QRect &R) { DrawBranchOption(P, R, TBranchOption(o)); }),
            QLatin1String(options[o]));
    branchForm->addRow(FBranchOptions);
    FWidths = SampleList(branch, QStringLiteral("LineWidths"));
    const char *widths[] = {"  Min",  "  1 pt", "  2 pt", "  3 pt", "  4 pt",
                            "  5 pt", "  6 pt", "  8 pt", "10 pt"};
    for (int w = 0; w < int(std::size(widths)); ++w) {
        // The sample bar has the thickness that the row stands for, centred on y 7. At 10 pixels
        // it starts at 7 - 5 = 2 and ends at 11, which still fits the area.
        const int pixels = LineWidthOfItem(w);
        FWidths->addItem(Sample([pixels](QPainter &P, const QRect &R) {
                             P.fillRect(
                                 QRect(R.left(), R.center().y() - pixels / 2, R.width(), pixels),
                                 Qt::black);
                         }),
                         QLatin1String(widths[w]));
    }
    branchForm->addRow(FWidths);
    FStyles = SampleList(branch, QStringLiteral("LineStyles"));
    const Qt::PenStyle pens[] = {Qt::SolidLine, Qt::DashLine, Qt::DotLine};
    const char *styles[] = {"Solid", "Dash", "Dot"};
    // The pens and the labels are parallel arrays. Solid has to stay in row 0, because
    // WidthChanged selects that row and StyleChanged lets it go with any width.
    for (int s = 0; s < 3; ++s) {
        const Qt::PenStyle pen = pens[s];
        FStyles->addItem(Sample([pen](QPainter &P, const QRect &R) {
                             P.setPen(QPen(Qt::black, 1, pen));
                             P.drawLine(R.left(), R.center().y(), R.right(), R.center().y());
                         }),
                         QLatin1String(styles[s]));
    }
    branchForm->addRow(FStyles);
    QPushButton *lineColor =
        AddButton(QStringLiteral("LineColorBtn"), QStringLiteral("Color"), branch);
    branchForm->addRow(lineColor);
    layout->addWidget(branch);
    layout->addStretch();

    for (QPushButton *b : {markerColor, lineColor})
        connect(b, &QPushButton::clicked, this,
                [this] { QColorDialog::getColor(Qt::black, this); });
    // Connected only after the lists are filled. The first item added to a combo box changes its
    // current index, and for the widths that would call WidthChanged before FStyles has been made.
    connect(FWidths, &QComboBox::currentIndexChanged, this, &TSubtreeDlg::WidthChanged);
    connect(FStyles, &QComboBox::currentIndexChanged, this, &TSubtreeDlg::StyleChanged);
    return page;
}

QWidget *TSubtreeDlg::CreateDisplayPage()
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    // The boxes made here are kept in no member, so the object name is the way to reach them
    // later.
    auto check = [](const QString &AName, const QString &ACaption, QWidget *AParent) {
        auto *box = new QCheckBox(ACaption, AParent);
        box->setObjectName(AName);
        return box;
    };

    auto *captionGroup = new QGroupBox(page);
    auto *captionForm = new QFormLayout(captionGroup);
    captionForm->addRow(
        check(QStringLiteral("DisplayCaption"), QStringLiteral("Display Caption"), captionGroup));
    captionForm->addRow(
        check(QStringLiteral("AlignVertically"), QStringLiteral("Align Vertically"), captionGroup));
    captionForm->addRow(
        check(QStringLiteral("DisplayBracket"), QStringLiteral("Display Bracket"), captionGroup));
    FBracketStyles = SampleList(captionGroup, QStringLiteral("BracketStyles"));
    const char *brackets[] = {"Square", "Line", "None"};
    // As with the branch options, the enum value picks the label, so the bracket styles must run
    // from 0 in this order.
    for (int b = brsSquare; b <= brsNone; ++b)
        FBracketStyles->addItem(
            Sample([b](QPainter &P, const QRect &R) { DrawBracket(P, R, TBracketStyle(b)); }),
            QLatin1String(brackets[b]));
    captionForm->addRow(FBracketStyles);
    FBracketWidth = new QSpinBox(captionGroup);
    FBracketWidth->setObjectName(QStringLiteral("BracketWidth"));
    // Values set from code are held to this range as well, so 0 would become 1.
    FBracketWidth->setRange(1, 10);
    captionForm->addRow(QStringLiteral("Line Width"), FBracketWidth);
    QPushButton *bracketColor =
        AddButton(QStringLiteral("BracketColorBtn"), QStringLiteral("Color"), captionGroup);
    connect(bracketColor, &QPushButton::clicked, this,
            [this] { QColorDialog::getColor(Qt::black, this); });
    captionForm->addRow(bracketColor);
    layout->addWidget(captionGroup);

    auto *namesGroup = new QGroupBox(page);
    auto *namesForm = new QFormLayout(namesGroup);
    auto *namesRow = new QHBoxLayout;
    namesRow->addWidget(check(QStringLiteral("DisplayTaxonNames"),
                              QStringLiteral("Display Taxon Names"), namesGroup));
    QPushButton *namesFont =
        AddButton(QStringLiteral("NamesFontBtn"), QStringLiteral("&Font"), namesGroup);
    connect(namesFont, &QPushButton::clicked, this, [this] { EditFont(NamesFont); });
    namesRow->addWidget(namesFont);
    namesForm->addRow(namesRow);
    namesForm->addRow(check(QStringLiteral("DisplayNodeMarkers"),
                            QStringLiteral("Display Node Markers"), namesGroup));
    namesForm->addRow(check(QStringLiteral("DisplayTaxonMarkers"),
                            QStringLiteral("Display Taxon Markers"), namesGroup));
    layout->addWidget(namesGroup);

    auto *compressGroup = new QGroupBox(page);
    auto *compressForm = new QFormLayout(compressGroup);
    compressForm->addRow(check(QStringLiteral("CompressSubtree"),
                               QStringLiteral("Compress Subtree"), compressGroup));
    FPixelsPerTaxon = new QSpinBox(compressGroup);
    FPixelsPerTaxon->setObjectName(QStringLiteral("PixelsPerTaxon"));
    FPixelsPerTaxon->setRange(1, 1000);
    compressForm->addRow(QStringLiteral("Pixels/Taxon"), FPixelsPerTaxon);
    FFills = SampleList(compressGroup, QStringLiteral("FillPatterns"));
    // The count of 8 has to match the table in FillStyleOfItem; a further row would be drawn as
    // bsClear. The rows have no text, so the sample is all that tells them apart.
    for (int f = 0; f < 8; ++f) {
        const Qt::BrushStyle brush = QtBrush(FillStyleOfItem(f));
        FFills->addItem(Sample([brush](QPainter &P, const QRect &R) {
                            P.setPen(Qt::black);
                            P.setBrush(QBrush(Qt::black, brush));
                            P.drawRect(R);
                        }),
                        QString());
    }
    compressForm->addRow(FFills);
    layout->addWidget(compressGroup);
    layout->addStretch();
    return page;
}

QWidget *TSubtreeDlg::CreateImagePage()
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    auto *show = new QCheckBox(QStringLiteral("Display Image"), page);
    show->setObjectName(QStringLiteral("DisplayImage"));
    layout->addWidget(show);
    FPositions = new QComboBox(page);
    FPositions->setObjectName(QStringLiteral("ImagePositions"));
    FPositions->addItems({QStringLiteral("After Text"), QStringLiteral("Before Text"),
                          QStringLiteral("Above Text"), QStringLiteral("Below Text")});
    layout->addWidget(FPositions);
    FImage = new QLabel(page);
    FImage->setObjectName(QStringLiteral("Picture"));
    // This is also the box into which ShowPicture scales the preview, so changing it changes the
    // size of the preview.
    FImage->setMinimumSize(200, 160);
    FImage->setAlignment(Qt::AlignCenter);
    FImage->setFrameShape(QFrame::StyledPanel);
    layout->addWidget(FImage, 1);
    auto *buttons = new QHBoxLayout;
    QPushButton *load = AddButton(QStringLiteral("LoadBtn"), QStringLiteral("&Load"), page);
    QPushButton *clear = AddButton(QStringLiteral("ClearBtn"), QStringLiteral("&Clear"), page);
    QPushButton *exportButton =
        AddButton(QStringLiteral("ExportBtn"), QStringLiteral("&Export"), page);
    for (QPushButton *b : {load, clear, exportButton})
        buttons->addWidget(b);
    layout->addLayout(buttons);
    connect(load, &QPushButton::clicked, this, &TSubtreeDlg::LoadClick);
    connect(clear, &QPushButton::clicked, this, &TSubtreeDlg::ClearPicture);
    connect(exportButton, &QPushButton::clicked, this, &TSubtreeDlg::ExportClick);
    return page;
}

void TSubtreeDlg::EditFont(QFont &AFont)
{
    // Editing a copy keeps the dialog's font untouched unless ChooseFont returns true, even if a
    // replacement for ChooseFont alters its argument before the user cancels. Without a ChooseFont
    // nothing happens.
    QFont edited = AFont;
    if (ChooseFont && ChooseFont(edited))
        AFont = edited;
}

void TSubtreeDlg::WidthChanged(int AIndex)
{
    // Only 1-point lines can be dashed or dotted.
    if (FSyncing || AIndex == OnePointWidth)
        return;
    // The flag makes StyleChanged ignore the signal that this change sends, so the two handlers do
    // not answer each other.
    FSyncing = true;
    FStyles->setCurrentIndex(0);
    FSyncing = false;
}

void TSubtreeDlg::StyleChanged(int AIndex)
{
    // Solid, row 0, goes with every width, and -1 means no choice. Picking Dash while the width is
    // 4 pt goes on below and sets the width back to 1 point.
    if (FSyncing || AIndex <= 0)
        return;
    FSyncing = true;
    FWidths->setCurrentIndex(OnePointWidth);
    FSyncing = false;
}

bool TSubtreeDlg::LoadPicture(const QString &AFileName)
{
    QImage picture;
    // The file is read into a local image, so after a failure the former picture and its preview
    // are kept.
    if (!picture.load(AFileName, IsBitmapName(AFileName) ? "BMP" : "JPEG")) {
        MessageSink().ShowError(QStringLiteral("Unable to read the picture file ") + AFileName, 0);
        return false;
    }
    // A JPEG is kept as the bitmap it shows.
    FPicture = picture.convertToFormat(QImage::Format_RGB32);
    ShowPicture();
    return true;
}

bool TSubtreeDlg::ExportPicture(const QString &AFileName)
{
    try {
        // Writes FPicture at its full size, not the scaled preview. A failure to write arrives as
        // an exception and is turned into a message and a false result.
        WriteImageFile(AFileName, FPicture, IsBitmapName(AFileName) ? "BMP" : "JPEG");
    } catch (const EVexaError &e) {
        MessageSink().ShowError(e.message(), 0);
        return false;
    }
    return true;
}

void TSubtreeDlg::ClearPicture()
{
    // A null image is what stands for having no picture, and ShowPicture tests for it.
    FPicture = QImage();
    ShowPicture();
}

void TSubtreeDlg::LoadClick()
{
    const QString file = AskPictureToLoad ? AskPictureToLoad() : QString();
    // An empty name means that the user cancelled or that no function is set to ask; the picture
    // then stays as it is.
    if (!file.isEmpty())
        LoadPicture(file);
}

void TSubtreeDlg::ExportClick()
{
    const QString file = AskPictureFileToExport ? AskPictureFileToExport() : QString();
    if (!file.isEmpty())
        ExportPicture(file);
}

void TSubtreeDlg::ShowPicture()
{
    // Only the preview is scaled, and its proportions are kept. In the 200 by 160 box a picture of
    // 400 by 200 appears as 200 by 100, and a small one is enlarged, so 20 by 16 fills the box.
    if (FPicture.isNull())
        FImage->clear();
    else
        FImage->setPixmap(
            QPixmap::fromImage(FPicture.scaled(FImage->minimumSize(), Qt::KeepAspectRatio)));
    // Export and Clear make sense only with a picture, so each change of FPicture has to be
    // followed by this method.
    const bool present = !FPicture.isNull();
    Button(QStringLiteral("ExportBtn"))->setEnabled(present);
    Button(QStringLiteral("ClearBtn"))->setEnabled(present);
}

void TSubtreeDlg::showEvent(QShowEvent *AEvent)
{
    QDialog::showEvent(AEvent);
    // The tick does not carry over from one showing to the next.
    FDefault->setChecked(false);
    // With a caption already there, the page last used stays open and Cancel gets the focus.
    // Without one, the property page is brought up first, so that the name field is visible when
    // it takes the focus.
    if (!FName->text().isEmpty()) {
        Button(QStringLiteral("CancelBtn"))->setFocus();
    } else {
        FPages->setCurrentIndex(PropertyPage);
        FName->setFocus();
    }
}
