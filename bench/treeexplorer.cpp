// Opening a 10,000-taxon Newick file into the tree explorer, up to its first
// paint: the file read, the tree built and laid out, the window shown and
// drawn once. The target is under 2 s on one core.
#include "treecontrol/ui/MTreeControlView.h"
#include "treewindows/ui/MTreeViewForm.h"

#include "OffscreenBenchmarkMain.h"
#include "RandomNewick.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPixmap>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

QString TreeFile()
{
    static const QString path = [] {
        const QString file = QDir::temp().filePath(QStringLiteral("vexa_bench_explorer_10000.nwk"));
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly))
            throw std::runtime_error("cannot write the benchmark's tree file");
        f.write((RandomNewick(10000) + QStringLiteral(";\n")).toUtf8());
        return file;
    }();
    return path;
}

void BM_OpenNewickToFirstPaint(benchmark::State &state)
{
    const QString file = TreeFile();
    for (auto _ : state) {
        auto form = std::make_unique<TTreeViewForm>();
        form->setAttribute(Qt::WA_DeleteOnClose, false);
        form->resize(1200, 900);
        if (!form->ImportNewick(file, false)) {
            state.SkipWithError("the tree was not read");
            return;
        }
        form->show();
        // The first paint of the whole window, the tree view among it.
        const QPixmap shot = form->grab();
        benchmark::DoNotOptimize(shot.cacheKey());
        state.PauseTiming();
        form.reset();
        QApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenNewickToFirstPaint)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char **argv)
{
    return RunOffscreenBenchmarks<QApplication>(argc, argv);
}
