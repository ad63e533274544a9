#pragma once
// The main function of the benchmarks that need a Qt application object (App:
// QCoreApplication, QGuiApplication or QApplication). Windows and images go to
// the offscreen platform unless the caller chose another one.

#include <QByteArray>
#include <QtGlobal>

#include <benchmark/benchmark.h>

template <class App>
int run_qt_benchmarks(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    App app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
