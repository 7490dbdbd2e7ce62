#pragma once

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoreApplication>
#include <QLoggingCategory>

#include <memory>

namespace tazel::bench {

// The Qt application a benchmark program needs: none, an event loop, or widgets (on the offscreen
// platform, so that overlays can be built without a display).
enum class QtApplication { none, core, widgets };

// The log lines of the program's categories are left out (one line an iteration would bury the
// figures) unless TAZEL_BENCH_LOG is set.
inline constexpr const char* quietLog = "com.hethan.vossel.*=false";

// A benchmark program's main: builds the Qt application, quiets the log with `logRules`, then
// runs the benchmarks the command line names. Returns the program's exit status.
inline int runBenchmarks(int& argc, char** argv, QtApplication kind, const char* logRules = quietLog) {
    std::unique_ptr<QCoreApplication> application;
    if (kind == QtApplication::widgets) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        application = std::make_unique<QApplication>(argc, argv);
    } else if (kind == QtApplication::core) {
        application = std::make_unique<QCoreApplication>(argc, argv);
    }
    if (qEnvironmentVariableIsEmpty("TAZEL_BENCH_LOG")) {
        QLoggingCategory::setFilterRules(QString::fromLatin1(logRules));
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace tazel::bench
