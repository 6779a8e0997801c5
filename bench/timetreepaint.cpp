// Drawing the times of a timetree whose tips lie close together: random
// trees of 500 to 100,000 taxa, a third of whose branches have no length,
// with the divergence times shown. A full paint walks every node and places
// every time label against the names and times already drawn (whole tree
// under a small clip, as an image export does); a window paint draws the
// 1200 x 900 middle of the canvas through the paint index; a view repaint
// is the tree window's whole paint, from its kept picture where the canvas
// is small enough for one.
#include "datamodel/TreeData.h"
#include "datamodel/TreeList.h"
#include "treecontrol/TreeCustomControl.h"
#include "treecontrol/ui/TreeControlView.h"
#include "treecontrol/ui/TreePaintIndex.h"
#include "treecontrol/ui/TreePainter.h"

#include "OffscreenBenchmarkMain.h"
#include "RandomNewick.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QScrollBar>
#include <benchmark/benchmark.h>
#include <map>

namespace {

constexpr int WindowWidth = 1200;
constexpr int WindowHeight = 900;

struct TTimesFixture
{
    TTreeCustomControl Tree;
    TTreeDrawState State;
    std::unique_ptr<TTreePaintIndex> Index;
    QImage Window{WindowWidth, WindowHeight, QImage::Format_RGB32};
};

TTimesFixture &Fixture(int ATaxa)
{
    static std::map<int, std::unique_ptr<TTimesFixture>> made;
    auto &entry = made[ATaxa];
    if (!entry) {
        entry = std::make_unique<TTimesFixture>();
        // Lengths under 0.04 (about a third) become zero.
        QString newick = RandomNewick(ATaxa).replace(
            QRegularExpression(QStringLiteral(":0\\.0[0-3]\\d\\d")), QStringLiteral(":0.0000"));
        TTreeList list;
        if (!list.ImportFromNewick(newick + QLatin1Char(';'), nullptr, false))
            throw std::runtime_error(list.NewickImportError().toStdString());
        TTreeData &data = *list.Items(0);
        TTreeCustomControl &T = entry->Tree;
        T.NoAutoRoot = true;
        T.InitTree(data.NoOfOTUs());
        T.FillNodesFromTreeData(data, list.OTUNames);
        T.BuildTree();
        T.isRooted = true;
        T.SetPixelsPerOTU(16);
        T.TimeFactor = 100.0;
        T.ShowDivergenceTimes = true;
        entry->State = UpdateTreeSize(T);
        entry->Index = std::make_unique<TTreePaintIndex>(T, entry->State);
    }
    return *entry;
}

void Paint(TTimesFixture &F, QPoint AScroll, bool AIndexed)
{
    const QRect clip(0, 0, WindowWidth, WindowHeight);
    const QRect canvas(QPoint(0, 0), F.State.Canvas);
    const QRect drawn = AIndexed ? clip : canvas;
    QPainter painter(&F.Window);
    painter.setClipRect(clip);
    painter.translate(-AScroll);
    F.Tree.SetVisibleRect(drawn, AScroll, canvas.width(), canvas.height());
    TTreePainter tree(F.Tree, F.State, painter);
    if (AIndexed)
        tree.UseIndex(*F.Index, clip.translated(AScroll));
    tree.DrawTree(drawn.translated(AScroll));
}

void BM_TimesWholeTree(benchmark::State &AState)
{
    TTimesFixture &F = Fixture(int(AState.range(0)));
    for (auto _ : AState)
        Paint(F, QPoint(0, 0), false);
    AState.counters["canvas_height"] = F.State.Canvas.height();
}

void BM_TimesWindow(benchmark::State &AState)
{
    TTimesFixture &F = Fixture(int(AState.range(0)));
    const QPoint middle(0, std::max(0, F.State.Canvas.height() / 2 - WindowHeight / 2));
    for (auto _ : AState)
        Paint(F, middle, true);
}

void BM_TimesViewRepaint(benchmark::State &AState)
{
    TTimesFixture &F = Fixture(int(AState.range(0)));
    TTreeControlView view(F.Tree);
    view.resize(WindowWidth, WindowHeight);
    view.show();
    view.RefreshTree();
    view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum() / 2);
    QApplication::processEvents();
    for (auto _ : AState)
        view.viewport()->repaint();
    AState.counters["kept_picture"] = view.HasImage();
}

} // namespace

BENCHMARK(BM_TimesWholeTree)->Arg(500)->Arg(5000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TimesWindow)->Arg(500)->Arg(5000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TimesViewRepaint)->Arg(500)->Arg(5000)->Arg(100000)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    return RunOffscreenBenchmarks<QApplication>(argc, argv);
}
