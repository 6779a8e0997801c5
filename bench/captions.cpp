// Caption generation for a long template: many value tags and conditional
// chains, as the largest result captions have.
#include "results/LegendGenerator.h"

#include "foundation/PrivateFolder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// A private folder of the benchmark's own holding one template of AChains
// passages, each a condition with a value inside and a value outside.
struct TLongTemplate
{
    // The configuration variable is set before GetPrivateFile is asked for the folder, so that the
    // path is looked up under the temporary directory and not in the user's own settings. Dir is a
    // member and therefore exists by the time this body runs.
    explicit TLongTemplate(int AChains)
    {
        qputenv("XDG_CONFIG_HOME", Dir.filePath(QStringLiteral("config")).toUtf8());
        const QString folder = GetPrivateFile(QStringLiteral("Private/Templates/"), false);
        QDir().mkpath(folder);
        QString text = QStringLiteral(
            "<!DOCTYPE html><html><head><style>{TLegendGenerator.Style}</style></head><body>\n");
        // arg() replaces all the %1 marks of a passage with the same number: passage 3 tests On3,
        // then Alt3, and shows V3 and W3.
        for (int i = 0; i < AChains; ++i)
            text += QStringLiteral(
                        "<p>{if TLegendGenerator.On%1 = True}Value %1 is {TLegendGenerator.V%1}."
                        "{elseif TLegendGenerator.Alt%1 = True}Other.{else}None.{endif} "
                        "Seen: {TLegendGenerator.W%1}</p>\n")
                        .arg(i);
        QFile file(folder + QStringLiteral("long.htm"));
        if (file.open(QIODevice::WriteOnly))
            file.write(text.toUtf8());
    }
    // Removes the folder when the struct is destroyed, so the struct must outlive any loading of
    // the template.
    QTemporaryDir Dir;
};

// A new generator is made on each pass, so the time covers its construction as well as reading the
// template.
void BM_LoadLongTemplate(benchmark::State &AState)
{
    const TLongTemplate files(int(AState.range(0)));
    for (auto _ : AState) {
        TLegendGenerator generator;
        benchmark::DoNotOptimize(generator.LoadTemplate(QStringLiteral("long.htm")));
    }
    AState.SetItemsProcessed(AState.iterations() * AState.range(0));
}
BENCHMARK(BM_LoadLongTemplate)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

// Loads the template and assigns the data once, then times the generation alone. Odd passages have
// On set to True and take the first branch, which inserts V; even ones have it False and go on to
// Alt, for which no data is assigned. W lies outside the condition and is needed in all passages.
void BM_GenerateLongCaption(benchmark::State &AState)
{
    const TLongTemplate files(int(AState.range(0)));
    TLegendGenerator generator;
    generator.LoadTemplate(QStringLiteral("long.htm"));
    for (int i = 0; i < AState.range(0); ++i) {
        generator.AssignData(QStringLiteral("On%1").arg(i),
                             i % 2 ? QStringLiteral("True") : QStringLiteral("False"));
        generator.AssignData(QStringLiteral("V%1").arg(i), QStringLiteral("<b>%1</b>").arg(i));
        generator.AssignData(QStringLiteral("W%1").arg(i), QStringLiteral("w%1").arg(i));
    }
    QString html;
    for (auto _ : AState) {
        generator.GenerateLegend(html);
        benchmark::DoNotOptimize(html.size());
    }
    // Counted in passages, so the rates for 100 and 1000 can be compared directly; a falling rate
    // shows cost growing faster than the template.
    AState.SetItemsProcessed(AState.iterations() * AState.range(0));
}
BENCHMARK(BM_GenerateLongCaption)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

} // namespace
