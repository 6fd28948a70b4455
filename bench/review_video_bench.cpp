// Review-video benchmark for bench/run: the review video of every JPEG in a folder at 1280 px and
// 8 fps, as a batch makes it. Prints "name value" lines.
//   review_video_bench FFMPEG IMAGES_DIR OUT_DIR all|software
// "all" tries the encoders FFmpeg lists (failing hardware first); "software" libx265 alone.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <cstdio>
#include <cstring>

#include "extract/video_planner.h"
#include "review/review_video.h"

int main(int argc, char* argv[]) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: review_video_bench FFMPEG IMAGES_DIR OUT_DIR all|software\n");
        return 2;
    }
    QCoreApplication application(argc, argv);
    const QString ffmpeg = QString::fromLocal8Bit(argv[1]);
    const QDir images(QString::fromLocal8Bit(argv[2]));
    QStringList paths;
    for (const QString& name :
         images.entryList({QStringLiteral("*.jpg")}, QDir::Files, QDir::Name)) {
        paths << images.filePath(name);
    }
    const auto runtime = std::strcmp(argv[4], "all") == 0
                             ? vistrel::probe_runtime(ffmpeg)
                             : vistrel::FFmpegRuntime{{9, 0, 0}, "", {}, {"libx265"}};
    // The default options (1280 px, 8 fps) read as a batch reads them.
    vistrel::OptionStore options;
    options.set_flag(vistrel::Opt::generate_review_video_var, true);
    const auto choices = vistrel::read_plan_choices(options).review_video;
    vistrel::EngineEventQueue events;
    vistrel::RunControl control;
    QElapsedTimer clock;
    clock.start();
    const QString video = vistrel::generate_review_video(
        choices, events, control, ffmpeg, runtime,
        QDir(QString::fromLocal8Bit(argv[3])).filePath(QStringLiteral("Bench.mp4")),
        QStringLiteral("Bench"), paths, QString());
    std::printf("review_s %.3f\n", clock.nsecsElapsed() / 1e9);
    std::printf("video %s\n", qPrintable(video));
    return 0;
}
