// Headless batch for `bench/run batch_overhead`: process_batch over the given clips in interval
// mode (5 s), timed from the first video to the batch's report.
// Usage: batch_overhead FFMPEG9 FFPROBE9 CLIP...
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <cstdio>

#include "batch/batch_walk.h"
#include "extract/extract_command.h"
#include "extract/video_output.h"

// Options, the clip list and the probe_runtime result are ready before the clock starts, so
// batch_s leaves out the cost of probing FFmpeg. One clip is the minimum, hence argc 4. The exit
// status is 0 whatever the report says.
int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: batch_overhead FFMPEG9 FFPROBE9 CLIP...\n");
        return 2;
    }
    vistrel::OptionStore options;
    options.set_flag(vistrel::Opt::use_gpu_var, false);
    vistrel::EngineEventQueue events;
    vistrel::RunControl control;
    const QString ffmpeg = QString::fromLocal8Bit(argv[1]);
    const vistrel::EngineContext context{events, control, ffmpeg, QString::fromLocal8Bit(argv[2]),
                                         vistrel::probe_runtime(ffmpeg)};
    vistrel::VideoList videos;
    QStringList clips;
    for (int i = 3; i < argc; ++i) {
        clips << QString::fromLocal8Bit(argv[i]);
    }
    videos.add(clips);
    QElapsedTimer clock;
    clock.start();
    const vistrel::BatchReport report =
        vistrel::process_batch(context, options, videos, {5.0, 92, {}, {}});
    std::printf("batch_s %.3f\n", clock.nsecsElapsed() / 1e9);
    // Line breaks become spaces so that the summary stays one "name value" line.
    std::printf("summary %s\n", qPrintable(QString(report.summary).replace('\n', ' ')));
    for (const QString& clip : clips) {
        // The folder name is worked out again from the clip's base name, and that folder beside
        // the clip is deleted with all it holds, including anything there before the run.
        const QString folder = vistrel::output_folder_name(vistrel::video_base_name(clip));
        QDir(QFileInfo(clip).dir().filePath(folder)).removeRecursively();
    }
    return 0;
}
