// Loading a 10,000-taxon Newick file on the tree input window's loading
// thread, with its progress reports, until the thread has finished.
#include "RandomNewick.h"

#include "datamodel/TreeList.h"
#include "treewindows/LoadTreeThread.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

static void BM_LoadNewickOnThread(benchmark::State &AState)
{
    int argc = 1;
    char name[] = "bench";
    char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tree.nwk"));
    {
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write((RandomNewick(int(AState.range(0))) + QLatin1Char(';')).toUtf8());
    }
    // A new list and thread per round make each load start from nothing; starting the thread is
    // timed too. The list is read after wait() has returned, when the loading thread no longer
    // touches it.
    for (auto _ : AState) {
        TTreeList list;
        TLoadNewickTreeThread thread;
        thread.SetTreeList(&list);
        thread.FileName = path;
        thread.start();
        thread.wait();
        if (!thread.IsSuccess() || list.NoOfOTUs() != AState.range(0))
            AState.SkipWithError("the tree was not loaded");
        benchmark::DoNotOptimize(list.NoOfOTUs());
    }
}
BENCHMARK(BM_LoadNewickOnThread)->Arg(10000)->Unit(benchmark::kMillisecond);
