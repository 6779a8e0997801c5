// The tree explorer on random Newick trees of 10,000 and 100,000 taxa,
// offscreen: opening a file up to the first paint (the file read, the tree
// built and laid out, the window shown and drawn once), and one scroll step
// of the shown tree (the view moved by one line and painted through the
// window's backing store) in the rectangular, circle and radiation layouts.
// Targets: first paint within 1 s for 10,000 taxa and 5 s for 100,000, a
// scroll step within 16 ms.
#include "treecontrol/ui/TreeControlView.h"
#include "treewindows/ui/TreeViewForm.h"

#include "OffscreenBenchmarkMain.h"
#include "RandomNewick.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPixmap>
#include <QScrollBar>
#include <benchmark/benchmark.h>
#include <map>
#include <memory>

namespace {

QString TreeFile(int ATaxa)
{
    static std::map<int, QString> made;
    QString &path = made[ATaxa];
    if (path.isEmpty()) {
        const QString file =
            QDir::temp().filePath(QStringLiteral("vexa_bench_explorer_%1.nwk").arg(ATaxa));
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly))
            throw std::runtime_error("cannot write the benchmark's tree file");
        f.write((RandomNewick(ATaxa) + QStringLiteral(";\n")).toUtf8());
        path = file;
    }
    return path;
}

std::unique_ptr<TTreeViewForm> OpenExplorer(const QString &AFile)
{
    auto form = std::make_unique<TTreeViewForm>();
    form->setAttribute(Qt::WA_DeleteOnClose, false);
    form->AskToSaveOnClose = false;
    form->resize(1200, 900);
    if (!form->ImportNewick(AFile, false))
        return nullptr;
    form->show();
    return form;
}

void BM_OpenNewickToFirstPaint(benchmark::State &state)
{
    const QString file = TreeFile(int(state.range(0)));
    for (auto _ : state) {
        auto form = OpenExplorer(file);
        if (!form) {
            state.SkipWithError("the tree was not read");
            return;
        }
        // The first paint of the whole window, the tree view among it.
        const QPixmap shot = form->grab();
        benchmark::DoNotOptimize(shot.cacheKey());
        state.PauseTiming();
        form.reset();
        QApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenNewickToFirstPaint)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// The layouts a scroll step is measured in, as the window's actions.
const char *const LayoutActions[] = {"ActionRectangular", "ActionCircular", "ActionRadial"};

void BM_ScrollStep(benchmark::State &state)
{
    auto form = OpenExplorer(TreeFile(int(state.range(0))));
    if (!form) {
        state.SkipWithError("the tree was not read");
        return;
    }
    QApplication::processEvents();
    QAction *layout = form->Action(QString::fromLatin1(LayoutActions[state.range(1)]));
    if (!layout) {
        state.SkipWithError("the layout's action is missing");
        return;
    }
    layout->trigger();
    QApplication::processEvents();
    TTreeControlView *view = form->CurrentView();
    QScrollBar *bar = view->verticalScrollBar();
    bar->setValue(bar->maximum() / 2);
    view->viewport()->repaint();
    int direction = 1;
    for (auto _ : state) {
        bar->setValue(bar->value() + direction * bar->singleStep());
        // The view moves what was drawn; the uncovered band is painted when
        // the window's update arrives.
        QApplication::processEvents();
        if (bar->value() <= bar->minimum() || bar->value() >= bar->maximum())
            direction = -direction;
    }
    state.counters["canvas_width"] = view->CanvasWidth();
    state.counters["canvas_height"] = view->CanvasHeight();
    form.reset();
    QApplication::processEvents();
}
BENCHMARK(BM_ScrollStep)
    ->ArgNames({"taxa", "layout"})
    ->ArgsProduct({{10000, 100000}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return RunOffscreenBenchmarks<QApplication>(argc, argv);
}
