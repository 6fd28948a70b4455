// Extraction benchmarks for bench/run.
//   extract_bench runner_cpu CLIP   the runner's own CPU time against FFmpeg's while extracting
//   extract_bench finalize DIR      finalize_filenames over 10,000 temporary images in DIR
//   extract_bench interval_filter INTERVAL FPS   the exact interval filter, for FFmpeg runs
// Prints "name value" lines.
#include <sys/resource.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "extract/extract_command.h"
#include "extract/final_images.h"
#include "extract/roads/plain_road.h"
#include "extract/video_output.h"
#include "extract/video_planner.h"
#include "ffmpeg_runtime/video_probe.h"

namespace {

// User plus system CPU time: 2 s and 500000 microseconds of one with 0.25 s of the other give
// 2.75. It is a running total, so a caller measures a stretch of work by subtracting two readings.
// RUSAGE_CHILDREN counts a child process only once it has ended and been waited for.
double cpu_seconds(int who) {
    rusage usage{};
    getrusage(who, &usage);
    const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

int runner_cpu(const QString& clip) {
    vistrel::OptionStore options;
    options.set_flag(vistrel::Opt::use_gpu_var, false);
    vistrel::EngineEventQueue events;
    vistrel::RunControl control;
    const QString ffmpeg = QStringLiteral("/usr/bin/ffmpeg");
    const vistrel::EngineContext context{events, control, ffmpeg,
                                         QStringLiteral("/usr/bin/ffprobe"), std::nullopt};
    const auto metadata = vistrel::get_video_metadata(control, context.ffprobe_path, clip);
    vistrel::BatchOutputNames names;
    const vistrel::VideoPlan plan =
        vistrel::make_video_plan(vistrel::read_plan_choices(options), {1.0, 92, {}, {}}, clip,
                                 metadata, names.assign(vistrel::output_place(options), clip));
    const vistrel::VideoOutput& naming = plan.output;
    vistrel::create_output_dir(naming.output_dir);
    const auto command = vistrel::build_ffmpeg_extract_command(context, plan, false);
    // Both baselines are read after the metadata probe and the planning, so the differences below
    // leave that work out.
    const double self_before = cpu_seconds(RUSAGE_SELF);
    const double children_before = cpu_seconds(RUSAGE_CHILDREN);
    // The callback ignores the attempt it is given: each time run_road asks, it gets the same
    // plain road with the command built above.
    const auto run = vistrel::run_road(context, plan, [&](const vistrel::RoadAttempt&) {
        return vistrel::plain_road(plan, command);
    });
    // Read before the report, so draining the event queue and printing do not count as runner
    // time.
    const double runner = cpu_seconds(RUSAGE_SELF) - self_before;
    const double ffmpeg_cpu = cpu_seconds(RUSAGE_CHILDREN) - children_before;
    // A run that ends in any other way than done still prints its figures, with 1 as both the
    // printed code and the program's status.
    const int exit_code = run.end == vistrel::RoadResult::End::done ? 0 : 1;
    std::printf("exit_code %d\n", exit_code);
    std::printf("progress_events %zu\n", events.take_all().size());
    std::printf("runner_cpu_s %.4f\n", runner);
    std::printf("ffmpeg_cpu_s %.4f\n", ffmpeg_cpu);
    // Removes the whole output folder, including anything that was in it before this run.
    QDir(naming.output_dir).removeRecursively();
    return exit_code;
}

// Only finalize_filenames is timed: the images are written before the clock starts. The folder is
// neither emptied first nor removed afterwards.
int finalize(const QString& dir) {
    vistrel::OptionStore options;
    QDir().mkpath(dir);
    for (int i = 1; i <= 10000; ++i) {
        // Padding to five digits makes 1 into Bench_tmp_00001.jpg and 10000 into
        // Bench_tmp_10000.jpg, so name order is also number order. The QFile is destroyed at the
        // end of each turn, which closes it and flushes its bytes.
        QFile file(QStringLiteral("%1/Bench_tmp_%2.jpg").arg(dir).arg(i, 5, 10, QLatin1Char('0')));
        file.open(QIODevice::WriteOnly);
        file.write("jpeg");
    }
    QElapsedTimer clock;
    clock.start();
    // The base name and extension given here match the temporary names written above.
    // read_plan_choices needs no vistrel:: because its argument's type is from that namespace.
    const auto finals = vistrel::finalize_filenames(
        vistrel::final_naming(read_plan_choices(options), dir, QStringLiteral("Bench"),
                              QStringLiteral("jpg")),
        {0, {}, 1.0, 25.0});
    const double total = clock.nsecsElapsed() / 1e9;
    std::printf("images %lld\n", static_cast<long long>(finals.size()));
    // The settling wait sleeps two 0.25 s pauses before it returns; the rest is the work.
    std::printf("finalize_beyond_wait_s %.3f\n", total - 0.5);
    return finals.size() == 10000 ? 0 : 1;
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    // The argument count is tested first, so argv[1] and argv[2] exist by the time they are read.
    if (argc == 3 && std::strcmp(argv[1], "runner_cpu") == 0) {
        return runner_cpu(QString::fromLocal8Bit(argv[2]));
    }
    if (argc == 3 && std::strcmp(argv[1], "finalize") == 0) {
        return finalize(QString::fromLocal8Bit(argv[2]));
    }
    if (argc == 4 && std::strcmp(argv[1], "interval_filter") == 0) {
        std::printf("%s\n", qPrintable(vistrel::interval_filter(std::atof(argv[2]), 0.0,
                                                                std::atof(argv[3]), 0.0)));
        return 0;
    }
    // An unknown mode or a wrong argument count ends here; status 2 keeps it apart from the 1 of a
    // failed benchmark.
    std::fprintf(stderr,
                 "usage: extract_bench runner_cpu CLIP | finalize DIR | interval_filter N FPS\n");
    return 2;
}
