// The matrix explorer over a 5,000 x 5,000 pairwise matrix with standard
// errors: opening the window up to its first painted view (under 100 ms on
// one core) and one scroll step, the view moved by one row and one column
// and the whole 1200 x 800 viewport painted again (under 16 ms).
#include "results/DisplayMatrix.h"
#include "results/ui/DisplayMatrixDlg.h"

#include "OffscreenBenchmarkMain.h"

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QTableView>
#include <benchmark/benchmark.h>
#include <random>

namespace {

// Times the matrix window on a large synthetic matrix, through two paths that share the same data
// builder and sizing helper. Opening builds a new window each time, with data preparation and
// destruction kept off the clock. Scrolling keeps one window and times only moving the bars and
// painting the viewport. Both paint into an image, so the work is done inside the timed call.
constexpr int Taxa = 5000;

std::unique_ptr<TD_DisplayMatrix> BigMatrix()
{
    static TDoubleMatrix values, errors;
    // The random values are drawn only on the first call; later calls reuse them, so every window
    // shows the same matrix.
    if (values.empty()) {
        std::mt19937 random(16122026);
        std::uniform_real_distribution<double> d(0.0, 0.8);
        values = NewDistMatrix(Taxa, false);
        errors = NewDistMatrix(Taxa, false);
        // Only cells below the diagonal are filled.
        for (int i = 0; i < Taxa; ++i)
            for (int j = 0; j < i; ++j) {
                // Cells whose indices add up to a multiple of 97, such as (50, 47), are marked
                // invalid, so the painting meets those too.
                values[std::size_t(i)][std::size_t(j)] =
                    (i + j) % 97 == 0 ? DisplayMatrixInvalidValue : d(random);
                errors[std::size_t(i)][std::size_t(j)] =
                    values[std::size_t(i)][std::size_t(j)] / 10;
            }
    }
    auto data = std::make_unique<TD_DisplayMatrix>();
    data->FDistType = gdPairwise;
    data->FValueCaption = QStringLiteral("d");
    data->FStdErrCaption = QStringLiteral("S.E.");
    data->FMethodName = QStringLiteral("p-distance");
    data->FDistMatrix = values;
    data->FStdErrMatrix = errors;
    data->SetNoOfTaxa(Taxa);
    for (int i = 0; i < Taxa; ++i) {
        data->SetTaxonName(i, QStringLiteral("Taxon_number_%1").arg(i + 1));
        data->SetGroupName(i, QStringLiteral("Group_%1").arg(i % 7));
    }
    data->Initialize();
    return data;
}

// Adds what surrounds the viewport to the wanted 1200 x 800: a 900 x 600 window with an 860 x 500
// viewport must become 1240 x 900.
QSize ViewportTarget(TDisplayMatrixDlg &AWindow)
{
    QWidget *viewport = AWindow.Grid()->viewport();
    return {AWindow.width() - viewport->width() + 1200,
            AWindow.height() - viewport->height() + 800};
}

// From a filled data object to the first painted view of the grid.
void BM_OpenAndFirstPaint(benchmark::State &AState)
{
    for (auto _ : AState) {
        AState.PauseTiming();
        auto data = BigMatrix();
        AState.ResumeTiming();
        auto *window = new TDisplayMatrixDlg;
        window->SetDisplayMatrix(std::move(data));
        window->SetVisualSettings(std::make_unique<TVS_DisplayMatrix>());
        window->show();
        // The size is worked out after show, since it depends on the laid-out viewport.
        window->resize(ViewportTarget(*window));
        QImage image(window->size(), QImage::Format_RGB32);
        window->render(&image);
        benchmark::DoNotOptimize(image.bits());
        AState.PauseTiming();
        delete window;
        AState.ResumeTiming();
    }
}
BENCHMARK(BM_OpenAndFirstPaint)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ScrollStep(benchmark::State &AState)
{
    auto *window = new TDisplayMatrixDlg;
    window->SetDisplayMatrix(BigMatrix());
    window->SetVisualSettings(std::make_unique<TVS_DisplayMatrix>());
    window->show();
    window->resize(ViewportTarget(*window));
    // Handles the pending show and resize events first, as the image below takes its size from the
    // viewport.
    QApplication::processEvents();
    QTableView &grid = *window->Grid();
    QImage image(grid.viewport()->size(), QImage::Format_RGB32);
    QScrollBar *down = grid.verticalScrollBar();
    QScrollBar *right = grid.horizontalScrollBar();
    int step = 2000;
    for (auto _ : AState) {
        // Steps run up to 4899 and then return to 2000, which keeps the view away from the
        // matrix's ends.
        step = step + 1 >= Taxa - 100 ? 2000 : step + 1;
        down->setValue(step);
        right->setValue(step);
        grid.viewport()->render(&image);
        benchmark::DoNotOptimize(image.bits());
    }
    // Reports the viewport size really painted, to be compared with the intended one.
    AState.counters["width"] = grid.viewport()->width();
    AState.counters["height"] = grid.viewport()->height();
    delete window;
}
BENCHMARK(BM_ScrollStep)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return RunOffscreenBenchmarks<QApplication>(argc, argv);
}
