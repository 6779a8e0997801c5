// Writing a 100,000-row x 20-column table through the tabular writer in each
// format. XLS holds at most 65,536 rows per sheet, so its table has 65,536.
#include "foundation/ExcelWrite.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

namespace {

// Builds a table of one name and 19 numbers per row in memory, then times either that filling or
// SaveFile on a finished table. The save case fills its table before the loop, so only the writing
// is measured, once per format.
std::unique_ptr<TExcelWrite> BigTable(int ARows)
{
    auto w = std::make_unique<TExcelWrite>(nullptr, QStringLiteral("Table"));
    w->SetIsSpreadsheetOutput(true);
    for (int r = 0; r < ARows; ++r) {
        w->Add(QStringLiteral("taxon_%1").arg(r));
        // Counting starts at 1 because the name already holds the first column; row 4, c = 7 gives
        // 1 + 1 = 2.
        for (int c = 1; c < 20; ++c)
            w->Add(r * 0.25 + c / 7.0);
        w->WriteLine(0, 'A', QStringLiteral("0.0000"));
    }
    return w;
}

void BM_FillTable(benchmark::State &AState)
{
    // The table is a temporary, so its destruction is timed too.
    for (auto _ : AState)
        benchmark::DoNotOptimize(BigTable(100000));
}

void BM_SaveTable(benchmark::State &AState)
{
    const auto kind = TOutputFileKind(AState.range(0));
    auto table = BigTable(kind == ofkXls ? 65536 : 100000);
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/table") + OutputFileKindExtension(kind);
    for (auto _ : AState)
        if (!table->SaveFile(path, kind, false))
            AState.SkipWithError(table->LastError().toStdString().c_str());
}

} // namespace

BENCHMARK(BM_FillTable)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SaveTable)
    ->ArgName("kind")
    ->Arg(ofkXlsx)
    ->Arg(ofkXls)
    ->Arg(ofkOds)
    ->Arg(ofkCsv)
    ->Arg(ofkText)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
