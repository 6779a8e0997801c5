// Large trees in the tree explorer: from 500 taxa on the redraws report their
// progress, and nothing of that may paint while the tree itself is painted.
#include "RecordingMessageSink.h"
#include "TreeViewTestSupport.h"

#include "treecontrol/ui/TreeControlView.h"
#include "treewindows/ui/TreeViewForm.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QPointer>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <random>
#include <vector>

using namespace twtest;

namespace {

// A random binary tree of ATaxa taxa t0..t(n-1), the same on every run.
QString RandomTree(int ATaxa)
{
    std::mt19937 random(86);
    std::vector<QString> clades;
    for (int i = 0; i < ATaxa; ++i)
        clades.push_back(QStringLiteral("t%1:%2").arg(i).arg(0.01 + 0.001 * (random() % 90)));
    while (clades.size() > 1) {
        const size_t i = random() % clades.size();
        QString a = std::move(clades[i]);
        clades.erase(clades.begin() + long(i));
        const size_t j = random() % clades.size();
        QString b = std::move(clades[j]);
        clades[j] = QStringLiteral("(%1,%2):%3").arg(a, b).arg(0.005 + 0.001 * (random() % 50));
    }
    return clades[0].left(clades[0].lastIndexOf(QLatin1Char(':'))) + QLatin1Char(';');
}

// Counts paints of the window's other widgets that start while the tree view
// is painting: each is a second paint of the window nested in the first.
class TNestedPaintWatch : public QObject
{
public:
    explicit TNestedPaintWatch(TTreeViewForm &AForm) : FForm(AForm)
    {
        qApp->installEventFilter(this);
    }
    ~TNestedPaintWatch() override { qApp->removeEventFilter(this); }
    int Nested = 0;

protected:
    bool eventFilter(QObject *AWatched, QEvent *AEvent) override
    {
        if (AEvent->type() != QEvent::Paint)
            return false;
        auto *w = qobject_cast<QWidget *>(AWatched);
        TTreeControlView *view = FForm.CurrentView();
        if (w && view && w->window() == &FForm && w != view->viewport() &&
            view->viewport()->testAttribute(Qt::WA_WState_InPaintEvent))
            ++Nested;
        return false;
    }

private:
    TTreeViewForm &FForm;
};

std::unique_ptr<TTreeViewForm> ShowLargeTree(int ATaxa)
{
    auto form = std::make_unique<TTreeViewForm>();
    form->setAttribute(Qt::WA_DeleteOnClose, false);
    form->AskToSaveOnClose = false;
    form->resize(1200, 800);
    if (!form->DisplayTreeList(ListOf(RandomTree(ATaxa)), QStringLiteral("large.nwk")))
        return nullptr;
    form->show();
    if (!QTest::qWaitForWindowExposed(form.get()))
        return nullptr;
    QApplication::processEvents();
    return form;
}

void PaintNow(TTreeViewForm &AForm)
{
    AForm.CurrentView()->viewport()->repaint();
    QApplication::processEvents();
}

} // namespace

// From 500 taxa on, the progress bar and the stage text follow the redraw;
// before, the bar repainted itself in the middle of the tree's paint and the
// window then crashed.
TEST(TreeViewLargeTree, RedrawProgressNeverPaintsInsideTheTreesPaint)
{
    for (int taxa : {499, 500, 1000}) {
        SCOPED_TRACE(taxa);
        auto form = ShowLargeTree(taxa);
        ASSERT_TRUE(form);
        TNestedPaintWatch watch(*form);
        for (const char *style : {"ActionRectangular", "ActionCircular", "ActionRadial"}) {
            if (QAction *a = form->Action(QLatin1String(style)))
                a->trigger();
            QApplication::processEvents();
            PaintNow(*form);
        }
        EXPECT_EQ(watch.Nested, 0);
        form->close();
    }
}

// What a user does with a large tree: every layout, scrolling, zooming, find,
// a picture and a Newick text of it, then closing.
TEST(TreeViewLargeTree, FiveThousandTaxaLayoutsScrollFindExportAndClose)
{
    auto form = ShowLargeTree(5000);
    ASSERT_TRUE(form);
    TTreeControlView *view = form->CurrentView();
    ASSERT_TRUE(view);
    TNestedPaintWatch watch(*form);
    QTemporaryDir dir;
    for (const char *style :
         {"ActionRectangular", "ActionCircular", "ActionRadial", "ActionRectangular"}) {
        SCOPED_TRACE(style);
        if (QAction *a = form->Action(QLatin1String(style)))
            a->trigger();
        QApplication::processEvents();
        view = form->CurrentView();
        for (int step = 0; step < 3; ++step) {
            view->verticalScrollBar()->setValue(view->verticalScrollBar()->value() +
                                                view->viewport()->height());
            view->horizontalScrollBar()->setValue(view->horizontalScrollBar()->maximum() / 2);
            PaintNow(*form);
        }
        // A bitmap of the rectangular tree would pass 32,767 pixels; PDF draws it without one.
        EXPECT_TRUE(view->SaveAsPDF(dir.filePath(QStringLiteral("large.pdf"))));
    }
    TTreeBox &tree = *form->Model().Tree();
    tree.FindOTUs(QStringLiteral("t4999"), false, true, true);
    EXPECT_TRUE(tree.NodeFocused);
    PaintNow(*form);
    EXPECT_TRUE(tree.GetNewickTree().contains(QLatin1String("t4999")));
    EXPECT_EQ(watch.Nested, 0);
    QPointer<TTreeViewForm> guard(form.get());
    form->close();
    QApplication::processEvents();
    EXPECT_TRUE(guard);
}

// Hide Overlapping Taxa shows at once, on a canvas kept whole as one picture
// (which went on showing the names as they were) and on one drawn in parts.
TEST(TreeViewLargeTree, HidingOverlappingTaxaRedrawsAtOnce)
{
    for (int taxa : {300, 5000}) {
        SCOPED_TRACE(taxa);
        auto form = ShowLargeTree(taxa);
        ASSERT_TRUE(form);
        TTreeControlView *view = form->CurrentView();
        TTreeBox &tree = *form->Model().Tree();
        tree.SetPixelsPerOTU(4);
        view->RefreshTree();
        QApplication::processEvents();
        QAction *hide = form->Action(QStringLiteral("ActionHideOverlappingTaxa"));
        ASSERT_TRUE(hide);
        for (int round = 0; round < 2; ++round) {
            const bool hidden = tree.HideOverlappingTaxa;
            const QImage before = view->viewport()->grab().toImage();
            hide->trigger();
            QApplication::processEvents();
            ASSERT_NE(tree.HideOverlappingTaxa, hidden);
            EXPECT_NE(view->viewport()->grab().toImage(), before) << "names hidden: " << !hidden;
        }
        form->close();
    }
}

// Auto size fits traditional trees only: it is greyed out in the radial and
// circle styles, which keep their size, and the window's own call for such a
// tree says why instead of scaling it.
TEST(TreeViewLargeTree, AutoSizeLeavesRadialTreesAsTheyAre)
{
    RecordingMessageSink sink;
    auto form = ShowLargeTree(1000);
    ASSERT_TRUE(form);
    QAction *fit = form->Action(QStringLiteral("ActionAutoSize"));
    ASSERT_TRUE(fit);
    form->TreeActionListUpdate(true);
    EXPECT_TRUE(fit->isEnabled());
    const struct
    {
        const char *Style;
        const char *Message;
    } cases[] = {{"ActionRadial", "Auto fit is not available for Radiation trees."},
                 {"ActionCircular", "Auto fit is not available for Circle trees."}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Style);
        form->Action(QLatin1String(c.Style))->trigger();
        QApplication::processEvents();
        form->TreeActionListUpdate(true);
        EXPECT_FALSE(fit->isEnabled());
        TTreeBox &T = *form->Model().Tree();
        const int width = T.TreeWidth(), radius = T.Radius;
        sink.shown.clear();
        form->AutoSizeTree(T, true);
        EXPECT_TRUE(sink.shown.isEmpty());
        form->AutoSizeTree(T, false);
        EXPECT_EQ(sink.shown, QStringList{QLatin1String(c.Message)});
        EXPECT_EQ(T.TreeWidth(), width);
        EXPECT_EQ(T.Radius, radius);
    }
    form->close();
}
