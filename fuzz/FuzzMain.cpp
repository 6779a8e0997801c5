// One libFuzzer program per reader; VEXA_FUZZ_TARGET names the reader.
#include "FuzzTargets.h"

#include <QGuiApplication>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {
const TFuzzTarget *Target = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int *AArgc, char ***AArgv)
{
    // The tree box measures names with font metrics, which need a GUI
    // application; the offscreen platform needs no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication application(*AArgc, *AArgv);
    PrepareFuzzing();
    Target = FindFuzzTarget(QStringLiteral(VEXA_FUZZ_TARGET));
    if (!Target) {
        std::fprintf(stderr, "unknown fuzz target %s\n", VEXA_FUZZ_TARGET);
        std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *AData, std::size_t ASize)
{
    const QByteArray input =
        QByteArray::fromRawData(reinterpret_cast<const char *>(AData), qsizetype(ASize));
    const QString problem = Target->Run(input);
    if (!problem.isEmpty()) {
        std::fprintf(stderr, "%s: %s\n", Target->Name, qPrintable(problem));
        std::abort();
    }
    return 0;
}
