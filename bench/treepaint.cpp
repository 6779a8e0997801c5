// Painting a 10,000-taxon tree in the tree widget: a full repaint of a
// 1200 x 900 window and one scroll step (the window moved by one line, 9
// pixels, and the uncovered band painted), in every tree style, through the
// paint index as the window paints. The scroll step must stay under 16 ms on
// one core.
#include "datamodel/TreeData.h"
#include "datamodel/TreeList.h"
#include "treecontrol/TreeCustomControl.h"
#include "treecontrol/ui/TreePaintIndex.h"
#include "treecontrol/ui/TreePainter.h"

#include "OffscreenBenchmarkMain.h"
#include "RandomNewick.h"

#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>
#include <cstring>
#include <map>
#include <random>

namespace {

constexpr int WindowWidth = 1200;
constexpr int WindowHeight = 900;
constexpr int LineStep = 9;

struct TPaintFixture
{
    TTreeCustomControl Tree;
    TTreeDrawState State;
    std::unique_ptr<TTreePaintIndex> Index;
    QImage Window{WindowWidth, WindowHeight, QImage::Format_RGB32};
};

TPaintFixture &Fixture(TTreeStyle AStyle)
{
    static std::map<int, std::unique_ptr<TPaintFixture>> made;
    auto &entry = made[int(AStyle)];
    if (!entry) {
        entry = std::make_unique<TPaintFixture>();
        TTreeList list;
        QString newick = RandomNewick(10000);
        if (!list.ImportFromNewick(newick + QLatin1Char(';'), nullptr, false))
            throw std::runtime_error(list.NewickImportError().toStdString());
        TTreeData &data = *list.Items(0);
        entry->Tree.NoAutoRoot = true;
        entry->Tree.InitTree(data.NoOfOTUs());
        entry->Tree.FillNodesFromTreeData(data, list.OTUNames);
        entry->Tree.BuildTree();
        entry->Tree.SetTreeStyle(AStyle);
        entry->State = UpdateTreeSize(entry->Tree);
        entry->Index = std::make_unique<TTreePaintIndex>(entry->Tree, entry->State);
    }
    return *entry;
}

// Paints the window part AClip (window points) with the window's top left at AScroll.
void PaintWindow(TPaintFixture &F, QPoint AScroll, const QRect &AClip)
{
    QPainter painter(&F.Window);
    painter.setClipRect(AClip);
    painter.translate(-AScroll);
    F.Tree.SetVisibleRect(AClip, AScroll, F.State.Canvas.width(), F.State.Canvas.height());
    TTreePainter tree(F.Tree, F.State, painter);
    tree.UseIndex(*F.Index, AClip.translated(AScroll));
    tree.DrawTree(AClip.translated(AScroll));
}

QPoint MiddleOfCanvas(const TPaintFixture &F)
{
    return QPoint(std::max(0, F.State.Canvas.width() / 2 - WindowWidth / 2),
                  std::max(0, F.State.Canvas.height() / 2 - WindowHeight / 2));
}

void BM_FullRepaint(benchmark::State &AState)
{
    TPaintFixture &F = Fixture(TTreeStyle(AState.range(0)));
    const QPoint scroll = MiddleOfCanvas(F);
    for (auto _ : AState)
        PaintWindow(F, scroll, QRect(0, 0, WindowWidth, WindowHeight));
    AState.counters["canvas_height"] = F.State.Canvas.height();
}

void BM_ScrollStep(benchmark::State &AState)
{
    TPaintFixture &F = Fixture(TTreeStyle(AState.range(0)));
    QPoint scroll = MiddleOfCanvas(F);
    int direction = 1;
    for (auto _ : AState) {
        // The window contents move by one line; only the uncovered band is painted.
        const qsizetype line = F.Window.bytesPerLine();
        uchar *bits = F.Window.bits();
        if (direction > 0)
            std::memmove(bits, bits + LineStep * line, size_t((WindowHeight - LineStep) * line));
        else
            std::memmove(bits + LineStep * line, bits, size_t((WindowHeight - LineStep) * line));
        scroll.ry() += direction * LineStep;
        const QRect band = direction > 0 ? QRect(0, WindowHeight - LineStep, WindowWidth, LineStep)
                                         : QRect(0, 0, WindowWidth, LineStep);
        PaintWindow(F, scroll, band);
        if (scroll.y() <= 0 || scroll.y() + WindowHeight + LineStep >= F.State.Canvas.height())
            direction = -direction;
    }
}

} // namespace

BENCHMARK(BM_FullRepaint)
    ->Arg(tsTraditional)
    ->Arg(tsRadiation)
    ->Arg(tsCircle)
    ->Unit(benchmark::kMillisecond);
// Radial trees of this size fit in the window: they are not scrolled, and the
// window keeps their picture after the first paint.
BENCHMARK(BM_ScrollStep)->Arg(tsTraditional)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    return RunOffscreenBenchmarks(argc, argv);
}
