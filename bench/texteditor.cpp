// Opening a 50 MB text file (an alignment in 60-letter lines) in the text
// editor, up to a usable window: the file read and checked, the text given to
// the text control, the window shown and drawn once with the caret placed.
// The target is under 2 s.
#include "explorers/editors/ui/EditorForm.h"
#include "explorers/editors/ui/InnerForm.h"

#include "OffscreenBenchmarkMain.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPixmap>
#include <benchmark/benchmark.h>
#include <stdexcept>

namespace {

QString LargeFile()
{
    static const QString path = [] {
        const QString file = QDir::temp().filePath(QStringLiteral("vexa_bench_editor_50mb.fas"));
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly))
            throw std::runtime_error("cannot write the benchmark's text file");
        const char letters[] = "ACGT";
        std::uint32_t seed = 12345;
        QByteArray line(60, 'A');
        line += '\n';
        qint64 written = 0;
        for (int seq = 0; written < 50ll * 1000 * 1000; ++seq) {
            const QByteArray name = ">taxon_" + QByteArray::number(seq) + "\n";
            f.write(name);
            written += name.size();
            for (int l = 0; l < 100; ++l) {
                for (int i = 0; i < 60; ++i) {
                    seed = seed * 1664525u + 1013904223u;
                    line[i] = letters[seed >> 30];
                }
                f.write(line);
                written += line.size();
            }
        }
        return file;
    }();
    return path;
}

void BM_OpenLargeFileToUsableWindow(benchmark::State &state)
{
    const QString file = LargeFile();
    for (auto _ : state) {
        TEditorForm *editor = OpenFileInTextEditor(file, 0, 0);
        editor->resize(1000, 700);
        const QPixmap shot = editor->grab();
        benchmark::DoNotOptimize(shot.cacheKey());
        if (editor->PageCount() != 1 || editor->ActivePageForm()->SynMemo1->lines() < 800000) {
            state.SkipWithError("the file was not shown");
            return;
        }
        state.PauseTiming();
        editor->ActivePageForm()->SetModified(false);
        editor->close();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenLargeFileToUsableWindow)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    return RunOffscreenBenchmarks<QApplication>(argc, argv);
}
