#pragma once

// The main of benchmarks that measure or draw text: fonts need a graphical
// application object, and the offscreen platform is enough for one.
#include <QGuiApplication>
#include <benchmark/benchmark.h>

// TApp: QApplication for benchmarks that make widgets.
template <typename TApp = QGuiApplication> int RunOffscreenBenchmarks(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TApp app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
