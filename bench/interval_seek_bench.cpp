// `bench/run interval_seek`: one clip's interval images by the road Vistrel chooses (keyframe
// sample, then seeking or the full decode) against the full decode alone, same images.
//   interval_seek_bench FFMPEG FFPROBE CLIP INTERVAL [REPEATS]
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "extract/extract_command.h"
#include "extract/interval_math.h"
#include "extract/roads/roads.h"
#include "extract/roads/seeking_road.h"
#include "extract/video_planner.h"
#include "ffmpeg_runtime/keyframes.h"
#include "ffmpeg_runtime/video_probe.h"

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    if (argc != 5 && argc != 6) {
        std::fprintf(stderr, "usage: interval_seek_bench FFMPEG FFPROBE CLIP INTERVAL [REPEATS]\n");
        return 2;
    }
    vistrel::OptionStore options;
    options.set_flag(vistrel::Opt::use_gpu_var, false);
    vistrel::EngineEventQueue events;
    vistrel::RunControl control;
    const QString clip = QString::fromLocal8Bit(argv[3]);
    const double interval = std::atof(argv[4]);
    const vistrel::EngineContext context{events, control, QString::fromLocal8Bit(argv[1]),
                                         QString::fromLocal8Bit(argv[2]), std::nullopt};
    const auto metadata = vistrel::get_video_metadata(control, context.ffprobe_path, clip);
    const auto request_in = [&](const QString& folder, const vistrel::VideoProbe& probed) {
        const QString dir = QFileInfo(clip).absolutePath() + QStringLiteral("/") + folder;
        QDir(dir).removeRecursively();
        vistrel::create_output_dir(dir);
        return vistrel::make_video_plan(vistrel::read_plan_choices(options), {interval, 92, {}, {}},
                                        clip, probed, {QStringLiteral("clip"), dir, false, {}});
    };

    // Whole FFmpeg runs vary by a tenth on a shared machine: the median of REPEATS of each,
    // taken in turns.
    const int repeats = argc > 5 ? std::max(1, std::atoi(argv[5])) : 1;
    std::vector<double> full_times, chosen_times, probe_times;
    int full_exit = 0, chosen_exit = 0;
    QString reason;
    for (int repeat = 0; repeat < repeats; ++repeat) {
        // Each road first in turn: the second of two runs back to back tends to be slower.
        const auto run_full = [&] {
            QElapsedTimer clock;
            const auto full_request = request_in(QStringLiteral("full_decode"), metadata);
            clock.start();
            // Either road reads the metadata first; the chosen one also lists packets in that run.
            vistrel::get_video_metadata(control, context.ffprobe_path, clip);
            auto plain_request = full_request;
            plain_request.road = vistrel::PlainRoad{};
            const auto full =
                vistrel::run_road(context, plain_request, vistrel::road_for(plain_request));
            full_times.push_back(clock.nsecsElapsed() / 1e9);
            full_exit = std::max(full_exit, full.end == vistrel::RoadResult::End::done ? 0 : 1);
        };
        const auto run_chosen = [&] {
            QElapsedTimer clock;
            request_in(QStringLiteral("chosen_road"), metadata);  // clears the last run's images
            clock.start();
            const auto probed = vistrel::get_video_metadata(
                control, context.ffprobe_path, clip, vistrel::keyframe_sample_seconds(interval));
            probe_times.push_back(clock.nsecsElapsed() / 1e9);
            const auto chosen_request = request_in(QStringLiteral("chosen_road"), probed);
            const auto chosen =
                vistrel::run_road(context, chosen_request, vistrel::road_for(chosen_request));
            chosen_times.push_back(clock.nsecsElapsed() / 1e9);
            chosen_exit =
                std::max(chosen_exit, chosen.end == vistrel::RoadResult::End::done ? 0 : 1);
            reason = chosen_request.notes.value(chosen_request.notes.size() - 1);
        };
        if (repeat % 2 == 0) {
            run_full();
            run_chosen();
        } else {
            run_chosen();
            run_full();
        }
    }
    const auto median = [](std::vector<double> times) {
        std::sort(times.begin(), times.end());
        return times[times.size() / 2];
    };
    const double full_s = median(full_times);
    const double chosen_s = median(chosen_times);

    std::printf("road %s\n", qPrintable(reason));
    std::printf("full_s %.3f\nchosen_s %.3f\n", full_s, chosen_s);
    // The FFprobe run both roads begin with; the rest of each is its FFmpeg runs.
    std::printf("probe_s %.3f\n", median(probe_times));
    std::printf("exit_codes %d %d\n", full_exit, chosen_exit);
    return full_exit == 0 && chosen_exit == 0 ? 0 : 1;
}
