// Paints of part of a large canvas: what the paint index leaves out draws
// nothing there, so a part painted through it equals the same part of a
// paint of the whole canvas in every style, and a window scrolled by some
// pixels (the moved picture plus the uncovered band) equals a fresh paint.
#include "TreeControlTestSupport.h"
#include "treecontrol/ui/TreeControlView.h"
#include "treecontrol/ui/TreeDisplayOps.h"
#include "treecontrol/ui/TreeImageOutput.h"
#include "treecontrol/ui/TreePaintIndex.h"
#include "treecontrol/ui/TreePainter.h"

#include <QApplication>
#include <QPainter>
#include <functional>

using namespace tctest;

namespace {

// A tree of ATaxa taxa with uneven clades and branch lengths, the same on
// every run: each clade splits its taxon range at a point taken from its
// place, its names of differing lengths.
QString UnevenTree(int ATaxa)
{
    std::function<QString(int, int)> clade = [&](int AFirst, int ACount) -> QString {
        const QString length =
            QStringLiteral(":%1").arg(0.01 + ((AFirst * 7 + ACount * 13) % 23) / 100.0, 0, 'f', 2);
        if (ACount == 1)
            return QStringLiteral("T%1%2").arg(AFirst).arg(QString(AFirst % 5, QLatin1Char('x'))) +
                   length;
        const int left = 1 + (AFirst * 31 + ACount * 17) % (ACount - 1);
        return QLatin1Char('(') + clade(AFirst, left) + QLatin1Char(',') +
               clade(AFirst + left, ACount - left) + QLatin1Char(')') + length;
    };
    return clade(0, ATaxa) + QLatin1Char(';');
}

QImage WholePicture(TTreeCustomControl &T, const TTreeDrawState &AState)
{
    return TTreeImageOutput(T, AState).TreeImage().convertToFormat(QImage::Format_RGB32);
}

// The part ARect of the canvas painted as the window paints it, through a
// paint index, or without one and without culling (as for a picture file).
QImage Part(TTreeCustomControl &T, const TTreeDrawState &AState, TTreePaintIndex *AIndex,
            const QRect &ARect)
{
    QImage image(ARect.size(), QImage::Format_RGB32);
    image.setDotsPerMeterX(3780);
    image.setDotsPerMeterY(3780);
    image.fill(Qt::gray);
    QPainter p(&image);
    p.translate(-ARect.topLeft());
    p.setClipRect(ARect);
    TTreePainter painter(T, AState, p);
    T.ExportMode = !AIndex;
    if (AIndex)
        painter.UseIndex(*AIndex, ARect);
    painter.DrawTree(ARect);
    T.ExportMode = false;
    return image;
}

// Marks on every tenth taxon, a compressed clade and a captioned clade with
// a bracket and a picture.
void Decorate(TTreeCustomControl &T)
{
    for (int i = 1; i <= T.NoOfOTUs(); i += 10)
        T.Node[i]->Marker = {msFilledSquare, 0x00A000};
    const TNode *pair = T.Node[T.NoOfOTUs() / 2]->Anc;
    CompressCluster(T, pair->Index);
    auto attrib = std::make_unique<TNodeAttrib>();
    attrib->NodeIndex = T.Node[T.NoOfOTUs() / 4]->Anc->Anc->Index;
    attrib->Caption = QStringLiteral("Clade caption");
    attrib->ShowBracket = true;
    attrib->BracketStyle = brsSquare;
    QImage picture(24, 40, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    attrib->Image = picture;
    T.AttribList.Add(std::move(attrib));
    T.SetAttrIndex();
}

struct TCullCase
{
    const char *Name;
    TTreeStyle Style;
    TBranchStyle Branch;
    bool TopologyOnly;
    std::function<void(TTreeCustomControl &)> Setup;
};

const TCullCase CullCases[] = {
    {"rectangular", tsTraditional, bsRectangular, false, nullptr},
    {"rectangular dense names", tsTraditional, bsRectangular, false,
     [](TTreeCustomControl &T) { T.SetPixelsPerOTU(5); }},
    {"curved", tsTraditional, bsCurved, false, nullptr},
    {"straight", tsTraditional, bsStraight, false, nullptr},
    {"cladogram", tsTraditional, bsRectangular, true, nullptr},
    {"curved cladogram", tsTraditional, bsCurved, true, nullptr},
    {"straight cladogram", tsTraditional, bsStraight, true, nullptr},
    {"statistics, lengths and marks", tsTraditional, bsRectangular, false,
     [](TTreeCustomControl &T) {
         T.isStats = T.ShowStats = true;
         T.SetShowBLen(true);
         Decorate(T);
     }},
    {"node numbers and character states", tsTraditional, bsRectangular, false,
     [](TTreeCustomControl &T) {
         T.ShowNodeIds = true;
         T.SetShowCharState(true);
         for (int i = 1; i <= T.GetNoOfNodes(); i += 3)
             T.Node[i]->CharState = QStringLiteral("A");
         Decorate(T);
     }},
    {"radiation", tsRadiation, bsRectangular, false, nullptr},
    {"radiation, level names and statistics", tsRadiation, bsRectangular, false,
     [](TTreeCustomControl &T) {
         T.HorzTaxonName = true;
         T.isStats = T.ShowStats = true;
     }},
    {"circle", tsCircle, bsRectangular, false, nullptr},
    {"circle, level names and marks", tsCircle, bsRectangular, false,
     [](TTreeCustomControl &T) {
         T.HorzTaxonName = true;
         Decorate(T);
     }},
};

} // namespace

TEST(TreePaintCulling, APartPaintedThroughTheIndexEqualsOnePaintedWithoutCulling)
{
    for (const TCullCase &c : CullCases) {
        SCOPED_TRACE(c.Name);
        TTreeCustomControl tree;
        LoadNewick(tree, UnevenTree(300), true);
        tree.isRooted = true;
        tree.SetPixelsPerOTU(20);
        tree.SetTreeStyle(c.Style);
        tree.SetBranchStyle(c.Branch);
        tree.SetShowTopologyOnly(c.TopologyOnly);
        if (c.Setup)
            c.Setup(tree);
        const TTreeDrawState state = UpdateTreeSize(tree);
        TTreePaintIndex index(tree, state);
        ASSERT_TRUE(index.Fits(tree, state));
        const QSize window(std::min(400, state.Canvas.width()),
                           std::min(300, state.Canvas.height()));
        const QSize room = state.Canvas - window;
        // Windows at the top left, in the middle and at the bottom right, and
        // a band one pixel high as a scroll step uncovers.
        const QRect parts[] = {QRect(QPoint(0, 0), window),
                               QRect(QPoint(room.width() / 2, room.height() / 3), window),
                               QRect(QPoint(room.width(), room.height()), window),
                               QRect(room.width() / 3, room.height() / 2, window.width(), 1)};
        for (const QRect &part : parts) {
            SCOPED_TRACE(QStringLiteral("%1,%2 %3x%4")
                             .arg(part.x())
                             .arg(part.y())
                             .arg(part.width())
                             .arg(part.height())
                             .toStdString());
            EXPECT_EQ(Part(tree, state, &index, part), Part(tree, state, nullptr, part));
        }
        // On a tall canvas the index walks what the part needs, not the whole tree.
        if (c.Style == tsTraditional && state.Canvas.height() > 10 * window.height())
            EXPECT_LT(index.NodesIn(tree, parts[1]).size(), size_t(tree.GetNoOfNodes() / 2));
    }
}

TEST(TreePaintCulling, AnIndexIsOutOfDateOnceTheLayoutChanges)
{
    TTreeCustomControl tree;
    LoadNewick(tree, UnevenTree(120), true);
    TTreeDrawState state = UpdateTreeSize(tree);
    const TTreePaintIndex index(tree, state);
    EXPECT_TRUE(index.Fits(tree, state));
    tree.SetPixelsPerOTU(30);
    state = UpdateTreeSize(tree);
    EXPECT_FALSE(index.Fits(tree, state));
    EXPECT_TRUE(TTreePaintIndex(tree, state).Fits(tree, state));
}

namespace {

// A window onto a wide cladogram whose canvas is too large to be kept as one
// picture, with taxon names closer than their height, so that some are hidden.
struct TLargeCanvasWindow
{
    TTreeCustomControl Tree;
    TTreeControlView View{Tree};
    TLargeCanvasWindow()
    {
        LoadNewick(Tree, UnevenTree(800), true);
        Tree.isRooted = true;
        Tree.SetShowTopologyOnly(true);
        Tree.SetPixelsPerOTU(6);
        Tree.SetTreeWidth(2000);
        Tree.HideOverlappingTaxa = true;
        View.resize(520, 400);
        View.show();
        View.RefreshTree();
        QApplication::processEvents();
    }
    QImage Shown()
    {
        return View.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
    QPoint Scroll() const { return QPoint(View.CanvasLeft(), View.CanvasTop()); }
};

} // namespace

TEST(TreePaintCulling, TheWindowShowsWhatTheWholePictureHasThere)
{
    TLargeCanvasWindow w;
    ASSERT_GT(qint64(w.View.CanvasWidth()) * w.View.CanvasHeight(), 8 * 1024 * 1024)
        << "the canvas would be kept whole";
    const QImage whole = WholePicture(w.Tree, w.View.DrawState());
    const QSize window = w.View.viewport()->size();
    // The names stand at the right; the scroll positions are clamped.
    const int right = w.View.CanvasWidth();
    for (const QPoint at : {QPoint(0, 0), QPoint(right, 1237), QPoint(right / 2, 2501),
                            QPoint(right, w.View.CanvasHeight())}) {
        w.View.ScrollTo(at.x(), at.y());
        QApplication::processEvents();
        SCOPED_TRACE(QStringLiteral("%1,%2").arg(w.Scroll().x()).arg(w.Scroll().y()).toStdString());
        EXPECT_EQ(w.Shown(), whole.copy(QRect(w.Scroll(), window)));
    }
}

TEST(TreePaintCulling, AScrolledWindowEqualsAFreshPaintThere)
{
    TLargeCanvasWindow w;
    const QSize window = w.View.viewport()->size();
    w.View.ScrollTo(w.View.CanvasWidth(), 1500);
    QApplication::processEvents();
    for (const int step : {1, 9, 37, 250, -3, -120}) {
        SCOPED_TRACE(step);
        const QImage before = w.Shown();
        int dx = 0, dy = step;
        w.View.ScrollCanvasBy(dx, dy);
        ASSERT_EQ(dy, step);
        // What a scroll shows: the old picture moved, the uncovered band painted.
        QImage scrolled(window, QImage::Format_RGB32);
        const QRect band = step > 0 ? QRect(0, window.height() - step, window.width(), step)
                                    : QRect(0, 0, window.width(), -step);
        {
            QPainter p(&scrolled);
            p.drawImage(0, -step, before);
            w.View.viewport()->render(&p, band.topLeft(), QRegion(band));
        }
        QApplication::processEvents();
        EXPECT_EQ(scrolled, w.Shown());
    }
}
