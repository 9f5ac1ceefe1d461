// The one entry point of kalvex-bench; every other file of bench/ registers
// its benchmarks. One application object (with widgets, for the benchmarks
// that play a list through the real view) on the offscreen platform, with a
// private runtime folder where none usable is set, so that Qt does not warn.
#include "platform/runtime_folder.h"

#include <QApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdlib>

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QTemporaryDir scratch;
    if (scratch.isValid()) {
        platform::UsePrivateRuntimeFolderIfMissing(
            scratch.filePath(QStringLiteral("runtime")).toStdString());
    }
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
