// The tree widget: scroll arithmetic, drawing of every style against golden
// images, hit tests at the drawn position of every node and branch, keys,
// name editing and the picture, PDF and printer outputs.
#include "ErrorMessageOf.h"
#include "FullDisk.h"
#include "ImageCompare.h"
#include "TreeControlTestSupport.h"
#include "foundation/ErrorMessages.h"
#include "foundation/VexaFormat.h"
#include "treecontrol/ui/TreeControlView.h"
#include "treecontrol/ui/TreeDisplayOps.h"
#include "treecontrol/ui/TreeHitTest.h"
#include "treecontrol/ui/TreeImageOutput.h"
#include "treecontrol/ui/TreePainter.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QImageReader>
#include <QLineEdit>
#include <QPainter>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <sys/sysmacros.h>

using namespace tctest;

namespace {

// Seven taxa in a binary tree, so 13 nodes: tips 1 to 7, then six internal nodes with the root.
// The numbers after the closing brackets label the internal nodes. The golden images and the rows
// of exports.ref were made from this text, so changing a name or a length here means making both
// again.
const QString Fixture = QStringLiteral("((((Alpha:0.1,Beta:0.15)30:0.1,Gamma:0.2)49:0.1,Delta:0.3)"
                                       "50:0.1,((Epsilon:0.1,Zeta:0.12)95:0.1,Eta:0.25)20:0.2);");

// One way of drawing the fixture. Name is also the file name of the golden image, so a renamed
// case needs its picture renamed with it. HorzNames matters to the radial styles and may be left
// out of a row, which then gets false.
struct TStyleCase
{
    const char *Name;
    TTreeStyle Style;
    TBranchStyle Branch;
    bool TopologyOnly;
    bool HorzNames = false;
};

// CurvedBranchFocusFollowsTheCurve takes the curved case by its place, StyleCases[1], so new rows
// belong at the end.
const TStyleCase StyleCases[] = {
    {"rectangular", tsTraditional, bsRectangular, false},
    {"curved", tsTraditional, bsCurved, false},
    {"straight", tsTraditional, bsStraight, false},
    {"cladogram", tsTraditional, bsRectangular, true},
    {"radiation", tsRadiation, bsRectangular, false},
    {"circle", tsCircle, bsRectangular, false},
    {"curved-cladogram", tsTraditional, bsCurved, true},
    {"straight-cladogram", tsTraditional, bsStraight, true},
    {"radiation-horizontal", tsRadiation, bsRectangular, false, true},
    {"circle-horizontal", tsCircle, bsRectangular, false, true},
};

// Records the messages the widget shows instead of showing boxes.
class TRecordingSink : public IMessageSink
{
public:
    // The sink puts itself in place of the current one and its destructor puts that one back, so
    // sinks must end in the reverse order of their making. Tests declare it before the view, so
    // that it outlives every message the view can send.
    TRecordingSink() { FPrevious = SetMessageSink(this); }
    ~TRecordingSink() override { SetMessageSink(FPrevious); }
    // Warnings, errors and information all land in one list in the order they come, without their
    // kind, help number or title. Tests therefore look at the last entry or at the number of
    // entries.
    void ShowWarning(const QString &m, int) override { Messages << m; }
    void ShowError(const QString &m, int) override { Messages << m; }
    void ShowInformation(const QString &, const QString &m) override { Messages << m; }
    QStringList Messages;

private:
    IMessageSink *FPrevious = nullptr;
};

// Loads the fixture and sets the style, but computes no layout: positions are valid only after the
// caller has run UpdateTreeSize, directly or through Render or RenderWithFocus.
void LoadStyled(TTreeCustomControl &T, const TStyleCase &C)
{
    LoadNewick(T, Fixture, true);
    T.isStats = true;
    T.SetTreeStyle(C.Style);
    T.SetBranchStyle(C.Branch);
    T.SetShowTopologyOnly(C.TopologyOnly);
    T.HorzTaxonName = C.HorzNames;
    T.isRooted = true;
}

// Lays the tree out and then paints it whole. The layout stays in the tree, so a test may read
// CanvasPoint after this call and look up that very pixel in the picture. The fixed format makes
// pictures comparable, since QImage counts two formats as different even when their pixels agree.
QImage Render(TTreeCustomControl &T)
{
    const TTreeDrawState state = UpdateTreeSize(T);
    return TTreeImageOutput(T, state).TreeImage().convertToFormat(QImage::Format_RGB32);
}

QString GoldenPath(const char *AName)
{
    return DataPath(QStringLiteral("golden/%1.png").arg(QLatin1String(AName)));
}

// Compares a picture with its golden image, or writes it as the golden
// image when VEXA_WRITE_GOLDEN is set.
void CheckGolden(const QImage &AImage, const char *AName)
{
    // With the variable set nothing is compared: the picture just drawn becomes the reference. An
    // ASSERT here leaves only this helper, so a loop in the calling test goes on with its next
    // case.
    if (qEnvironmentVariableIsSet("VEXA_WRITE_GOLDEN")) {
        ASSERT_TRUE(AImage.save(GoldenPath(AName), "PNG"));
        return;
    }
    // A file that cannot be read gives a null image, and converting a null image gives a null
    // image again, so the check below also catches a missing file.
    const QImage golden = QImage(GoldenPath(AName)).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(golden.isNull())
        << "missing golden image; run tests/data/treecontrol/golden/regenerate.sh";
    // The sizes must agree before the pixels are compared. A change of margins or rounding thus
    // fails here, with both sizes in the message, rather than as a large share of differing
    // pixels.
    ASSERT_EQ(AImage.size(), golden.size());
    // The match need not be exact: any share under 0.002 passes, which leaves room for slight
    // differences in drawing, but not for a missing branch or name of some size.
    EXPECT_LT(DifferentShare(AImage, golden), 0.002);
}

// The folder the peer script reads the written files from, or a temporary one.
QString ExportFolder(QTemporaryDir &ATemporary)
{
    // An empty value counts as unset. The temporary folder belongs to the caller, who must keep it
    // alive as long as the returned path is in use, because its destructor deletes the folder with
    // all its files.
    const QString keep = qEnvironmentVariable("VEXA_KEEP_EXPORTS");
    if (keep.isEmpty())
        return ATemporary.path();
    QDir().mkpath(keep);
    return keep;
}

// The sizes the peer tools found in the files of the fixture, as committed
// by tests/data/treecontrol/exports/check_exports.sh: "file width height".
QHash<QString, QSize> PeerSizes()
{
    // When the reference file cannot be opened the table stays empty. Looking up a name that is
    // not there gives a default QSize, which is -1 x -1, so the tests that compare with it fail
    // instead of passing by chance, even where they expect 0 x 0.
    QHash<QString, QSize> sizes;
    QFile file(DataPath(QStringLiteral("exports/exports.ref")));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return sizes;
    for (const QString &line :
         QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // Only rows of exactly three columns that do not start with # count. The two numbers are
        // not always a size: "tree.pdf-taxa 7 0" carries a count in the width and leaves the
        // height 0.
        const QStringList cols = line.simplified().split(QLatin1Char(' '));
        if (cols.size() == 3 && !line.startsWith(QLatin1Char('#')))
            sizes.insert(cols[0], QSize(cols[1].toInt(), cols[2].toInt()));
    }
    return sizes;
}

// Shows the window, AWidth pixels square, with its tree laid out.
void ShowView(TTreeControlView &AView, int AWidth)
{
    AView.resize(AWidth, AWidth);
    AView.show();
    AView.RefreshTree();
}

// Guards the checks that need an outside program. Where the program is not installed those checks
// are left out without a message, and the rest of the test still runs.
bool ToolPresent(const QString &AName)
{
    return !QStandardPaths::findExecutable(AName).isEmpty();
}

// Returns only what the program wrote to its standard output. A program that does not start gives
// an empty string, which the callers' comparisons then report; its exit code and its error output
// are not looked at.
QString RunTool(const QString &AName, const QStringList &AArgs)
{
    QProcess p;
    p.start(AName, AArgs);
    // The limit is 30 seconds. A program still running then is ended when the QProcess goes out of
    // scope, so a hanging tool cannot hold up the whole run.
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace

TEST(TreeWidgetScroll, ScrollArithmetic)
{
    // The expected values fit a scroll bar range of 30000 steps: 30000 / 40000 = 0.75 for the wide
    // canvas, exactly 1 for a canvas of 30000, and just under 1 from 30001 on.
    EXPECT_DOUBLE_EQ(VirtualScroll::ScrollScaleFor(40000, 1000), 0.75);
    EXPECT_DOUBLE_EQ(VirtualScroll::ScrollScaleFor(30000, 1000), 1.0);
    EXPECT_LT(VirtualScroll::ScrollScaleFor(30001, 1000), 1.0);
    // A canvas smaller than its window is centred at (200 - 500) / 2 = -150, or put at 0 for
    // bpLeftTop. A larger one is held between 0 and canvas minus window, so 900 becomes 1000 - 300
    // = 700 and -5 becomes 0. An empty canvas stays at 0 even when centred.
    struct
    {
        int Position, Canvas, Window;
        TBoxPlacement Placement;
        int Expected;
    } cases[] = {
        {0, 200, 500, bpCenter, -150},    {0, 200, 500, bpLeftTop, 0},
        {900, 1000, 300, bpLeftTop, 700}, {-5, 1000, 300, bpLeftTop, 0},
        {100, 1000, 300, bpCenter, 100},  {0, 0, 300, bpCenter, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(VirtualScroll::ClampPosition(c.Position, c.Canvas, c.Window, c.Placement),
                  c.Expected)
            << c.Position << " " << c.Canvas << " " << c.Window;
    // The argument is an index into a list of names and not a number of bits: 6 gives "24 bit". An
    // index beyond the names, such as 9, gives an empty string.
    EXPECT_EQ(PixelFormatName(6), QStringLiteral("24 bit"));
    EXPECT_EQ(PixelFormatName(0), QStringLiteral("Device"));
    EXPECT_EQ(PixelFormatName(9), QString());
}

TEST(TreeWidgetScroll, ScrollByStopsAtTheEndAndReportsTheAppliedDelta)
{
    TTreeCustomControl tree;
    TTreeControlView view(tree);
    view.resize(300, 200);
    view.show();
    // The canvas size is set by hand, with no tree loaded, to get a canvas wide enough for the
    // scroll bar to be scaled by 0.75.
    view.SetCanvasRect(0, 0, 40000, 1000);
    const int windowWidth = view.viewport()->width();
    // The bar counts scaled steps, not canvas pixels: a viewport 300 wide would give (40000 - 300)
    // * 0.75 = 29775. The width is read from the viewport because scroll bars and frame may take
    // some of the 300.
    EXPECT_EQ(view.horizontalScrollBar()->maximum(), qRound((40000 - windowWidth) * 0.75));
    // Both deltas go in as the wish and come back as what was applied. The 50000 asked for is cut
    // to the room there is, which from position 0 is the canvas less the window.
    int dx = 50000, dy = 0;
    view.ScrollCanvasBy(dx, dy);
    EXPECT_EQ(dx, 40000 - windowWidth);
    EXPECT_EQ(view.CanvasLeft(), 40000 - windowWidth);
    // Ten canvas pixels are 7.5 bar steps, which no whole step can show. That exactly -10 comes
    // back requires a position kept in canvas pixels: read back from the bar, 8 steps would make
    // 10.67 pixels.
    dx = -10;
    view.ScrollCanvasBy(dx, dy);
    EXPECT_EQ(dx, -10);
    int cx = 0, cy = 0;
    // A client position is the canvas position less the scroll: 5 pixels right of the scrolled
    // left edge become x = 5, and 7 stays 7 because nothing was scrolled downwards.
    EXPECT_TRUE(view.CanvasToClient(view.CanvasLeft() + 5, 7, cx, cy));
    EXPECT_EQ(QPoint(cx, cy), QPoint(5, 7));
}

TEST(TreeWidgetScroll, TemporaryLinesLeaveThePictureAsItWas)
{
    TTreeCustomControl tree;
    LoadNewick(tree, Fixture, true);
    TTreeControlView view(tree);
    ShowView(view, 400);
    const QImage before = view.viewport()->grab().toImage();
    // Colours are written blue, green, red from the high byte down, so 0x0000FF is red and
    // 0x00FF00 green. Two lines of different width and colour make sure that clearing removes the
    // whole list and not just the last one.
    view.DrawTempLine(0x0000FF, 2, {QPoint(10, 10), QPoint(200, 150)});
    view.DrawTempLine(0x00FF00, 1, {QPoint(30, 10), QPoint(20, 250)});
    EXPECT_NE(view.viewport()->grab().toImage(), before);
    view.ClearTempPolylines();
    EXPECT_EQ(view.viewport()->grab().toImage(), before);
}

TEST(TreeWidgetScroll, TheCachedPictureTakesLinesAndPolygonsAndGivesItsRectangles)
{
    TEmfScrollbox box;
    box.resize(300, 200);
    const std::vector<QPoint> triangle = {QPoint(10, 10), QPoint(80, 15), QPoint(40, 50)};
    // Drawing before any picture exists must neither fail nor create one; HasImage turns true only
    // through UpdateImage.
    box.DrawFixedPolygon(0x0000FF, 1, triangle);
    EXPECT_FALSE(box.HasImage()) << "nothing is drawn while there is no picture";

    QImage canvas(400, 300, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    // One marked pixel shows that the right part is taken: canvas point (60, 30) less the
    // rectangle's corner (50, 20) must turn up at (10, 10) of the picture.
    canvas.setPixelColor(60, 30, Qt::green);
    box.UpdateImage(canvas, QRect(50, 20, 100, 60));
    ASSERT_TRUE(box.HasImage());
    EXPECT_EQ(box.Image().size(), QSize(100, 60));
    EXPECT_EQ(box.Image().pixelColor(10, 10), QColor(Qt::green)) << "the rectangle, copied";

    const QImage plain = box.Image();
    // DrawPolygon inverts the pixels under the outline, so the same call is both the drawing and
    // the erasing. This works only if points and width are the same both times and nothing else
    // changes those pixels in between.
    box.DrawPolygon(0x0000FF, 2, triangle);
    EXPECT_NE(box.Image(), plain);
    box.DrawPolygon(0x0000FF, 2, triangle);
    EXPECT_EQ(box.Image(), plain) << "an inverted outline drawn twice is gone";

    // Unlike DrawPolygon this one paints in the colour given, so the outline stays. The corner
    // (10, 10) held the green mark until now, and must now be red.
    box.DrawFixedPolygon(0x0000FF, 1, triangle);
    EXPECT_EQ(box.Image().pixelColor(10, 10), ToQColor(0x0000FF)) << "a lasting outline";
    box.ImagePen = QPen(ToQColor(0xFF0000), 1);
    // Row 58 lies below the triangle, whose lowest corner is at 50, and inside the picture of 60
    // rows, so all blue counted there comes from this line. A solid line would give 100 pixels;
    // between 21 and 89 means it has gaps.
    box.DrawLine({QPoint(0, 58), QPoint(99, 58)});
    int dots = 0;
    for (int x = 0; x < 100; ++x)
        dots += box.Image().pixelColor(x, 58) == ToQColor(0xFF0000);
    EXPECT_GT(dots, 20) << "a dotted line in the picture's pen";
    EXPECT_LT(dots, 90);

    const QImage kept = box.Image();
    EXPECT_NE(ErrorMessageOf([&] { box.UpdateImage(canvas, QRect(0, 0, 40000, 10)); }), QString())
        << "no bitmap that wide";
    EXPECT_EQ(box.Image(), kept) << "the old picture stays";

    // The rectangle is in the coordinates of the image passed in, not of the box's own picture. It
    // spans 55 to 64 by 25 to 32 and so includes the green pixel at (60, 30), which makes a copy
    // from the wrong place show.
    box.CopyRectToClipboard(canvas, QRect(55, 25, 10, 8));
    EXPECT_EQ(QApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32),
              canvas.copy(QRect(55, 25, 10, 8)));
}

TEST(TreeWidgetScroll, ACanvasRectangleIsCopiedWhereverTheWindowIsScrolled)
{
    TTreeCustomControl tree;
    LoadNewick(tree, Fixture, true);
    TTreeControlView view(tree);
    ShowView(view, 120);
    view.viewport()->grab(); // the first paint draws the picture
    ASSERT_TRUE(view.HasImage());
    // The call may shorten dy when the canvas has less room than 60 pixels, so the position in the
    // window is worked out below from the returned value. At least some scroll is required, or the
    // test would prove nothing.
    int dx = 0, dy = 60;
    view.ScrollCanvasBy(dx, dy);
    ASSERT_GT(dy, 0);
    // Canvas coordinates. After a scroll of 60 the top row 70 stands at row 70 - 60 = 10 of the
    // window, so the whole rectangle, 40 high, is still in view for the comparison with the
    // grabbed pixels.
    const QRect rect(5, 70, 60, 40);
    view.CopyRectToClipboard(view.Image(), rect);
    const QImage copied = QApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(copied, view.Image().copy(rect).convertToFormat(QImage::Format_RGB32));
    // The same pixels as the window shows there, scrolled.
    const QImage shown = view.viewport()->grab(rect.translated(-dx, -dy)).toImage();
    EXPECT_EQ(copied, shown.convertToFormat(QImage::Format_RGB32));
}

// A canvas of few pixels can still be taller than any bitmap: the window
// then draws it directly instead of keeping a picture it cannot make.
TEST(TreeWidgetScroll, ATallNarrowCanvasIsDrawnWithoutAPicture)
{
    TTreeCustomControl tree;
    LoadCaterpillar(tree, 450);
    // A narrow tree keeps the number of pixels down, so that it is the height alone that rules out
    // a kept picture.
    tree.SetTreeWidth(80);
    TTreeControlView view(tree);
    ShowView(view, 300);
    // 32767 is the longest side a bitmap may have here; the cases of
    // PixelFormatFallsBackBeforeGivingUp show that side accepted. If the default row height were
    // made smaller, this line would tell that the canvas no longer reaches the case under test.
    ASSERT_GT(view.CanvasHeight(), 32767);
    QImage shown;
    // ErrorMessageOf returns "<no error>" when the call throws nothing. The picture is assigned
    // through the captured reference, so it can be examined afterwards.
    EXPECT_EQ(ErrorMessageOf([&] { shown = view.viewport()->grab().toImage(); }),
              QStringLiteral("<no error>"));
    EXPECT_FALSE(view.HasImage());
    // The blank image takes size and format from the grabbed one. With either different the two
    // would be unequal anyway and the check would pass without any tree in the window.
    QImage blank(shown.size(), shown.format());
    blank.fill(Qt::white);
    EXPECT_NE(shown, blank) << "the tree is drawn";
}

TEST(TreeWidgetDrawing, EveryStyleMatchesItsGoldenImage)
{
    for (const TStyleCase &c : StyleCases) {
        SCOPED_TRACE(c.Name);
        TTreeCustomControl tree;
        LoadStyled(tree, c);
        const QImage image = Render(tree);
        ASSERT_FALSE(image.isNull());
        // Both sides of the canvas come out as multiples of 4 in every style. The golden images
        // have the same sizes, so a change in this rounding also fails their size check.
        EXPECT_EQ(image.width() % 4, 0);
        EXPECT_EQ(image.height() % 4, 0);
        CheckGolden(image, c.Name);
    }
}

TEST(TreeWidgetDrawing, DivergenceTimesNeverCoverTheNames)
{
    // Nodes just below the tips, as in a timetree with a deep root: at the
    // usual place right of the node their times would run into the names.
    // Drawn in white over black names and blue branches, a
    // time that covered a name would take some of its dark pixels away.
    auto darkPixels = [](const QImage &AImage) {
        int n = 0;
        for (int y = 0; y < AImage.height(); ++y)
            for (int x = 0; x < AImage.width(); ++x) {
                const QRgb c = AImage.pixel(x, y);
                // Dark means all three channels below 128. Black text counts, while blue branches
                // have a full blue channel and white times are light in all three, so neither adds
                // to the count.
                n += qRed(c) < 128 && qGreen(c) < 128 && qBlue(c) < 128;
            }
        return n;
    };
    TTreeCustomControl T;
    // Every tip lies 1.03 from the root, for example 0.01 + 0.01 + 0.01 + 1 for Alpha, while the
    // nodes within the two groups are only 0.01 to 0.03 before the tips. That is under 3 percent
    // of the tree's width, so there is hardly any room between such a node and the names.
    LoadNewick(T,
               QStringLiteral("((((Alpha:0.01,Beta:0.01):0.01,Gamma:0.02):0.01,Delta:0.03):1,"
                              "(Epsilon:0.01,Zeta:0.01):1.02);"),
               true);
    T.isRooted = true;
    T.SetPixelsPerOTU(16);
    // Scale and time scale are turned off so that their own ink cannot enter the count of dark
    // pixels.
    T.ShowScale = T.ShowTimeScale = false;
    T.BranchPen.Color = 0xFF0000;
    T.TimesFont.Color = 0xFFFFFF;
    T.TimesFont.SetSizeInPoints(14);
    // The large factor makes the times longer texts, and the 14 point font makes them taller, so
    // that a badly placed one would be sure to reach a name.
    T.TimeFactor = 1000.0;
    const int names = darkPixels(Render(T));
    // Without any dark pixel in the first picture the equality at the end would hold for two empty
    // counts.
    ASSERT_GT(names, 0);
    T.ShowDivergenceTimes = true;
    EXPECT_EQ(darkPixels(Render(T)), names);
}

TEST(TreeWidgetDrawing, MarginsFollowTheRootStub)
{
    TTreeCustomControl tree;
    LoadNewick(tree, Fixture, true);
    tree.isRooted = true;
    tree.ShowRoot = true;
    // LeftMargin is worked out by UpdateTreeSize, so the layout has to run again after each change
    // of ShowRoot. The stub before the root takes 65 - 40 = 25 pixels more.
    UpdateTreeSize(tree);
    EXPECT_EQ(tree.LeftMargin, 65);
    tree.ShowRoot = false;
    UpdateTreeSize(tree);
    EXPECT_EQ(tree.LeftMargin, 40);
}

TEST(TreeWidgetDrawing, RadialTreesAreMovedOntoTheCanvas)
{
    for (TTreeStyle style : {tsRadiation, tsCircle}) {
        TTreeCustomControl tree;
        LoadNewick(tree, Fixture, true);
        tree.SetTreeStyle(style);
        const TTreeDrawState state = UpdateTreeSize(tree);
        for (int i = 1; i <= tree.GetNoOfNodes(); ++i) {
            // Radial layouts spread to all sides of their centre, so raw positions can be
            // negative. CanvasPoint must give the place after the shift, within 0 and the canvas
            // size less one on both axes. Only the node points are checked here, not the labels
            // around them.
            const QPoint p = tree.CanvasPoint(tree.Node[i]);
            EXPECT_GE(p.x(), 0);
            EXPECT_GE(p.y(), 0);
            EXPECT_LT(p.x(), state.Canvas.width());
            EXPECT_LT(p.y(), state.Canvas.height());
        }
    }
}

TEST(TreeWidgetDrawing, OverlappingNamesAreHiddenOnlyWhenAsked)
{
    TTreeCustomControl tree;
    LoadNewick(tree, Fixture, true);
    // Four pixels for each taxon are far less than a line of text, so neighbouring names are bound
    // to overlap.
    tree.SetPixelsPerOTU(4);
    auto inkRows = [&](bool AHide) {
        tree.HideOverlappingTaxa = AHide;
        // Render comes before the tips are read, because it computes the layout that CanvasPoint
        // reports.
        const QImage image = Render(tree);
        // Ink in the name column, right of every tip.
        int maxTipX = 0;
        // Taxa hold the indexes 1 to NoOfOTUs and internal nodes follow them. Many loops in these
        // tests rely on this numbering, which starts at 1.
        for (int i = 1; i <= tree.NoOfOTUs(); ++i)
            maxTipX = std::max(maxTipX, tree.CanvasPoint(tree.Node[i]).x());
        qint64 ink = 0;
        // The count begins 4 pixels right of the farthest tip, so that branch ends are left out
        // and only the names make the difference between the two runs.
        for (int y = 0; y < image.height(); ++y)
            for (int x = maxTipX + 4; x < image.width(); ++x)
                ink += qGray(image.pixel(x, y)) < 128;
        return ink;
    };
    EXPECT_LT(inkRows(true), inkRows(false));
}

TEST(TreeWidgetHitTest, EveryDrawnNodeAndBranchFocusesItself)
{
    for (const TStyleCase &c : StyleCases) {
        SCOPED_TRACE(c.Name);
        TTreeCustomControl tree;
        LoadStyled(tree, c);
        const TTreeDrawState state = UpdateTreeSize(tree);
        // Internal nodes follow the taxa in the index, so the loop starts at NoOfOTUs + 1. Each
        // call moves the tree's focus, which means every node but the first is tried with another
        // one still focused.
        for (int i = tree.NoOfOTUs() + 1; i <= tree.GetNoOfNodes(); ++i) {
            if (tree.Node[i]->Hidden)
                continue;
            bool changed = false;
            ASSERT_TRUE(FocusOnNodeAt(tree, state, DrawnNodePoint(tree, i), changed))
                << "node " << i;
            EXPECT_TRUE(tree.NodeFocused);
            EXPECT_EQ(tree.FocusedIndex, i);
        }
        for (int i = 1; i <= tree.GetNoOfNodes(); ++i) {
            // The root has no ancestor and thus no ordinary branch to hit, and hidden nodes are
            // not drawn; both are left out.
            if (tree.Node[i] == tree.Root || tree.Node[i]->Hidden)
                continue;
            EXPECT_EQ(BranchAtPoint(tree, state, DrawnBranchPoint(tree, state, i)), i)
                << "branch " << i;
        }
        // Taxa are reached through their branch and name, never as nodes.
        for (int i = 1; i <= tree.NoOfOTUs(); ++i)
            EXPECT_EQ(NodeAtPoint(tree, state, DrawnNodePoint(tree, i)), 0);
    }
}

TEST(TreeWidgetHitTest, ClicksFocusThroughTheWindow)
{
    TTreeCustomControl tree;
    LoadNewick(tree, Fixture, true);
    TTreeControlView view(tree);
    ShowView(view, 700);
    int changes = 0, presses = 0, releases = 0;
    tree.OnChange = [&] { ++changes; };
    view.OnMouseDown = [&](Qt::MouseButton, QPoint) { ++presses; };
    view.OnMouseUp = [&](Qt::MouseButton, QPoint) { ++releases; };
    const TTreeDrawState &state = view.DrawState();
    // The second internal node, index 9 of the fixture. The first click moves the focus there from
    // nothing, so OnChange must come exactly once.
    const int internal = tree.NoOfOTUs() + 2;
    // The helpers give canvas points while mouse events take viewport points, so the scroll
    // position is subtracted from each. It is read once, which holds as long as no click scrolls
    // the view.
    const QPoint scroll(view.CanvasLeft(), view.CanvasTop());
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, DrawnNodePoint(tree, internal) - scroll);
    EXPECT_TRUE(tree.NodeFocused);
    EXPECT_EQ(tree.FocusedIndex, internal);
    EXPECT_EQ(changes, 1);
    // The focused node clicked again changes nothing.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, DrawnNodePoint(tree, internal) - scroll);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(presses, 2);
    EXPECT_EQ(releases, 2);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {},
                      DrawnBranchPoint(tree, state, 3) - scroll);
    EXPECT_TRUE(tree.BranchFocused);
    EXPECT_EQ(tree.FocusedIndex, 3);
    // A click on a name focuses the name, not a node.
    int nameClicks = 0;
    tree.OnNameClick = [&] { ++nameClicks; };
    // The name position is the top left corner of the text. Adding 5 pixels and half the font
    // height puts the click inside the first letters rather than on their edge.
    const QPoint name =
        tree.GetOTUNamePosition(2) + QPoint(5, tree.OTU_Font.AbsHeight() / 2) - scroll;
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, name);
    EXPECT_EQ(tree.NameFocusedIndex, 2);
    EXPECT_FALSE(tree.NodeFocused || tree.BranchFocused);
    EXPECT_EQ(nameClicks, 1);
    // Empty canvas clears the focus.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {},
                      QPoint(2, view.viewport()->height() - 2));
    // The click fell 2 pixels from the left and the bottom edge, in the margin where neither a
    // node, a branch nor a name is near.
    EXPECT_EQ(tree.NameFocusedIndex, 0);
}

TEST(TreeWidgetHitTest, NamesCannotBeClickedInRadialStyles)
{
    TTreeCustomControl tree;
    LoadNewick(tree, Fixture, true);
    tree.SetTreeStyle(tsRadiation);
    UpdateTreeSize(tree);
    // Ten pixels right of a tip would lie on its name in the rectangular style; in a radial one
    // NameAtPoint has to answer 0, meaning no name.
    for (int i = 1; i <= tree.NoOfOTUs(); ++i)
        EXPECT_EQ(NameAtPoint(tree, tree.CanvasPoint(tree.Node[i]) + QPoint(10, 0)), 0);
}

TEST(TreeWidgetKeys, ArrowKeysWalkTheTree)
{
    TTreeCustomControl tree;
    LoadNewick(tree, Fixture, true);
    TTreeControlView view(tree);
    ShowView(view, 500);
    const TNode *root = tree.Root;
    const TNode *inner = root->Des1;
    // Without a focus the keys scroll.
    QTest::keyClick(&view, Qt::Key_Home);
    // Home moves the focus to the root only when something is focused already. With no focus it
    // must leave the index at 0.
    EXPECT_EQ(tree.FocusedIndex, 0);
    tree.FocusOnNode(inner->Index);
    // Each step starts where the one before it ended, so rows can neither be reordered nor removed
    // alone. Node tells whether the focus sits on the node itself or on the branch above it, and
    // Index names the node in both cases.
    struct
    {
        Qt::Key Key;
        Qt::KeyboardModifiers Modifiers;
        int Index;
        bool Node;
    } steps[] = {
        {Qt::Key_Home, {}, root->Index, true},
        {Qt::Key_Left, {}, root->Index, true},         // the root has no branch
        {Qt::Key_Up, {}, inner->Index, false},         // branch above the first descendant
        {Qt::Key_Right, {}, inner->Index, true},       // the node below the branch
        {Qt::Key_Down, {}, inner->Des2->Index, false}, // branch above the second descendant
        {Qt::Key_Left, {}, inner->Index, true},        // to the first visible node above
        {Qt::Key_Left, {}, inner->Index, false},       // a node's own branch
        {Qt::Key_Left, {}, root->Index, true},
        {Qt::Key_Up, Qt::ShiftModifier, root->Index, true}, // a shift key scrolls instead
        {Qt::Key_Up, Qt::ControlModifier, root->Index, true},
    };
    for (const auto &s : steps) {
        QTest::keyClick(&view, s.Key, s.Modifiers);
        EXPECT_EQ(tree.FocusedIndex, s.Index) << s.Key;
        EXPECT_EQ(tree.NodeFocused, s.Node) << s.Key;
        // Exactly one of the two flags may be set after each key. Both true would make the focus
        // ambiguous, since they share FocusedIndex.
        EXPECT_EQ(tree.BranchFocused, !s.Node) << s.Key;
    }
}

// Home and End scroll to the top and the bottom of a canvas larger than the
// window, with Ctrl also to its left and right ends, whether or not a node
// is focused (End does not walk the tree; Home then also focuses the root).
TEST(TreeWidgetKeys, HomeAndEndScrollToTheEnds)
{
    for (const bool focused : {false, true}) {
        SCOPED_TRACE(focused);
        TTreeCustomControl tree;
        LoadCaterpillar(tree, 200);
        tree.SetTreeWidth(2000);
        TTreeControlView view(tree);
        ShowView(view, 300);
        // The farthest scroll position is the canvas less the viewport, not the canvas size
        // itself. Both must be positive, or the keys would have nowhere to go.
        const int bottom = view.CanvasHeight() - view.viewport()->height();
        const int right = view.CanvasWidth() - view.viewport()->width();
        ASSERT_GT(bottom, 0);
        ASSERT_GT(right, 0);
        // Starting in the middle gives every direction room, so a key that does nothing cannot be
        // taken for one that works.
        view.ScrollTo(right / 2, bottom / 2);
        if (focused)
            tree.FocusOnNode(tree.Root->Des1->Index);
        // The rows build on each other. End alone moves only downwards and keeps the left at right
        // / 2; the last Home follows Ctrl+End and therefore keeps the left at the right end while
        // the top goes to 0.
        const struct
        {
            Qt::Key Key;
            Qt::KeyboardModifiers Modifiers;
            int Left, Top;
        } steps[] = {
            {Qt::Key_End, {}, right / 2, bottom},
            {Qt::Key_Home, Qt::ControlModifier, 0, 0},
            {Qt::Key_End, Qt::ControlModifier, right, bottom},
            {Qt::Key_Home, {}, right, 0},
        };
        for (const auto &step : steps) {
            QTest::keyClick(&view, step.Key, step.Modifiers);
            if (focused && step.Key == Qt::Key_Home && !step.Modifiers) {
                // With a focus Home walks to the root and brings it into view.
                EXPECT_TRUE(tree.IsRootFocused());
                EXPECT_TRUE(
                    QRect(QPoint(view.CanvasLeft(), view.CanvasTop()), view.viewport()->size())
                        .contains(tree.CanvasPoint(tree.Root)));
                // Where the root comes into view depends on its own place, so the fixed Left and
                // Top of this row hold only without a focus.
                continue;
            }
            EXPECT_EQ(view.CanvasLeft(), step.Left) << step.Key << " " << int(step.Modifiers);
            EXPECT_EQ(view.CanvasTop(), step.Top) << step.Key << " " << int(step.Modifiers);
        }
    }
}

TEST(TreeWidgetEditing, NamesAreEditedInPlace)
{
    TRecordingSink sink;
    TTreeCustomControl tree;
    LoadNewick(tree, Fixture, true);
    tree.EditNameEnabled = true;
    TTreeControlView view(tree);
    ShowView(view, 600);
    const int taxon = 2;
    const QString loaded = tree.Node[taxon]->Name;
    // Ctrl+Z in the editor returns to LoadedName, so the test fills it in itself with the name the
    // taxon has now.
    tree.Node[taxon]->LoadedName = loaded;
    view.EditOTUName(taxon);
    QLineEdit *editor = view.NameEditor();
    ASSERT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->maxLength(), 200);
    EXPECT_EQ(editor->text(), loaded);
    // The typed text replaces the old name instead of being added to it, and it reaches the tree
    // key by key: no Enter is pressed before the name is compared.
    QTest::keyClicks(editor, QStringLiteral("Renamed"));
    EXPECT_EQ(tree.Node[taxon]->Name, QStringLiteral("Renamed"));
    QTest::keyClicks(editor, QStringLiteral("X"));
    // Ctrl+Z brings back the name as loaded, after several edits.
    QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(editor->text(), loaded);
    EXPECT_EQ(tree.Node[taxon]->Name, loaded);
    // A name Newick text would have to quote is refused with a message.
    editor->selectAll();
    // Selecting all first makes the typed text replace the name. The bracket has a meaning in
    // Newick, so it must never get into the taxon's name, not even for a moment between two keys.
    QTest::keyClicks(editor, QStringLiteral("A(B"));
    EXPECT_EQ(tree.Node[taxon]->Name.contains(QLatin1Char('(')), false);
    ASSERT_FALSE(sink.Messages.isEmpty());
    EXPECT_EQ(sink.Messages.last(), TTreeControlView::QuotedNameMessage());
    // Escape closes the editor and also ends the focus on the name, so later keys go back to
    // walking or scrolling the tree.
    QTest::keyClick(editor, Qt::Key_Escape);
    EXPECT_FALSE(editor->isVisible());
    EXPECT_FALSE(tree.IsNameFocused());
    // One sample for each kind of character with a meaning in Newick text: colon, semicolon,
    // comma, quote, square brackets and a closing round bracket.
    for (const QString bad : {"a:b", "a;b", "a,b", "a'b", "a[b]", "a)b"})
        EXPECT_TRUE(TTreeControlView::NameNeedsNewickQuotes(bad)) << bad.toStdString();
    // Blanks, underscores and digits may stay without quotes, so ordinary species names can be
    // typed.
    EXPECT_FALSE(TTreeControlView::NameNeedsNewickQuotes(QStringLiteral("Homo sapiens_1")));
}

TEST(TreeWidgetEditing, CopyWhileEditingCopiesTheSelectedText)
{
    TTreeCustomControl tree;
    LoadNewick(tree, Fixture, true);
    tree.EditNameEnabled = true;
    TTreeControlView view(tree);
    ShowView(view, 600);
    view.EditOTUName(1);
    QApplication::setActiveWindow(&view);
    view.NameEditor()->setFocus();
    view.NameEditor()->setSelection(0, 3);
    // Which of the two is copied, the selected text or the picture of the tree, depends on the
    // editor having the keyboard focus. Where the platform gives none the test cannot set up its
    // case and is skipped instead of failing.
    if (!view.NameEditor()->hasFocus())
        GTEST_SKIP() << "the offscreen platform gave the editor no focus";
    view.CopyImageToClipboard();
    EXPECT_EQ(QApplication::clipboard()->text(), tree.Node[1]->Name.left(3));
}

// Without branch lengths a compressed clade is drawn as a triangle reaching
// back along its branch; it was not drawn at all, its branch ending bare.
TEST(TreeWidgetOutput, CompressedCladeOfACladogramIsATriangle)
{
    TTreeCustomControl tree;
    LoadNewick(tree, QStringLiteral("((((A,B),C),G),(D,(E,F)));"), true);
    // The text has no branch lengths, so the tree must show its topology only; everything below
    // depends on that kind of drawing.
    ASSERT_TRUE(tree.TopologyOnlyNow);
    tree.SetPixelsPerOTU(40);
    const int node = GetMRCAOfNames(tree, QStringLiteral("A"), QStringLiteral("C"));
    ASSERT_GT(node, tree.NoOfOTUs());
    CompressCluster(tree, node);
    const QImage image = Render(tree);
    const TNode *p = tree.Node[node];
    const QPoint at = tree.CanvasPoint(p);
    auto dark = [&](int x, int y) { return qGray(image.pixel(x, y)) < 128; };
    // Two levels deep, it reaches back to its ancestor's column: half way the
    // triangle is half as tall as at its far side, a row of the cladogram.
    const int from = std::max(tree.CanvasPoint(p->Anc).x(), at.x() - 2 * int(tree.XScale));
    // With 40 pixels for each row the triangle reaches 20 up and down at the node and so 10 at the
    // middle. Points 3 away from the axis must therefore be dark there.
    const int mid = (from + at.x()) / 2;
    for (int dy : {-3, 3})
        EXPECT_TRUE(dark(mid, at.y() + dy)) << mid << "," << at.y() + dy;
    // At the middle 16 pixels are beyond the 10 the triangle has there, though within its full
    // half height of 20. A rectangle of that height in its place would fail here.
    for (int dy : {-16, 16})
        EXPECT_FALSE(dark(mid, at.y() + dy)) << mid << "," << at.y() + dy;
    // Just before the node the half height is nearly the full 40 / 2 = 20, so 17 pixels below the
    // axis is still inside.
    EXPECT_TRUE(dark(at.x() - 1, at.y() + 40 / 2 - 3));
}

// A compressed cluster's time stands before its node, above its branch: it
// was written over the cluster's own triangle.
TEST(TreeWidgetOutput, TimeOfACompressedClusterStaysOffItsTriangle)
{
    TTreeCustomControl tree;
    LoadNewick(tree, Fixture, true);
    const int node = GetMRCAOfNames(tree, QStringLiteral("Epsilon"), QStringLiteral("Eta"));
    ASSERT_GT(node, tree.NoOfOTUs());
    CompressCluster(tree, node);
    const TTreeDrawState state = UpdateTreeSize(tree);
    // The painter needs a device to measure its texts on; nothing is drawn on this image. It is
    // declared before the QPainter because it has to outlive it.
    QImage image(state.Canvas, QImage::Format_RGB32);
    QPainter canvas(&image);
    TTreePainter painter(tree, state, canvas);
    const QPoint at = tree.CanvasPoint(tree.Node[node]);
    // Smaller x and smaller y mean left of the node and above its branch, away from the triangle,
    // which begins at the node and opens to the right.
    const QPoint label = painter.GetTimeLabelPosition(tree.Node[node], QStringLiteral("59.90"));
    EXPECT_LT(label.x(), at.x());
    EXPECT_LT(label.y(), at.y());
    // Other nodes keep theirs right of the node.
    const TNode *other = tree.Root->Des1;
    ASSERT_FALSE(other->Compressed);
    EXPECT_GT(painter.GetTimeLabelPosition(other, QStringLiteral("10.00")).x(),
              tree.CanvasPoint(other).x());
}

TEST(TreeWidgetOutput, PixelFormatFallsBackBeforeGivingUp)
{
    // Bits 0 stands for a refusal. The outcomes fit a limit of 2 GiB for one bitmap: a square of
    // 20000 takes 1.6 billion bytes at 32 bits, one of 25000 would take 2.5 billion but only 1.9
    // at 24 bits, and one of 30000 passes at 16 bits with 1.8 billion.
    struct
    {
        int Side;
        int Bits;
    } cases[] = {{1000, 32},  {20000, 32}, {25000, 24}, {30000, 16},
                 {32767, 16}, {50000, 0},  {70000, 0}};
    for (const auto &c : cases) {
        if (c.Bits == 0)
            EXPECT_EQ(ErrorMessageOf([&] { GetImagePixelFormat(c.Side, c.Side); }),
                      ImageTooLargeMessage(QSize(c.Side, c.Side)))
                << c.Side;
        else
            EXPECT_EQ(BitsPerPixel(GetImagePixelFormat(c.Side, c.Side)), c.Bits) << c.Side;
    }
    // Few pixels do not help when one side is longer than 32767: the length of a side is checked
    // apart from the amount of memory.
    EXPECT_EQ(ErrorMessageOf([] { GetImagePixelFormat(40000, 10); }),
              ImageTooLargeMessage(QSize(40000, 10)));
}

// A refused bitmap names the largest size that works, in proportion, and
// that size can be made; it said only that the picture was too large.
TEST(TreeWidgetOutput, TooLargeABitmapNamesTheSizeThatWorks)
{
    // The longer side is brought to 32767 and the other shrinks in proportion, rounded down: 1230
    // * 32767 / 100020 = 402.9 gives 402, and 10 * 32767 / 40000 = 8.2 gives 8.
    struct
    {
        QSize Canvas;
        QSize Fit;
        const char *Named;
    } cases[] = {{{1230, 100020}, {402, 32767}, "1,230 x 100,020 pixels"},
                 {{944, 100132}, {308, 32767}, "944 x 100,132 pixels"},
                 {{40000, 10}, {32767, 8}, "40,000 x 10 pixels"},
                 {{70000, 70000}, {32767, 32767}, "70,000 x 70,000 pixels"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Named);
        EXPECT_EQ(LargestBitmapSize(c.Canvas), c.Fit);
        // The size offered must itself pass the check that refused the first one, or a user
        // following the message would be refused again.
        EXPECT_NO_THROW(GetImagePixelFormat(c.Fit.width(), c.Fit.height()));
        const QString message = ImageTooLargeMessage(c.Canvas);
        EXPECT_TRUE(message.contains(QLatin1String(c.Named))) << message.toStdString();
        // The numbers are formatted by the same function as in the message, with no decimals and
        // with separators for thousands, so 32767 has to appear as the user reads it.
        EXPECT_TRUE(message.contains(QStringLiteral("at most %1 x %2 pixels")
                                         .arg(FloatToStrNumber(c.Fit.width(), 15, 0),
                                              FloatToStrNumber(c.Fit.height(), 15, 0))))
            << message.toStdString();
        EXPECT_TRUE(message.contains(QLatin1String("PDF")));
    }
}

TEST(TreeWidgetOutput, PrintPagesAndTheSmallPrint)
{
    const QSize page(1125, 1625);
    // The margin is 125, so each further page moves on by 1125 - 125 = 1000 across and 1625 - 125
    // = 1500 down. A canvas of 900 x 1000 stays below both steps and needs one page.
    EXPECT_EQ(TreePrintPages(QSize(900, 1000), page).size(), 1u);
    // Exactly one page step wide gives a second column showing the overlap.
    const std::vector<QRect> two = TreePrintPages(QSize(1000, 1000), page);
    // The count is the canvas divided by the step, rounded down, plus one: 1000 / 1000 + 1 = 2
    // columns, though the second begins just where the tree ends.
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0].topLeft(), QPoint(125, 125));
    EXPECT_EQ(two[1].topLeft(), QPoint(125 - 1000, 125));
    // 2500 / 1000 + 1 = 3 columns and 3200 / 1500 + 1 = 3 rows.
    const std::vector<QRect> grid = TreePrintPages(QSize(2500, 3200), page);
    EXPECT_EQ(grid.size(), 3u * 3u);
    EXPECT_EQ(grid[1].topLeft(), QPoint(125, 125 - 1500)); // column by column
    // A small tree keeps its size and is centred: (1125 - 400) / 2 = 362 and (1625 - 200) / 2 =
    // 712, both rounded down.
    EXPECT_EQ(SmallPrintRect(QSize(400, 200), page), QRect(362, 712, 400, 200));
    // A wide one is shrunk to 825, the page width less 300, which leaves 150 on either side.
    const QRect shrunk = SmallPrintRect(QSize(4000, 1000), page);
    EXPECT_EQ(shrunk.width(), 825);
    EXPECT_EQ(shrunk.left(), (1125 - 825) / 2);
}

TEST(TreeWidgetOutput, PicturesHaveTheCanvasSizeAndFailuresLoseNothing)
{
    TRecordingSink sink;
    TTreeCustomControl tree;
    LoadNewick(tree, Fixture, true);
    TTreeControlView view(tree);
    view.resize(300, 200);
    view.RefreshTree();
    // The view is scrolled away from the corner first, so that an output which paints only the
    // visible part, or which leaves the view at another place, is noticed.
    view.ScrollTo(20, 30);
    const QPoint scroll(view.CanvasLeft(), view.CanvasTop());
    const QSize canvas = view.DrawState().Canvas;
    QTemporaryDir temporary;
    const QDir dir(ExportFolder(temporary));
    const QHash<QString, QSize> peer = PeerSizes();
    struct
    {
        const char *File;
        bool (TTreeControlView::*Save)(const QString &);
        const char *Format;
    } cases[] = {{"tree.bmp", &TTreeControlView::SaveAsBitmap, "bmp"},
                 {"tree.png", &TTreeControlView::SaveAsPNG, "png"},
                 {"tree.jpg", &TTreeControlView::SaveAsJPEG, "jpeg"},
                 {"tree.tif", &TTreeControlView::SaveAsTIFF, "tiff"}};
    for (const auto &c : cases) {
        const QString file = dir.filePath(QLatin1String(c.File));
        ASSERT_TRUE((view.*c.Save)(file))
            << c.File << sink.Messages.join(QLatin1Char('\n')).toStdString();
        QImageReader reader(file);
        EXPECT_EQ(reader.format(), QByteArray(c.Format));
        EXPECT_EQ(reader.size(), canvas) << c.File;
        // Compares with the committed sizes and not with the file just written. When the canvas
        // size changes on purpose, check_exports.sh has to be run again or this line fails.
        EXPECT_EQ(peer.value(QLatin1String(c.File)), canvas) << c.File << " in exports.ref";
        if (ToolPresent(QStringLiteral("identify"))) {
            EXPECT_EQ(RunTool(QStringLiteral("identify"),
                              {QStringLiteral("-format"), QStringLiteral("%w %h"), file}),
                      QStringLiteral("%1 %2").arg(canvas.width()).arg(canvas.height()));
        }
    }
    // The clipboard gets the whole canvas too.
    view.CopyImageToClipboard();
    EXPECT_EQ(QApplication::clipboard()->image().size(), canvas);
    // Saving and copying paint the whole canvas, but must leave the window where it was scrolled
    // and turn ExportMode off again, or the next paint of the window would be done as for a file.
    EXPECT_EQ(QPoint(view.CanvasLeft(), view.CanvasTop()), scroll);
    EXPECT_FALSE(tree.ExportMode);
    // A file that cannot be written: a message, and the earlier picture stays.
    const QString png = dir.filePath(QStringLiteral("tree.png"));
    // The bytes are read in a lambda called at once, so the file is closed again before the next
    // save touches the folder.
    const QByteArray before = [&] {
        QFile f(png);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    EXPECT_FALSE(view.SaveAsPNG(dir.filePath(QStringLiteral("missing/folder/tree.png"))));
    ASSERT_FALSE(sink.Messages.isEmpty());
    EXPECT_TRUE(sink.Messages.last().contains(QStringLiteral("does not exist")))
        << sink.Messages.last().toStdString();
    QFile again(png);
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    // A byte for byte comparison: the failed save went to another path, and the picture written
    // before must not have been opened for writing along the way.
    EXPECT_EQ(again.readAll(), before);
    EXPECT_FALSE(tree.ExportMode);
}

// A disk that fills during the write: the message names the file and the
// system's reason, and the earlier picture stays.
TEST(TreeWidgetOutput, APictureOntoAFullDiskSaysWhy)
{
    TTreeCustomControl tree;
    LoadNewick(tree, Fixture, true);
    const TTreeDrawState state = UpdateTreeSize(tree);
    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("tree.png"));
    {
        // The inner block closes the file, which flushes the placeholder to the disk before the
        // save begins. The text is no picture, so any rewriting of the file shows at once.
        QFile f(png);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("earlier picture");
    }
    TTreeImageOutput output(tree, state);
    QString message;
    OnFullDisk([&] { message = ErrorMessageOf([&] { output.SaveAsImage(png, "PNG"); }); });
    EXPECT_TRUE(message.contains(png)) << message.toStdString();
    // The expected reason is the system's text for EFBIG, a file grown beyond its allowed size.
    // The full disk is thus imitated by a limit on the file size, and no disk has to be filled.
    EXPECT_TRUE(message.contains(QString::fromLocal8Bit(std::strerror(EFBIG))))
        << message.toStdString();
    QFile again(png);
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    EXPECT_EQ(again.readAll(), QByteArray("earlier picture"));
    // Only the earlier picture may be in the folder: a partly written helper file must be gone
    // after the failure too.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("tree.png")});
}

// PDF and SVG are drawn whole before they are written: a full disk is no
// success and keeps the earlier picture, and a device stays a device.
TEST(TreeWidgetOutput, APdfOrSvgOntoAFullDiskKeepsTheEarlierPicture)
{
    TTreeCustomControl tree;
    LoadCaterpillar(tree, 200);
    const TTreeDrawState state = UpdateTreeSize(tree);
    TTreeImageOutput output(tree, state);
    // Both formats go through the same steps by way of a pointer to the member function, so the
    // checks cannot drift apart.
    const std::pair<const char *, bool (TTreeImageOutput::*)(const QString &)> Formats[] = {
        {"tree.pdf", &TTreeImageOutput::SaveAsPDF}, {"tree.svg", &TTreeImageOutput::SaveAsSVG}};
    for (const auto &[name, save] : Formats) {
        SCOPED_TRACE(name);
        QTemporaryDir dir;
        const QString file = dir.filePath(QLatin1String(name));
        {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("earlier picture");
        }
        QString message;
        OnFullDisk([&] { message = ErrorMessageOf([&] { (output.*save)(file); }); });
        EXPECT_TRUE(message.contains(file)) << message.toStdString();
        QFile again(file);
        ASSERT_TRUE(again.open(QIODevice::ReadOnly));
        EXPECT_EQ(again.readAll(), QByteArray("earlier picture"));
        // Hidden files are listed as well, because a temporary file may have a name starting with
        // a dot. The one entry is the earlier picture.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);

        // A node like /dev/full, made here so that nothing under /dev is at stake.
        const QByteArray device = QFile::encodeName(dir.filePath(QStringLiteral("full")));
        // Making a device node takes rights an ordinary user does not have. Without them the
        // device part is left out for this format and the loop goes on.
        if (::mknod(device.constData(), S_IFCHR | 0666, makedev(1, 7)) != 0)
            continue;
        message = ErrorMessageOf([&] { (output.*save)(QFile::decodeName(device)); });
        // Every write to this device fails for lack of space, so here the reason is the disk being
        // full and not the size limit used above.
        EXPECT_TRUE(message.contains(QStringLiteral("the disk is full"))) << message.toStdString();
        struct stat st;
        // Saving through a temporary file and a rename would put a plain file in place of the
        // node. The type is read again after the save to show that the device was written to
        // directly.
        ASSERT_EQ(::stat(device.constData(), &st), 0);
        EXPECT_TRUE(S_ISCHR(st.st_mode)) << "the device was replaced by a file";
    }
}

TEST(TreeWidgetOutput, TooLargeAPictureIsRefusedWithAMessage)
{
    TRecordingSink sink;
    TTreeCustomControl tree;
    LoadNewick(tree, Fixture, true);
    TTreeDrawState state = UpdateTreeSize(tree);
    // The canvas is widened by hand after the layout. At 40000 x 400 the memory would be no
    // trouble, so it is the side above 32767 that gets the bitmap refused.
    state.Canvas = QSize(40000, 400);
    QTemporaryDir dir;
    TTreeImageOutput output(tree, state);
    const QString file = dir.filePath(QStringLiteral("big.png"));
    EXPECT_EQ(ErrorMessageOf([&] { output.SaveAsImage(file, "PNG"); }),
              ImageTooLargeMessage(state.Canvas));
    // The refusal has to come before the file is created, so not even an empty one is left behind.
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_FALSE(tree.ExportMode);
    // PDF and SVG draw it without a bitmap.
    EXPECT_TRUE(output.SaveAsPDF(dir.filePath(QStringLiteral("big.pdf"))));
    EXPECT_TRUE(output.SaveAsSVG(dir.filePath(QStringLiteral("big.svg"))));
    if (ToolPresent(QStringLiteral("pdfinfo"))) {
        const QString info =
            RunTool(QStringLiteral("pdfinfo"), {dir.filePath(QStringLiteral("big.pdf"))});
        // One pixel becomes one point and the page adds 20 each way, hence 40020 x 420 for the
        // canvas of 40000 x 400.
        EXPECT_TRUE(info.simplified().contains(QStringLiteral("Page size: 40020 x 420 pts")))
            << info.toStdString();
    }
}

// The PDF is drawn as shapes and text: its taxon names can be read back as
// text, and no picture stands in for the page (it was a bitmap of the tree).
TEST(TreeWidgetOutput, PdfPageIsThePicturePlusTwentyPixelsWithNamesAsText)
{
    TTreeCustomControl tree;
    LoadNewick(tree, Fixture, true);
    const TTreeDrawState state = UpdateTreeSize(tree);
    QTemporaryDir temporary;
    const QDir dir(ExportFolder(temporary));
    const QString file = dir.filePath(QStringLiteral("tree.pdf"));
    ASSERT_TRUE(TTreeImageOutput(tree, state).SaveAsPDF(file));
    QFile pdf(file);
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    const QByteArray bytes = pdf.readAll();
    EXPECT_TRUE(bytes.startsWith("%PDF"));
    // Page, pictures and words as poppler read them (committed by the peer script).
    const QHash<QString, QSize> peer = PeerSizes();
    EXPECT_EQ(peer.value(QStringLiteral("tree.pdf")), state.Canvas + QSize(20, 20));
    // Counts are kept in the same table as sizes: no pictures in the page here, and seven taxon
    // names found in the row below.
    EXPECT_EQ(peer.value(QStringLiteral("tree.pdf-images")), QSize(0, 0));
    EXPECT_EQ(peer.value(QStringLiteral("tree.pdf-taxa")), QSize(7, 0));
    // Only the temporary folder is known to start empty. A folder kept for the peer script also
    // holds the files of the other tests, so its contents are not counted.
    if (qEnvironmentVariableIsEmpty("VEXA_KEEP_EXPORTS")) {
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("tree.pdf")});
    }
    if (ToolPresent(QStringLiteral("pdfinfo"))) {
        const QString info = RunTool(QStringLiteral("pdfinfo"), {file}).simplified();
        EXPECT_TRUE(info.contains(QStringLiteral("Page size: %1 x %2 pts")
                                      .arg(state.Canvas.width() + 20)
                                      .arg(state.Canvas.height() + 20)))
            << info.toStdString();
    }
    if (ToolPresent(QStringLiteral("pdfimages"))) {
        const QString list = RunTool(QStringLiteral("pdfimages"), {QStringLiteral("-list"), file});
        const QStringList rows = list.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        EXPECT_EQ(rows.size(), 2) << list.toStdString(); // the two header lines alone
    }
    if (ToolPresent(QStringLiteral("pdftotext"))) {
        // The dash sends the text to standard output, where RunTool reads it. Whole words are
        // compared, so a name broken into pieces in the PDF would not be found.
        const QStringList words =
            RunTool(QStringLiteral("pdftotext"), {file, QStringLiteral("-")})
                .split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        for (const char *name : {"Alpha", "Beta", "Gamma", "Delta", "Epsilon", "Zeta", "Eta"})
            EXPECT_TRUE(words.contains(QLatin1String(name))) << name;
    }
}

// The SVG is one well-formed document of the canvas's size whose taxon names
// are text, as Python's XML parser read it (check_exports.sh).
TEST(TreeWidgetOutput, SvgIsTheCanvasWithNamesAsText)
{
    TTreeCustomControl tree;
    LoadNewick(tree, Fixture, true);
    const TTreeDrawState state = UpdateTreeSize(tree);
    QTemporaryDir temporary;
    const QDir dir(ExportFolder(temporary));
    ASSERT_TRUE(TTreeImageOutput(tree, state).SaveAsSVG(dir.filePath(QStringLiteral("tree.svg"))));
    // The script reads the SVG when VEXA_KEEP_EXPORTS names a folder for it; what is compared here
    // are the rows it committed. Size and view box must both be the bare canvas, without the 20
    // pixels the PDF page adds.
    const QHash<QString, QSize> peer = PeerSizes();
    EXPECT_EQ(peer.value(QStringLiteral("tree.svg")), state.Canvas);
    EXPECT_EQ(peer.value(QStringLiteral("tree.svg-viewbox")), state.Canvas);
    EXPECT_EQ(peer.value(QStringLiteral("tree.svg-taxa")), QSize(7, 0));
}

TEST(TreeWidgetOutput, PrintingToAFileAndAPrinterThatCannotBeOpened)
{
    TRecordingSink sink;
    TTreeCustomControl tree;
    LoadNewick(tree, Fixture, true);
    TTreeControlView view(tree);
    view.RefreshTree();
    QTemporaryDir dir;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath(QStringLiteral("print.pdf")));
    // The printer writes to a PDF file, so no real printer is needed. The list of messages must
    // still be empty afterwards, which the count of 1 further down builds on.
    view.PrintTreeSmall(printer);
    EXPECT_TRUE(sink.Messages.isEmpty()) << sink.Messages.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("print.pdf"))));
    // Printed to a PDF the tree is shapes and text too, not a picture of it.
    if (ToolPresent(QStringLiteral("pdfimages")) && ToolPresent(QStringLiteral("pdftotext"))) {
        const QString pdf = dir.filePath(QStringLiteral("print.pdf"));
        const QStringList images =
            RunTool(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf})
                .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        EXPECT_EQ(images.size(), 2) << images.join(QLatin1Char('\n')).toStdString();
        const QString text = RunTool(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
        for (const char *name : {"Alpha", "Delta", "Eta"})
            EXPECT_TRUE(text.contains(QLatin1String(name))) << name;
    }
    QPrinter broken;
    broken.setOutputFormat(QPrinter::PdfFormat);
    // The folder does not exist, so the printer cannot begin its output file. That stands in for a
    // printer that cannot be opened.
    broken.setOutputFileName(dir.filePath(QStringLiteral("no/such/folder/print.pdf")));
    view.PrintTree(broken);
    // Exactly one message in the whole test: the failure is told once, and not again for each
    // page.
    ASSERT_EQ(sink.Messages.size(), 1);
    EXPECT_EQ(sink.Messages.last(),
              QStringLiteral("The printer could not be opened, so the tree was not printed."));
    EXPECT_FALSE(tree.ExportMode);
}

TEST(TreeWidgetScales, AxisTicksStopAtTheTreeHeight)
{
    // Major ticks stand at 0, 0.05, 0.10, 0.15 and 0.20; the next one, 0.25, would lie beyond the
    // height of 0.23.
    const TAxisTicks ticks = AxisTicks(0.23, 0.05, 0.01);
    ASSERT_EQ(ticks.Major.size(), 5u);
    for (size_t i = 0; i < ticks.Major.size(); ++i)
        EXPECT_NEAR(ticks.Major[i], 0.05 * double(i), 1e-12);
    // Five after each major tick (the fifth on the next one), none beyond 0.23.
    EXPECT_EQ(ticks.Minor.size(), 4u * 5u + 3u);
    // The last tick lies on the height itself. Sums of 0.01 are not exact in floating point, so
    // the end has to be compared with a tolerance, or this tick could be lost.
    EXPECT_NEAR(ticks.Minor.back(), 0.23, 1e-12);
    // Minor ticks need a step above zero and below the major one; a step equal to it would only
    // repeat the major ticks. Without a major step there are no ticks at all.
    EXPECT_TRUE(AxisTicks(0.23, 0.05, 0.0).Minor.empty());
    EXPECT_TRUE(AxisTicks(0.23, 0.05, 0.05).Minor.empty());
    EXPECT_TRUE(AxisTicks(0.23, 0.0, 0.01).Major.empty());
}

TEST(TreeWidgetScales, ScaleTextsAreReadBeforeTheyAreStored)
{
    TTreeCustomControl tree;
    SetScaleText(tree, QStringLiteral("0.05"));
    EXPECT_EQ(tree.ScaleValue, 0.05);
    // The decimal comma is refused. The text is read before anything is stored, so both ScaleText
    // and ScaleValue keep their earlier contents and never disagree.
    EXPECT_NE(ErrorMessageOf([&] { SetScaleText(tree, QStringLiteral("0,1")); }),
              QStringLiteral("<no error>"));
    EXPECT_EQ(tree.ScaleText, QStringLiteral("0.05"));
    EXPECT_EQ(tree.ScaleValue, 0.05);
    SetTimeText(tree, QStringLiteral("10"));
    EXPECT_EQ(tree.TimeScaleValue, 10.0);
}

TEST(TreeWidgetScales, LinearizedTreeDrawsBothAxes)
{
    TTreeCustomControl tree;
    // Every tip is 0.23 from the root: 0.1 + 0.13 on one side and 0.2 + 0.03 on the other.
    LoadNewick(tree, QStringLiteral("((A:0.1,B:0.1):0.13,(C:0.2,D:0.2):0.03);"), true);
    tree.SetIsLinearized(true);
    tree.SetTimeFactor(10.0);
    tree.SetLatestTime(5.0);
    SetTimeText(tree, QStringLiteral("1"));
    const QImage image = Render(tree);
    // The axis runs along the whole tree height at the bottom.
    const int y = image.height() - 4 * tree.ScaleFont.AbsHeight() - 40;
    const int x0 = tree.LeftMargin;
    // The axis ends where the tips stand: tree height times the pixels for one unit of length,
    // counted from the left margin.
    const int x1 = x0 + int(std::lround(tree.MaxHeight * tree.XScale));
    // The middle of the row must be dark and a point 30 pixels past the end light, which shows
    // both that the line is there and that it stops.
    EXPECT_LT(qGray(image.pixel((x0 + x1) / 2, y)), 128);
    EXPECT_GT(qGray(image.pixel(x1 + 30, y)), 128);
}

TEST(TreeWidgetScales, RadialScaleKeepsClearOfTheTree)
{
    // Eight taxa whose lowest name ("t3") sat under the bar and its label.
    const QString tree8 = QStringLiteral("(t8:0.301054708,(t3:0.5006299387,t7:0.4020344734):0."
                                         "4927435059,((t4:0.4916605444,t5:0.8992995571):"
                                         "0.3583260109,(t6:0.3195715835,(t2:0.5283226485,t1:0."
                                         "9129126384):0.112929404):0.02083123452):1.860449636);");
    struct TCase
    {
        const char *Name;
        TTreeStyle Style;
        bool HorzNames;
        bool Linearized = false; // an axis in place of the bar
    };
    const TCase cases[] = {{"radiation", tsRadiation, false},
                           {"radiation-horizontal", tsRadiation, true},
                           {"radiation-axis", tsRadiation, false, true},
                           {"circle", tsCircle, false},
                           {"circle-horizontal", tsCircle, true}};
    // The limit is 160 and not 128, so that the paler edge pixels of smoothed text and slanted
    // lines count as ink too.
    auto isInk = [](QRgb c) { return qGray(c) < 160; };
    // Every start angle (twelfths of a turn) brings other names near the scale.
    for (int angle = 0; angle < 12; ++angle)
        for (const TCase &c : cases) {
            // The circle's bar runs beside the first taxon's branch; the box
            // around a slanted bar takes in that branch, so only upright and
            // level bars are measured there.
            if (c.Style == tsCircle && angle % 3 != 0)
                continue;
            // Three twelfths are a quarter turn, so the circle is measured at angles 0, 3, 6 and 9
            // and the radiation cases at all twelve.
            SCOPED_TRACE(testing::Message() << c.Name << ", start angle " << angle);
            TTreeCustomControl tree;
            LoadNewick(tree, tree8, false);
            tree.SetTreeStyle(c.Style);
            tree.HorzTaxonName = c.HorzNames;
            tree.StartAngle = angle;
            tree.SetIsLinearized(c.Linearized);
            const QImage with = Render(tree);
            // The scale value is chosen while the first picture is made. If it stayed 0 there
            // would be no scale to measure.
            ASSERT_GT(tree.ScaleValue, 0.0);
            tree.ShowScale = false;
            const QImage without = Render(tree);
            // The scale is what the first picture adds to the second; the tree
            // (names and branches) is the second picture's ink.
            auto treeInk = [&](int x, int y) {
                // The picture without the scale can be smaller. Points beyond its right or lower
                // edge count as empty, so they are neither read nor taken for tree ink.
                return x < without.width() && y < without.height() && isInk(without.pixel(x, y));
            };
            // Starts empty and grows by each pixel that is ink only in the first picture, ending
            // as the box around bar and label. For this the tree must stand at the same place in
            // both pictures.
            QRect scale;
            for (int y = 0; y < with.height(); ++y)
                for (int x = 0; x < with.width(); ++x)
                    if (isInk(with.pixel(x, y)) && !treeInk(x, y))
                        scale |= QRect(x, y, 1, 1);
            ASSERT_FALSE(scale.isEmpty());
            // Two pixels are added on every side, so the scale must not only miss the tree but
            // keep a small distance from it.
            const QRect around = scale.adjusted(-2, -2, 2, 2);
            int covered = 0;
            for (int y = around.top(); y <= around.bottom(); ++y)
                for (int x = around.left(); x <= around.right(); ++x)
                    covered += treeInk(x, y);
            EXPECT_EQ(covered, 0) << "scale at " << scale.x() << "," << scale.y() << " "
                                  << scale.width() << "x" << scale.height();
        }
}

TEST(TreeWidgetLabels, BranchLengthAndNodeLabelPlaces)
{
    TTreeCustomControl tree;
    LoadNewick(tree, Fixture, true);
    tree.SetShowBLen(true);
    // No other labels, so branch lengths take the automatic places.
    tree.ShowStats = false;
    const TTreeDrawState state = UpdateTreeSize(tree);
    // The painter only measures texts for the label positions here and draws nothing, so a tiny
    // image is enough.
    QImage scratch(10, 10, QImage::Format_RGB32);
    QPainter p(&scratch);
    TTreePainter painter(tree, state, p);
    for (int i = 1; i <= tree.GetNoOfNodes(); ++i) {
        const TNode *n = tree.Node[i];
        if (n == tree.Root)
            continue;
        const QPoint at = painter.GetBLenLabelPosition(n, QStringLiteral("0.10"));
        // A second child's label starts at least 4 pixels right of its ancestor.
        if (n->Anc->Des2 == n) {
            EXPECT_GE(at.x() - tree.LeftMargin, n->Anc->X + 4) << i;
        } else {
            // Labels sit above the upper child's branch.
            EXPECT_LT(at.y() - tree.TopMargin, n->Y) << i;
        }
        if (!n->IsOTU) {
            const QPoint label = painter.GetNodeLabelPosition(n, QStringLiteral("99"));
            EXPECT_LT(label.x() - tree.LeftMargin, n->X) << i; // left of its node
        }
    }
}

// The branch-length labels of a 40-taxon tree in the default fonts, rows
// squeezed as a window fit squeezes them: no label is drawn over a taxon
// name or over another label (with overlapping texts hidden, the default).
TEST(TreeWidgetLabels, BranchLengthLabelsCoverNoNameAndNoOtherLabel)
{
    QFile file(QStringLiteral(VEXA_TEST_DATA_DIR "/treewindows/nj40.nwk"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
    TTreeCustomControl tree;
    LoadNewick(tree, QString::fromUtf8(file.readAll()).trimmed(), true);
    tree.ShowStats = false;
    tree.HideOverlappingTaxa = false; // as the explorer opens a tree
    tree.SetPixelsPerOTU(18);
    const QImage plain = Render(tree);
    tree.SetShowBLen(true);
    const QImage labelled = Render(tree);
    // The labels must not change the canvas size, because the two pictures are compared pixel by
    // pixel below.
    ASSERT_EQ(plain.size(), labelled.size());
    // Counts the pixels in a box that the labels changed, leaving out those inside AOutside. The
    // default is an empty rectangle that contains no point, so then the whole box counts. The box
    // is cut to the picture first, since a label may stand partly beyond its edge.
    auto ink = [&](const QRect &ABox, const QRect &AOutside = QRect()) {
        int count = 0;
        const QRect box = ABox.intersected(labelled.rect());
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = box.left(); x <= box.right(); ++x)
                if (!AOutside.contains(x, y) && labelled.pixel(x, y) != plain.pixel(x, y))
                    ++count;
        return count;
    };

    // Names: the inner part of each taxon's line of text.
    const QFontMetrics names(ToQFont(tree.OTU_Font), &labelled);
    for (int i = 1; i <= tree.NoOfOTUs(); ++i) {
        const QPoint at = tree.CanvasPoint(tree.Node[i]);
        // The box begins after twice the line width and a blank, where the name is drawn, and is a
        // little smaller than the text on its sides. A label that only touches the edge of a name
        // does not count.
        const QRect name(
            at.x() + 2 * tree.GetLineWidth(tree.Node[i]) + names.horizontalAdvance(' '),
            at.y() - names.ascent() / 2 + 2, tree.Node[i]->NameWidth - 4, names.ascent() - 4);
        EXPECT_EQ(ink(name), 0) << tree.Node[i]->Name.toStdString();
    }

    // Labels: where each would stand; of two places that meet, one stays empty.
    QImage scratch(10, 10, QImage::Format_RGB32);
    QPainter p(&scratch);
    const TTreeDrawState state = UpdateTreeSize(tree);
    TTreePainter painter(tree, state, p);
    const QFontMetrics digits(ToQFont(tree.BLensFont), &labelled);
    std::vector<QRect> places;
    for (int i = 1; i <= tree.GetNoOfNodes(); ++i) {
        const TNode *n = tree.Node[i];
        if (n == tree.Root || n->Hidden)
            continue;
        // The text is made with the decimals the tree itself uses, since the position and the
        // width of the box depend on its length.
        const QString text = QString::number(n->BranchLength, 'f', tree.BLenDecimals);
        const QPoint at = painter.GetBLenLabelPosition(n, text);
        places.emplace_back(at.x(), at.y(), digits.horizontalAdvance(text), digits.ascent());
    }
    int drawn = 0;
    for (size_t a = 0; a < places.size(); ++a) {
        // A label counts as drawn as soon as one pixel of its box has changed.
        drawn += ink(places[a]) > 0;
        for (size_t b = a + 1; b < places.size(); ++b) {
            if (places[a].intersects(places[b])) {
                // Ink in the part the two boxes share could belong to either label, so each is
                // judged by what lies outside the other. Only if both have ink of their own were
                // both drawn.
                EXPECT_FALSE(ink(places[a], places[b]) > 0 && ink(places[b], places[a]) > 0)
                    << a << " " << b;
            }
        }
    }
    // Most branches keep their label.
    EXPECT_GT(drawn, int(places.size()) / 2);
}

TEST(TreeWidgetDisplayOps, HighlightCompressAndLookUps)
{
    TTreeCustomControl tree;
    LoadNewick(tree, Fixture, true);
    // Names are found whatever their case: "ALPHA" and "beta" must lead to Alpha and Beta. An
    // unknown name gives -1.
    const int alpha = FindOTUIndexByName(tree, QStringLiteral("ALPHA"));
    const int beta = FindOTUIndexByName(tree, QStringLiteral("beta"));
    ASSERT_GT(alpha, 0);
    EXPECT_EQ(FindOTUIndexByName(tree, QStringLiteral("Omega")), -1);
    const int pair = tree.Node[alpha]->Anc->Index;
    // The answer is always a node above both: a taxon with itself gives its parent, and a node
    // with its own descendant gives the node's parent. Nothing is above the root, and 999 is no
    // node, so both give -1.
    struct
    {
        int A, B, Mrca;
    } mrca[] = {{alpha, beta, pair},
                {alpha, alpha, pair},
                {pair, alpha, tree.Node[pair]->Anc->Index},
                {alpha, tree.Root->Index, -1},
                {alpha, 999, -1}};
    for (const auto &c : mrca)
        EXPECT_EQ(GetMRCAIndex(tree, c.A, c.B), c.Mrca) << c.A << " " << c.B;
    EXPECT_EQ(GetMRCAOfNames(tree, QStringLiteral("alpha"), QStringLiteral("Beta")), pair);
    EXPECT_EQ(GetMRCAOfNames(tree, QStringLiteral("alpha"), QStringLiteral("none")), -1);
    UpdateTreeSize(tree);
    // Topmost is judged by the drawn position, so the layout has to be computed first. The order
    // of the list does not matter: Beta is given first and Alpha is found. An empty list gives -1.
    EXPECT_EQ(GetTopmostNode(tree, {beta, alpha}), alpha);
    EXPECT_EQ(GetTopmostNode(tree, {}), -1);
    HighlightOTU(tree, alpha, true, 0xFFFFFF);
    // An index outside the tree is ignored, without an error.
    HighlightOTU(tree, 999, true, 0);
    EXPECT_TRUE(tree.Node[alpha]->Highlighted);
    // Turning the highlight off leaves its colour stored, so it can be turned on again with the
    // same one.
    SetOTUHighlight(tree, alpha, false);
    EXPECT_FALSE(tree.Node[alpha]->Highlighted);
    EXPECT_EQ(tree.Node[alpha]->HighlightColor, 0xFFFFFF);
    CompressCluster(tree, pair);
    EXPECT_TRUE(tree.Node[pair]->Compressed);
    EXPECT_TRUE(tree.Node[alpha]->Hidden && tree.Node[beta]->Hidden);
    // The root is refused, since compressing it would leave no tree to see.
    CompressCluster(tree, tree.Root->Index);
    EXPECT_FALSE(tree.Root->Compressed);
    // Given 0, which is no node's index, the call still opens the compressed pair and shows its
    // taxa again.
    ExpandClusters(tree, 0);
    EXPECT_FALSE(tree.Node[pair]->Compressed || tree.Node[alpha]->Hidden);
    const QStringList lines = GetNodeDebugLines(tree);
    // One line for each node in index order, so node i is at i - 1. A taxon has no descendants,
    // which is written as -1 for d1 and d2.
    ASSERT_EQ(lines.size(), tree.GetNoOfNodes());
    EXPECT_TRUE(lines[alpha - 1].startsWith(
        QStringLiteral("True index: %1  attr: 0  index: -1  anc: %2  d1: -1  d2: -1  Alpha")
            .arg(alpha)
            .arg(pair)))
        << lines[alpha - 1].toStdString();
}

TEST(TreeWidgetDisplayOps, CompressedClusterIsDrawnAsOneTriangle)
{
    TTreeCustomControl tree;
    LoadNewick(tree, Fixture, true);
    const int pair = tree.Node[FindOTUIndexByName(tree, QStringLiteral("Epsilon"))]->Anc->Index;
    const QImage open = Render(tree);
    CompressCluster(tree, pair);
    const QImage compressed = Render(tree);
    EXPECT_NE(open, compressed);
    const TNode *p = tree.Node[pair];
    // The triangle is filled between the node and its two corners.
    const QPoint mid =
        (tree.CanvasPoint(p) + tree.CanvasPoint(p->Des1) + tree.CanvasPoint(p->Des2)) / 3;
    // The mean of the three corners lies inside any triangle, so this pixel is dark only if the
    // triangle is filled and not just outlined.
    EXPECT_LT(qGray(compressed.pixel(mid)), 128);
}

TEST(TreeWidgetDrawing, RedrawReportsItsStages)
{
    TTreeCustomControl tree;
    LoadNewick(tree, Fixture, true);
    tree.isStats = true;
    tree.SetShowBLen(true);
    std::vector<int> stages;
    const TTreeDrawState state = UpdateTreeSize(tree);
    QImage image(state.Canvas, QImage::Format_RGB32);
    QPainter p(&image);
    TTreePainter painter(tree, state, p);
    // Must be set before DrawTree, which calls it while it paints.
    painter.StageProc = [&](int s) { stages.push_back(s); };
    painter.DrawTree(image.rect());
    // The stages come in rising order, and 0, whose text is "Idle", ends them so that a progress
    // display goes back to rest. Stage 8 draws the bootstrap values, which is why isStats is
    // turned on above.
    EXPECT_EQ(stages, (std::vector<int>{4, 8, 10, 12, 0}));
}

TEST(TreeWidgetHitTest, ToleranceAroundAnInternalNode)
{
    TTreeCustomControl tree;
    LoadNewick(tree, Fixture, true);
    const TTreeDrawState state = UpdateTreeSize(tree);
    const int i = tree.Root->Des1->Index;
    const QPoint n = DrawnNodePoint(tree, i);
    // Pen width 1: within 6 pixels is a hit, 7 and more is not.
    EXPECT_EQ(NodeAtPoint(tree, state, n + QPoint(6, 0)), i);
    // A point 4 off on both axes is about 5.7 pixels away, still inside the tolerance.
    EXPECT_EQ(NodeAtPoint(tree, state, n + QPoint(4, 4)), i);
    EXPECT_NE(NodeAtPoint(tree, state, n + QPoint(0, 7)), i);
}

TEST(TreeWidgetDrawing, HighlightWithWhiteUsesTheHighlightColour)
{
    TTreeCustomControl tree;
    LoadNewick(tree, Fixture, true);
    const int alpha = FindOTUIndexByName(tree, QStringLiteral("Alpha"));
    // White on the white canvas could not be seen, so this colour has to be replaced by a visible
    // one when the name is drawn.
    HighlightOTU(tree, alpha, true, 0xFFFFFF);
    const QImage image = Render(tree);
    const QPoint name = tree.GetOTUNamePosition(alpha);
    int blue = 0;
    for (int y = name.y(); y < name.y() + 15; ++y)
        for (int x = name.x(); x < name.x() + 40; ++x) {
            // The replacement is a strong blue, which neither the black text nor the background
            // comes near. A small number of such pixels within the first 40 x 15 of the name is
            // enough.
            const QRgb c = image.pixel(x, y);
            blue += qBlue(c) > 200 && qRed(c) < 100 && qGreen(c) < 100;
        }
    EXPECT_GT(blue, 10);
}

namespace {

// A small picture drawn here: a blue frame with a diagonal.
QImage SmallPicture()
{
    // The size of 16 x 10 enters the expected positions of CaptionAndPictureAboveOrBelow, so the
    // two have to be changed together.
    QImage image(16, 10, QImage::Format_RGB32);
    image.fill(Qt::yellow);
    QPainter p(&image);
    p.setPen(Qt::blue);
    // With a pen one pixel wide drawRect covers one pixel more than the size given, so 15 x 9 puts
    // the frame exactly on the border of the picture.
    p.drawRect(0, 0, 15, 9);
    p.drawLine(0, 0, 15, 9);
    return image;
}

// Ownership goes to the tree's list. The returned pointer is only for filling in the attribute and
// is valid as long as the list keeps it. SetAttrIndex has to follow once all attributes have been
// added.
TNodeAttrib *AddAttrib(TTreeCustomControl &T, const TNode *ANode)
{
    auto attrib = std::make_unique<TNodeAttrib>();
    attrib->NodeIndex = ANode->Index;
    TNodeAttrib *own = attrib.get();
    T.AttribList.Add(std::move(attrib));
    return own;
}

// The name must be one in the tree, because the index found is used at once without a check.
const TNode *Parent(const TTreeCustomControl &T, const char *AName)
{
    return T.Node[T.FindOTUByName(QLatin1String(AName))]->Anc;
}

// The fixture with a captioned picture on two clades at one picture position.
void LoadCaptioned(TTreeCustomControl &T, TGraphicAlign APosition)
{
    LoadNewick(T, Fixture, true);
    T.isRooted = true;
    for (const char *tip : {"Alpha", "Epsilon"}) {
        TNodeAttrib *A = AddAttrib(T, tip[0] == 'A' ? Parent(T, tip)->Anc : Parent(T, tip)->Anc);
        // The clades are Alpha, Beta and Gamma with the short caption, and Epsilon, Zeta and Eta
        // with the long one, so picture and caption are lined up for two different widths.
        A->Caption = tip[0] == 'A' ? QStringLiteral("Ab") : QStringLiteral("Long caption here");
        A->ShowBracket = true;
        A->BracketStyle = brsSquare;
        A->Image = SmallPicture();
        A->ImagePosition = APosition;
    }
    // Links the nodes to their attributes, so it comes after the last one has been added.
    T.SetAttrIndex();
}

// Half branches of width 3 in red: on a first child, and on the root's second child.
void LoadHalfBranches(TTreeCustomControl &T)
{
    LoadNewick(T, Fixture, true);
    T.isRooted = true;
    // The parent of Alpha is an upper child and that of Eta a lower one, so the corner with the
    // ancestor's connector is tested from both directions.
    for (const TNode *p : {Parent(T, "Alpha"), Parent(T, "Eta")}) {
        TNodeAttrib *A = AddAttrib(T, p);
        A->BranchOption = boHalfBranch;
        A->SetLineWidth(3);
        A->SetLineColor(0x0000FF);
    }
    T.SetAttrIndex();
}

// The focus is set through the fields and not by a click, as this is the branch of the root, which
// the hit tests leave out.
void LoadCircleRootFocus(TTreeCustomControl &T)
{
    LoadNewick(T, Fixture, true);
    T.SetTreeStyle(tsCircle);
    T.BranchFocused = true;
    T.FocusedIndex = T.Root->Index;
}

// The picture of the tree is made first and the focus marks are drawn on top in a second step, as
// they are no part of an exported picture.
QImage RenderWithFocus(TTreeCustomControl &T)
{
    const TTreeDrawState state = UpdateTreeSize(T);
    QImage image = TTreeImageOutput(T, state).TreeImage().convertToFormat(QImage::Format_RGB32);
    QPainter p(&image);
    TTreePainter(T, state, p).DrawFocus();
    return image;
}

struct TDecoratedCase
{
    const char *Name;
    std::function<void(TTreeCustomControl &)> Load;
};

// As with StyleCases, each name is that of a golden image. The first two wrap LoadCaptioned in a
// lambda because it takes the position as a second argument.
const TDecoratedCase DecoratedCases[] = {
    {"caption-picture-top", [](TTreeCustomControl &T) { LoadCaptioned(T, gaTop); }},
    {"caption-picture-bottom", [](TTreeCustomControl &T) { LoadCaptioned(T, gaBottom); }},
    {"half-branches", LoadHalfBranches},
    {"circle-root-focus", LoadCircleRootFocus},
};

} // namespace

TEST(TreeWidgetDrawing, DecoratedTreesMatchTheirGoldenImages)
{
    for (const TDecoratedCase &c : DecoratedCases) {
        SCOPED_TRACE(c.Name);
        TTreeCustomControl tree;
        c.Load(tree);
        const QImage image = RenderWithFocus(tree);
        ASSERT_FALSE(image.isNull());
        CheckGolden(image, c.Name);
    }
}

TEST(TreeWidgetHitTest, DecoratedTreesFindEveryNodeAndBranch)
{
    for (const TDecoratedCase &c : DecoratedCases) {
        SCOPED_TRACE(c.Name);
        TTreeCustomControl tree;
        c.Load(tree);
        const TTreeDrawState state = UpdateTreeSize(tree);
        for (int i = tree.NoOfOTUs() + 1; i <= tree.GetNoOfNodes(); ++i) {
            bool changed = false;
            ASSERT_TRUE(FocusOnNodeAt(tree, state, DrawnNodePoint(tree, i), changed))
                << "node " << i;
            EXPECT_EQ(tree.FocusedIndex, i);
        }
        for (int i = 1; i <= tree.GetNoOfNodes(); ++i) {
            if (tree.Node[i] != tree.Root) {
                EXPECT_EQ(BranchAtPoint(tree, state, DrawnBranchPoint(tree, state, i)), i)
                    << "branch " << i;
            }
        }
    }
}

// Captions and pictures above or below each other, in a bracket too short
// and one tall enough for both (caption font 13 pixels, picture 16 x 10).
TEST(TreeWidgetDrawing, CaptionAndPictureAboveOrBelow)
{
    TNodeAttrib A;
    A.Caption = QStringLiteral("c");
    A.Image = SmallPicture();
    A.ShowBracket = false;
    A.CaptionFont.Height = -13;
    // A caption 8 wide is centred on the picture's 16 pixels, which begin at 200 + 13: 213 + 8 - 4
    // = 217. A caption 40 wide begins at 213 itself, and the picture is centred on it at 213 + 20
    // - 8 = 225. In the tall bracket the pair is placed around the middle, 160; in the short one
    // it starts at the top, 100.
    struct Case
    {
        TGraphicAlign Position;
        int Bottom, CaptionWidth;
        QPoint Caption, Picture;
    };
    // Top 100, left 200; short bracket 20 (< 4h + ph = 62), tall 120 (middle 160).
    const Case cases[] = {
        {gaTop, 120, 8, {200 + 8 + 13 - 4, 100 + 10 + 52}, {226, 100}},
        {gaTop, 220, 8, {217, 160 + 5 + 52}, {226, 160 - 26 - 5}},
        {gaBottom, 120, 8, {217, 100 + 52}, {226, 152}},
        {gaBottom, 220, 40, {213, 160 - 5}, {226 + 12 - 13, 160 + 26 - 5}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.Position << " " << c.Bottom);
        A.ImagePosition = c.Position;
        TSubtreeLabelBox box;
        box.Top = 100;
        box.Bottom = c.Bottom;
        box.BracketX = 200;
        box.CaptionWidth = c.CaptionWidth;
        EXPECT_EQ(SubtreeCaptionPoint(A, box), c.Caption);
        EXPECT_EQ(SubtreeImagePoint(A, box), c.Picture);
    }
}

// A half branch leaves its vertical part to the ancestor's connector, in the
// ancestor's colour; only the horizontal part takes the attribute's.
TEST(TreeWidgetDrawing, HalfBranchLeavesItsVerticalPartToTheAncestor)
{
    TTreeCustomControl tree;
    LoadHalfBranches(tree);
    const QImage image = Render(tree);
    for (const char *tip : {"Alpha", "Eta"}) {
        SCOPED_TRACE(tip);
        const TNode *p = Parent(tree, tip);
        const QPoint n = tree.CanvasPoint(p), a = tree.CanvasPoint(p->Anc);
        // The column of the ancestor, half way to the node, belongs to the connector and stays
        // black.
        EXPECT_EQ(image.pixel(a.x(), (a.y() + n.y()) / 2), qRgb(0, 0, 0));
        // The pixel next to the corner, on the ancestor's side. The red line is 3 wide and would
        // reach it if it began in the connector's column.
        EXPECT_EQ(image.pixel(a.x(), n.y() + (n.y() < a.y() ? 1 : -1)), qRgb(0, 0, 0))
            << "the corner";
        // The attribute's colour 0x0000FF is red, as its low byte is the red channel.
        EXPECT_EQ(image.pixel((a.x() + n.x()) / 2, n.y()), qRgb(255, 0, 0));
    }
}

// A focus on the root's branch: around the stub, the connector, or the
// circle's arcs, f = 5 pixels away.
TEST(TreeWidgetDrawing, RootBranchFocusMarks)
{
    const QRgb lime = qRgb(0, 255, 0);
    {
        TTreeCustomControl tree;
        LoadCircleRootFocus(tree);
        const QImage image = RenderWithFocus(tree);
        const TTreeDrawState state = DrawStateOf(tree);
        const QPoint c = CircleCentre(tree, state);
        const TNode *r = tree.Root;
        // The mark consists of two arcs, one outside and one inside the root's own, so a point is
        // checked on each at the root's angle.
        for (double radius : {r->Radius + 5, r->Radius - 5}) {
            // The sine is subtracted because rows are counted downwards while the angle turns
            // upwards.
            const QPoint at(c.x() + int(std::lround(radius * std::cos(r->Angle))),
                            c.y() - int(std::lround(radius * std::sin(r->Angle))));
            EXPECT_EQ(image.pixel(at), lime) << radius;
        }
    }
    for (bool stub : {true, false}) {
        SCOPED_TRACE(stub);
        TTreeCustomControl tree;
        LoadNewick(tree, Fixture, true);
        tree.isRooted = true;
        tree.ShowRoot = stub;
        tree.BranchFocused = true;
        tree.FocusedIndex = tree.Root->Index;
        const QImage image = RenderWithFocus(tree);
        const QPoint n = tree.CanvasPoint(tree.Root);
        // With a stub the mark stands around its outer end, 30 pixels left of the margin. Without
        // one there is only the connector, and the mark runs 5 pixels beside it.
        const QPoint mark = stub ? QPoint(tree.LeftMargin - 30, n.y()) : QPoint(n.x() - 5, n.y());
        EXPECT_EQ(image.pixel(mark), lime);
    }
}

// A focused curved branch is framed by the curve shifted f up and f down with
// a coarser step.
TEST(TreeWidgetDrawing, CurvedBranchFocusFollowsTheCurve)
{
    const QRgb lime = qRgb(0, 255, 0);
    TTreeCustomControl tree;
    LoadStyled(tree, StyleCases[1]);
    // The distance grows with the pen: half its width, rounded down, plus 5, so a branch 1 wide is
    // framed 5 pixels away.
    const int f = tree.BranchPen.Width / 2 + 5;
    int framed = 0;
    for (int i = 1; i <= tree.Node.NoOfNodes(); ++i) {
        const TNode *p = tree.Node[i];
        if (!p->Anc || p->Hidden)
            continue;
        SCOPED_TRACE(i);
        tree.BranchFocused = true;
        tree.FocusedIndex = i;
        const QImage image = RenderWithFocus(tree);
        const QPoint a = tree.CanvasPoint(p->Anc), n = tree.CanvasPoint(p);
        const int dx = n.x() - a.x();
        // On a branch shorter or flatter than the distance itself the marks would run into each
        // other, so such branches are not measured.
        if (dx < f || std::abs(n.y() - a.y()) < f)
            continue;
        // Three steps for every 25 pixels of width, at least 3 and at most 15: a branch 100 wide
        // gets 12, and from 125 on it stays at 15. The painter has to use the same number, or its
        // corner points would lie elsewhere.
        const int steps = std::clamp(int(std::lround(dx / 25.0 * 3)), 3, 15);
        for (int shift : {-f, f}) {
            const std::vector<QPoint> edge = CurvedBranchPoints(tree, p, steps, shift);
            // Each step adds three points and the start is one more, so 12 steps give 37 points.
            ASSERT_EQ(edge.size(), size_t(3 * steps + 1));
            for (const QPoint &q : edge)
                EXPECT_EQ(image.pixel(q), lime) << q.x() << "," << q.y();
        }
        ++framed;
    }
    // Makes sure that the skipping above has left at least four branches measured.
    EXPECT_GT(framed, 3);
}
