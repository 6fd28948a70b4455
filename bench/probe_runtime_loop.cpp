// Runs probe_runtime COUNT times against one FFmpeg, for `bench/run probe`.
// Usage: probe_runtime_loop FFMPEG COUNT
#include <QCoreApplication>
#include <cstdio>

#include "core/errors.h"
#include "ffmpeg_runtime/ffmpeg_runtime.h"

// Prints no time of its own. The first probe that throws a PipelineError ends the loop with status
// 1. A COUNT that is not a number reads as 0, so nothing is probed and the status is 0.
int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: probe_runtime_loop FFMPEG COUNT\n");
        return 2;
    }
    const QString ffmpeg = QString::fromLocal8Bit(argv[1]);
    const int count = QString::fromLocal8Bit(argv[2]).toInt();
    try {
        for (int i = 0; i < count; ++i) {
            vistrel::probe_runtime(ffmpeg);
        }
    } catch (const vistrel::PipelineError& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
