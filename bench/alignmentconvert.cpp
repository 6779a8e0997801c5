// Converting a foreign alignment into the native format, and joining a folder
// of alignments, at 1,000 taxa x 100,000 sites. The conversion reads the
// PHYLIP file named by VEXA_BENCH_PHYLIP, writing it first when it does not
// exist (bench/convert_vs_seqret.sh times seqret on the same file); without
// the variable it uses a temporary file. Convert/File converts the file named
// by VEXA_BENCH_INPUT in the format its extension names.

#include "datafiles/AlignmentConcatenator.h"
#include "datafiles/DataFileInfo.h"
#include "datafiles/FormatConvertToVexa.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdint>

namespace {

constexpr int Taxa = 1000;
constexpr int Sites = 100000;

// The sequences of a fixed-seed random alignment, site block by site block.
class TRandomAlignment
{
public:
    char Next()
    {
        FState = FState * 6364136223846793005ULL + 1442695040888963407ULL;
        const unsigned r = unsigned(FState >> 59);
        return r < 1 ? '-' : "ACGT"[r & 3];
    }

private:
    std::uint64_t FState = 20261215;
};

// Interleaved PHYLIP, 50 sites a line in blocks of ten.
void WritePhylip(const QString &APath)
{
    QFile file(APath);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(APath));
    TRandomAlignment random;
    file.write(QByteArray::number(Taxa) + ' ' + QByteArray::number(Sites) + '\n');
    QByteArray line;
    for (int from = 0; from < Sites; from += 50) {
        for (int t = 0; t < Taxa; ++t) {
            line.clear();
            if (from == 0)
                line += QByteArray("T") + QByteArray::number(t).rightJustified(4, '0') + "     ";
            else
                line += "          ";
            for (int s = from; s < from + 50 && s < Sites; ++s) {
                if (s > from && (s - from) % 10 == 0)
                    line += ' ';
                line += random.Next();
            }
            line += '\n';
            file.write(line);
        }
        file.write("\n");
    }
}

// Ten FASTA files of 10,000 sites each; every tenth taxon is missing from
// each file, a different tenth per file.
void WriteFolder(const QString &AFolder)
{
    TRandomAlignment random;
    for (int f = 0; f < 10; ++f) {
        QFile file(QDir(AFolder).filePath(QStringLiteral("part%1.fas").arg(f)));
        if (!file.open(QIODevice::WriteOnly))
            qFatal("cannot write the folder");
        QByteArray seq(Sites / 10, 'A');
        for (int t = 0; t < Taxa; ++t) {
            if (t % 10 == f)
                continue;
            for (char &c : seq)
                c = random.Next();
            file.write(">T" + QByteArray::number(t) + '\n' + seq + '\n');
        }
    }
}

void ConvertPhylip(benchmark::State &AState)
{
    QTemporaryDir dir;
    QString input = qEnvironmentVariable("VEXA_BENCH_PHYLIP");
    if (input.isEmpty())
        input = dir.filePath(QStringLiteral("in.phy"));
    if (!QFile::exists(input))
        WritePhylip(input);
    const QString output = dir.filePath(QStringLiteral("out.vex"));
    for (auto _ : AState)
        TFormatConvertToVexa::ConvertFile(input, output, gm_PHYLIP);
    AState.SetBytesProcessed(AState.iterations() * QFile(input).size());
}
BENCHMARK(ConvertPhylip)
    ->Name("Convert/Phylip")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

void ConvertFile(benchmark::State &AState)
{
    const QString input = qEnvironmentVariable("VEXA_BENCH_INPUT");
    if (input.isEmpty() || !QFile::exists(input)) {
        AState.SkipWithError("VEXA_BENCH_INPUT names no file");
        return;
    }
    QTemporaryDir dir;
    const QString output = dir.filePath(QStringLiteral("out.vex"));
    for (auto _ : AState)
        TFormatConvertToVexa::ConvertFile(input, output);
    AState.SetBytesProcessed(AState.iterations() * QFile(input).size());
}
BENCHMARK(ConvertFile)
    ->Name("Convert/File")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

void ConcatenateFolder(benchmark::State &AState)
{
    QTemporaryDir dir;
    WriteFolder(dir.path());
    TDataFileInfo info(QStringLiteral("x.fas"));
    info.DataType = snNucleotide;
    info.MissingSym = '?';
    info.GapSym = '-';
    info.IdenticalSym = '.';
    for (auto _ : AState) {
        TAlignmentConcatenator concatenator(info);
        concatenator.SetSourceDir(dir.path());
        concatenator.FindFiles();
        for (const QString &file : concatenator.Files())
            concatenator.ProcessFile(file);
        concatenator.FinishConcatenation();
        benchmark::DoNotOptimize(concatenator.GetResult());
        if (concatenator.SequenceCount() != Taxa || concatenator.SiteCount() != Sites)
            AState.SkipWithError("the join has the wrong size");
    }
}
BENCHMARK(ConcatenateFolder)
    ->Name("Concatenate/Folder")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

} // namespace
