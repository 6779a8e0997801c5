// The native subtree drawing options dialog, and the export of a subtree's
// picture from it and from the explorer's HTML subtree page: a failed write
// (a full disk) is reported and leaves the earlier file whole.
#include "FullDisk.h"
#include "RecordingMessageSink.h"
#include "TreeViewTestSupport.h"

#include "foundation/VexaVersion.h"
#include "treewindows/TreeOptionPages.h"
#include "treewindows/ui/SubtreeDlg.h"
#include "treewindows/ui/TreeOptionsDialog.h"
#include "treewindows/ui/TreeViewForm.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>

using namespace twtest;

namespace {

// A square of one flat colour. The format checks pass a side of 8; the full disk and page tests
// take the larger default.
QImage Picture(int ASide = 200)
{
    QImage image(ASide, ASide, QImage::Format_RGB32);
    image.fill(QColor(20, 120, 200));
    return image;
}

// A file that cannot be opened gives the same empty array as an empty file, so compare the result
// with text that is not empty.
QByteArray FileBytes(const QString &AFileName)
{
    QFile f(AFileName);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// ASSERT_TRUE leaves only this helper when the file does not open; the calling test runs on.
void WriteBytes(const QString &AFileName, const QByteArray &ABytes)
{
    QFile f(AFileName);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(ABytes);
}

// Tells how a file was really written: for a name such as out.pic the extension gives no hint, so
// the answer has to come from the bytes.
QByteArray FormatOf(const QString &AFileName)
{
    QImageReader reader(AFileName);
    return reader.format();
}

} // namespace

TEST(SubtreeDlg, CaptionListsAndHelp)
{
    TSubtreeDlg dlg;
    EXPECT_EQ(dlg.windowTitle(),
              WindowCaptionPrefix() + QStringLiteral(": Subtree Drawing Options"));
    EXPECT_EQ(dlg.property("helpContext").toInt(), 5513);
    EXPECT_EQ(dlg.Pages()->count(), 3);
    EXPECT_EQ(dlg.MarkerShapes()->count(), 11) << "none and ten drawn shapes";
    EXPECT_EQ(dlg.MarkerShapes()->itemText(0), QStringLiteral("none"));
    const QStringList options = {"Full Branch", "Half Branch", "No Branch", "BranchOnly"};
    for (int i = 0; i < options.size(); ++i)
        EXPECT_EQ(dlg.BranchOptions()->itemText(i), options[i]);
    // The leading spaces are part of the item texts; only the two-digit "10 pt" goes without them.
    const QStringList widths = {"  Min",  "  1 pt", "  2 pt", "  3 pt", "  4 pt",
                                "  5 pt", "  6 pt", "  8 pt", "10 pt"};
    // Widths by item index. Min and 1 pt both draw 1 pixel, and index and width part at the end of
    // the list: item 7 is 8 pixels and item 8 is 10.
    const int pixels[] = {1, 1, 2, 3, 4, 5, 6, 8, 10};
    // The count is asserted first because the loop indexes both the list and the pixel table by
    // it.
    ASSERT_EQ(dlg.LineWidths()->count(), widths.size());
    for (int i = 0; i < widths.size(); ++i) {
        EXPECT_EQ(dlg.LineWidths()->itemText(i), widths[i]);
        EXPECT_EQ(TSubtreeDlg::LineWidthOfItem(i), pixels[i]) << i;
    }
    EXPECT_EQ(dlg.BracketStyles()->count(), 3);
    // The order matters: the position of an item in the fill list is what FillStyleOfItem turns
    // into a brush style.
    const TBrushStyle fills[] = {bsSolid, bsClear,     bsBDiagonal,  bsFDiagonal,
                                 bsCross, bsDiagCross, bsHorizontal, bsVertical};
    ASSERT_EQ(dlg.FillPatterns()->count(), 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(TSubtreeDlg::FillStyleOfItem(i), fills[i]) << i;
    EXPECT_EQ(dlg.ImagePositions()->count(), 4);
}

// Only 1-point lines can be dashed or dotted.
TEST(SubtreeDlg, DashesAndDotsGoWithOnePointLines)
{
    // Widths and styles are item indexes, not points. In the first row the width is item 4 and the
    // style item 0; choosing style 1 must pull the width back to OnePointWidth and keep style 1.
    // In the fourth row choosing width 3 must instead reset style 2 to 0, so the latest choice
    // wins.
    struct Case
    {
        const char *What;
        int Width, Style; // the choices before
        bool ChooseStyle; // then a style is chosen, else a width
        int Chosen;
        int WidthAfter, StyleAfter;
    } cases[] = {
        {"Dash on a 4 pt line", 4, 0, true, 1, TSubtreeDlg::OnePointWidth, 1},
        {"Dot on a Min line", 0, 0, true, 2, TSubtreeDlg::OnePointWidth, 2},
        {"Solid keeps the width", 5, 0, true, 0, 5, 0},
        {"3 pt on a dotted line", 1, 2, false, 3, 3, 0},
        {"Min on a dashed line", 1, 1, false, 0, 0, 0},
        {"1 pt keeps the dashes", 2, 0, false, TSubtreeDlg::OnePointWidth,
         TSubtreeDlg::OnePointWidth, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.What);
        // A new dialog for each row, so that no choice carries over from the row before.
        TSubtreeDlg dlg;
        dlg.LineWidths()->setCurrentIndex(c.Width);
        dlg.LineStyles()->setCurrentIndex(c.Style);
        if (c.ChooseStyle)
            dlg.LineStyles()->setCurrentIndex(c.Chosen);
        else
            dlg.LineWidths()->setCurrentIndex(c.Chosen);
        EXPECT_EQ(dlg.LineWidths()->currentIndex(), c.WidthAfter);
        EXPECT_EQ(dlg.LineStyles()->currentIndex(), c.StyleAfter);
    }
    // A 1-point dashed line stays so when 1 pt is chosen again.
    TSubtreeDlg dlg;
    dlg.LineStyles()->setCurrentIndex(1);
    EXPECT_EQ(dlg.LineWidths()->currentIndex(), TSubtreeDlg::OnePointWidth);
    EXPECT_EQ(dlg.LineStyles()->currentIndex(), 1);
}

TEST(SubtreeDlg, FontButtonsEditTheirFonts)
{
    TSubtreeDlg dlg;
    int asked = 0;
    // Stands in for the font dialog: it edits the font it is handed and returns whether the choice
    // was accepted. The second call sets size 3 and then returns false, so that size must not
    // reach NamesFont.
    dlg.ChooseFont = [&](QFont &AFont) {
        ++asked;
        AFont.setPointSize(asked == 1 ? 17 : 3);
        return asked == 1; // the second dialog is cancelled
    };
    dlg.Button(QStringLiteral("CaptionFontBtn"))->click();
    EXPECT_EQ(dlg.CaptionFont.pointSize(), 17);
    const int names = dlg.NamesFont.pointSize();
    dlg.Button(QStringLiteral("NamesFontBtn"))->click();
    EXPECT_EQ(dlg.NamesFont.pointSize(), names) << "a cancelled font dialog changes nothing";
    EXPECT_EQ(asked, 2);
}

// Load reads ".BMP" (any case) as a bitmap and anything else as JPEG; Export
// writes the same way; Export and Clear wait for a picture.
TEST(SubtreeDlg, PicturesLoadAndExportByExtension)
{
    QTemporaryDir dir;
    RecordingMessageSink sink;
    TSubtreeDlg dlg;
    QPushButton *exportButton = dlg.Button(QStringLiteral("ExportBtn"));
    QPushButton *clear = dlg.Button(QStringLiteral("ClearBtn"));
    EXPECT_FALSE(exportButton->isEnabled());
    EXPECT_FALSE(clear->isEnabled());

    const QString bmp = dir.filePath(QStringLiteral("picture.Bmp"));
    const QString jpg = dir.filePath(QStringLiteral("picture.jpg"));
    // PNG data under a bitmap name: the explicit format passed to save overrides the extension.
    const QString pngNamedBmp = dir.filePath(QStringLiteral("png.BMP"));
    ASSERT_TRUE(Picture(8).save(bmp, "BMP"));
    ASSERT_TRUE(Picture(8).save(jpg, "JPEG"));
    ASSERT_TRUE(Picture(8).save(pngNamedBmp, "PNG"));

    EXPECT_FALSE(dlg.LoadPicture(pngNamedBmp)) << "a .BMP name is read as a bitmap only";
    ASSERT_EQ(sink.shown.size(), 1);
    EXPECT_TRUE(dlg.Picture().isNull());
    EXPECT_TRUE(dlg.LoadPicture(bmp));
    EXPECT_EQ(dlg.Picture().size(), QSize(8, 8));
    EXPECT_TRUE(exportButton->isEnabled());
    EXPECT_TRUE(clear->isEnabled());
    clear->click();
    EXPECT_TRUE(dlg.Picture().isNull());
    EXPECT_FALSE(exportButton->isEnabled());
    EXPECT_TRUE(dlg.LoadPicture(jpg));

    // Answers the file question that a click on Export asks; ExportPicture further down takes its
    // path directly.
    dlg.AskPictureFileToExport = [&] { return dir.filePath(QStringLiteral("out.BMP")); };
    exportButton->click();
    EXPECT_EQ(FormatOf(dir.filePath(QStringLiteral("out.BMP"))), QByteArray("bmp"));
    EXPECT_TRUE(dlg.ExportPicture(dir.filePath(QStringLiteral("out.pic"))));
    EXPECT_EQ(FormatOf(dir.filePath(QStringLiteral("out.pic"))), QByteArray("jpeg"));
    // Still the one message from the misnamed PNG, so none of the later loads and exports reported
    // anything.
    EXPECT_EQ(sink.shown.size(), 1);
}

TEST(SubtreeDlg, FailedExportIsReportedAndKeepsTheOldFile)
{
    QTemporaryDir dir;
    RecordingMessageSink sink;
    TSubtreeDlg dlg;
    const QString source = dir.filePath(QStringLiteral("source.bmp"));
    ASSERT_TRUE(Picture().save(source, "BMP"));
    ASSERT_TRUE(dlg.LoadPicture(source));
    const QString target = dir.filePath(QStringLiteral("subtree.bmp"));
    WriteBytes(target, "the earlier picture");
    // Starts as true, so the false checked below can only come from ExportPicture running inside
    // OnFullDisk.
    bool saved = true;
    OnFullDisk([&] { saved = dlg.ExportPicture(target); });
    EXPECT_FALSE(saved);
    ASSERT_EQ(sink.shown.size(), 1);
    EXPECT_TRUE(sink.shown[0].contains(target)) << sink.shown[0].toStdString();
    EXPECT_EQ(FileBytes(target), QByteArray("the earlier picture"));
    // The two files are source.bmp and subtree.bmp. Hidden files are listed too, so a leftover
    // temporary file with a dot name would be counted.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2)
        << "no temporary file is left";
    // A missing folder is reported as well.
    EXPECT_FALSE(dlg.ExportPicture(dir.filePath(QStringLiteral("missing/subtree.bmp"))));
    EXPECT_EQ(sink.shown.size(), 2);
}

// On showing, Default is unticked; the name box takes the focus on the first
// page unless a name is there, when Cancel does.
TEST(SubtreeDlg, ShowingFocusesTheNameOrCancel)
{
    TSubtreeDlg dlg;
    // The box and the page are first set to the opposite of what showing should give, so the
    // checks cannot pass on initial values.
    dlg.DefaultBox()->setChecked(true);
    dlg.Pages()->setCurrentIndex(TSubtreeDlg::ImagePage);
    dlg.show();
    QApplication::processEvents();
    EXPECT_FALSE(dlg.DefaultBox()->isChecked());
    EXPECT_EQ(dlg.Pages()->currentIndex(), int(TSubtreeDlg::PropertyPage));
    // focusWidget gives the child that holds the focus within the dialog, which does not need the
    // window to be active on the desktop.
    EXPECT_EQ(dlg.focusWidget(), dlg.NameEdit());
    dlg.hide();
    dlg.NameEdit()->setText(QStringLiteral("Clade A"));
    // With a name present, showing again must leave this page selected instead of going back to
    // the first.
    dlg.Pages()->setCurrentIndex(TSubtreeDlg::DisplayPage);
    dlg.show();
    QApplication::processEvents();
    EXPECT_EQ(dlg.focusWidget(), dlg.Button(QStringLiteral("CancelBtn")));
    EXPECT_EQ(dlg.Pages()->currentIndex(), int(TSubtreeDlg::DisplayPage));
}

// Every tree explorer keeps one, never shown.
TEST(SubtreeDlg, EveryExplorerKeepsOne)
{
    TTreeViewForm a, b;
    ASSERT_NE(a.SubtreeDlg(), nullptr);
    ASSERT_NE(b.SubtreeDlg(), nullptr);
    EXPECT_NE(a.SubtreeDlg(), b.SubtreeDlg());
    // The form is the Qt parent, so it deletes the dialog along with itself.
    EXPECT_EQ(a.SubtreeDlg()->parent(), &a);
    EXPECT_FALSE(a.SubtreeDlg()->isVisible());
}

// The explorer's HTML subtree page: Export with a new picture writes it as a
// bitmap through a temporary file and reports a write that fails.
TEST(SubtreeDlg, PageExportReportsAFailedWrite)
{
    QTemporaryDir dir;
    TTreeViewForm form;
    // The form lives on the stack; with this attribute left on, close() at the end would make Qt
    // delete it a second time.
    form.setAttribute(Qt::WA_DeleteOnClose, false);
    form.AskToSaveOnClose = false;
    form.SetAnalysisInfo(DistanceRecord(false));
    TTreeBox &T = *form.Model().Tree();
    // Puts the focus on a child of the root before the action is triggered, so that there is a
    // subtree to work on.
    T.FocusOnNode(T.Root->Des1->Index);
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(Picture().save(&buffer, "PNG"));
    }
    // Takes the place of the options dialog: it starts from the reply the dialog would give and
    // changes two entries, 26 to the picture as base64 PNG and 28 to "true". A reply of 28 entries
    // or fewer has no index 28, so it returns nullopt instead of indexing past the end.
    form.RunOptionsDialog = [&](TTreeOptionsDialog &D) -> std::optional<QStringList> {
        QStringList reply = D.Reply();
        if (reply.size() <= 28)
            return std::nullopt;
        reply[26] = QString::fromLatin1(png.toBase64());
        reply[28] = QStringLiteral("true");
        return reply;
    };
    // The extension is added, not swapped: the name chosen below is clade.png and the file
    // expected is clade.png.bmp.
    const QString target = dir.filePath(QStringLiteral("clade.png.bmp"));
    form.AskSaveFileName = [&](const QString &) {
        return dir.filePath(QStringLiteral("clade.png"));
    };
    form.Action(QStringLiteral("SubtreeDrawingOptionsItem"))->trigger();
    EXPECT_EQ(FormatOf(target), QByteArray("bmp")) << "written as a bitmap with the .bmp extension";

    // A folder that is not there: the old code dropped the picture silently.
    form.AskSaveFileName = [&](const QString &) {
        return dir.filePath(QStringLiteral("gone/clade.bmp"));
    };
    // Created only now, so it holds the boxes of the second export alone.
    RecordingMessageSink sink;
    form.Action(QStringLiteral("SubtreeDrawingOptionsItem"))->trigger();
    QStringList errors;
    // Boxes of other kinds are passed over; just the errors are counted, and exactly one is
    // expected.
    for (const auto &box : sink.boxes)
        if (box.kind == QLatin1String("error"))
            errors << box.text;
    ASSERT_EQ(errors.size(), 1) << errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(errors[0].startsWith(QStringLiteral("Oh no! An error has occurred: ")))
        << errors[0].toStdString();
    EXPECT_TRUE(errors[0].contains(QStringLiteral("does not exist"))) << errors[0].toStdString();
    form.close();
}
