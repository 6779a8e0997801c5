// Reading a native sequence file of 1,000 taxa x 100,000 sites (about 110 MB,
// written as a sequence list writes it: rows of 80 symbols with a blank after
// every 10), against reading the same file line by line without looking at
// the lines. Reading should cost little more than the plain line reading:
// the rows are scanned in place and copied once.
#include "datafiles/LexSeq.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>
#include <random>

namespace {

// Both the writer and the check in ReadNative use these. A full row is 80 symbols, 7 blanks and a
// newline, 88 bytes; 1,250 rows make 110,000 bytes a taxon, and 1,000 taxa the 110 MB.
constexpr int Taxa = 1000;
constexpr int Sites = 100000;

struct TBenchFiles
{
    // Deletes the directory with both files when destroyed, so the two paths hold only while this
    // object lives.
    QTemporaryDir Dir;
    QString DataFile;
    QString KeywordsFile;
};

// Writes the files on the first call and returns the same ones afterwards. The benchmarks call it
// ahead of their timed loops, which keeps the writing out of the figures.
const TBenchFiles &Files()
{
    static const std::unique_ptr<TBenchFiles> files = [] {
        auto f = std::make_unique<TBenchFiles>();
        f->DataFile = f->Dir.filePath("large.vexa");
        f->KeywordsFile = f->Dir.filePath("Keywords.ini");
        QFile::copy(":/bundle/Private/Ini/Keywords.ini", f->KeywordsFile);
        QFile out(f->DataFile);
        out.open(QIODevice::WriteOnly);
        out.write(
            "#vexa\n!Title Benchmark;\n!Format DataType=dna Indel=- Identical=. Missing=?;\n");
        std::mt19937 random(5);
        const char bases[] = "ACGT";
        QByteArray line;
        for (int t = 0; t < Taxa; ++t) {
            out.write("\n#Taxon_" + QByteArray::number(t) + "\n");
            for (int from = 0; from < Sites; from += 80) {
                line.clear();
                for (int s = from; s < std::min(Sites, from + 80); ++s) {
                    // Puts a blank before symbols 10, 20 and so on to 70, counted from 0, so no
                    // row starts or ends with one.
                    if (s > from && (s - from) % 10 == 0)
                        line += ' ';
                    line += bases[random() % 4];
                }
                line += '\n';
                out.write(line);
            }
        }
        // The local QFile closes as the lambda returns, which flushes the last rows before a
        // benchmark opens the file.
        return f;
    }();
    return *files;
}

void SetBytes(benchmark::State &AState)
{
    AState.SetBytesProcessed(int64_t(AState.iterations()) * QFile(Files().DataFile).size());
}

void BM_PlainLineReading(benchmark::State &AState)
{
    const TBenchFiles &files = Files();
    for (auto _ : AState) {
        QFile file(files.DataFile);
        file.open(QIODevice::ReadOnly);
        char line[4096];
        qint64 lines = 0;
        // An empty line still counts 1 for its newline, so only the end of the file or an error
        // ends the loop. Rows of 88 bytes fit the buffer whole.
        while (file.readLine(line, sizeof(line)) > 0)
            ++lines;
        benchmark::DoNotOptimize(lines);
    }
    SetBytes(AState);
}

void ReadNative(benchmark::State &AState, bool AAssemble)
{
    const TBenchFiles &files = Files();
    for (auto _ : AState) {
        TLexSeq reader;
        reader.SetKeywordsFile(files.KeywordsFile);
        reader.OpenFile(files.DataFile);
        reader.ReadHeader();
        reader.ReadSeqData();
        if (reader.NTaxa() != Taxa || reader.NSites() != Sites)
            AState.SkipWithError("the file was not read whole");
        // The extra time of this variant over the plain read is the cost of GetSequence for all
        // taxa.
        if (AAssemble)
            for (int t = 0; t < Taxa; ++t)
                benchmark::DoNotOptimize(reader.GetSequence(t));
    }
    SetBytes(AState);
}

void BM_NativeRead(benchmark::State &AState)
{
    ReadNative(AState, false);
}
void BM_NativeReadAndAssemble(benchmark::State &AState)
{
    ReadNative(AState, true);
}

} // namespace

BENCHMARK(BM_PlainLineReading)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NativeRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NativeReadAndAssemble)->Unit(benchmark::kMillisecond);
