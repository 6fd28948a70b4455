// The seeking road of interval mode.
#include "extract/interval_seek.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>

#include "core/ffmpeg_job.h"
#include "extract/final_images.h"
#include "extract/interval_math.h"
#include "extract/time_values.h"

namespace vistrel {

namespace {

QString seconds_text(double seconds) {
    return QString::number(std::round(seconds * 1000.0) / 1000.0);
}

}  // namespace

IntervalRoad choose_interval_road(const KeyframeSample& sample, double interval,
                                  std::optional<double> fps, std::optional<double> duration) {
    if (!fps || !(*fps > 0) || !duration || !(*duration > 0)) {
        return {false, QStringLiteral("frame rate or duration unknown: decoding every frame")};
    }
    if (*duration < SEEK_MIN_DURATION) {
        return {false, QStringLiteral("a short video: decoding every frame")};
    }
    if (!has_seek_index(sample.format_name)) {
        return {false, QStringLiteral("no seek index in this container: decoding every frame")};
    }
    const auto spacing = keyframe_spacing(sample);
    if (!spacing) {
        return {false, sample.keyframes.empty()
                           ? QStringLiteral("keyframes not found: decoding every frame")
                           : QStringLiteral("one keyframe in the first %1 s: decoding every frame")
                                 .arg(seconds_text(sample.seconds_read))};
    }
    if (*spacing > interval / 2.0) {
        return {false, QStringLiteral("keyframes up to %1 s apart: decoding every frame")
                           .arg(seconds_text(*spacing))};
    }
    return {true, QStringLiteral("keyframes at most %1 s apart: reading each image by seeking")
                      .arg(seconds_text(*spacing))};
}

ExtractionCommand build_ffmpeg_seek_command(const EngineContext& context, const VideoPlan& plan,
                                            long long first, long long count, bool use_gpu) {
    const double fps = plan.fps.value_or(1.0);
    const double interval = plan.interval;
    const double start = plan.start;
    ExtractionCommand merged;
    for (long long k = first; k < first + count; ++k) {
        // Each image's own single-image command side by side with the others': its input (the
        // seek, the reading limit, the video) and its output (filter, encoder, file).
        ImageRange one;
        one.first_image = k;
        one.image_limit = 1;
        one.input_index = static_cast<int>(k - first);
        one.show_frames = true;
        const double time = interval_image_time(interval, start, k);
        // A seek lands on the keyframe at or before its point: one a hair before a frame that
        // is itself a keyframe would decode the whole group before it. On the grid, the image's
        // own frame has exactly its time and is the nearest; the frames before it do not count.
        const double place = time * fps;
        if (plan.frames_on_grid && std::abs(place - std::round(place)) < 1e-9) {
            one.seek_point = time;
        }
        one.input_seconds = time -
                            one.seek_point.value_or(interval_seek_point(time, fps, SEEK_MARGIN_FRAMES)) +
                            (SEEK_MARGIN_FRAMES + 0.5) / fps;
        const ExtractionCommand single = build_ffmpeg_extract_command(context, plan, use_gpu, one);
        if (k == first) {
            merged.head = single.head;
        }
        // One decoder per image, each decoding a handful of frames: a thread per core for
        // each of them costs more to start than it saves (a third of the run's time here).
        merged.input << QStringLiteral("-threads") << QStringLiteral("1") << single.input;
        merged.output << single.output;
    }
    return merged;
}

RunResult run_interval_by_seeking(const EngineContext& context, const VideoPlan& plan,
                                  bool use_gpu) {
    const double fps = *plan.fps;
    const double duration = *plan.duration;
    const double interval = plan.interval;
    const double start = plan.start;
    const QString format = plan.extension();
    const VideoOutput& naming = plan.output;
    const QString file_name = plan.file_name();
    const long long images = *plan.image_count;
    // Images whose seek window lies well inside the video are read by seeking; the ones near
    // its end by one run that decodes on to the end, which settles the last image exactly as
    // the full decode does.
    long long seekable = 0;
    while (seekable < images &&
           interval_image_time(interval, start, seekable) + (2 * SEEK_MARGIN_FRAMES + 1) / fps <
               duration) {
        ++seekable;
    }
    const auto progress = [&](long long done) {
        post_progress(context.events, plan.slice.percent(static_cast<double>(done) / images),
                      QStringLiteral("%1: image %2 of %3")
                          .arg(file_name, QString::number(done), QString::number(images)));
    };
    static const QRegularExpression SHOWINFO_FRAME(QStringLiteral("Parsed_showinfo_\\d+ @ .* n:"));
    long long done = 0;
    const auto on_line = [&](const QString& line) {
        if (SHOWINFO_FRAME.match(line).hasMatch()) {
            progress(++done);
        }
    };
    const auto run = [&](const ExtractionCommand& command) {
        const QStringList arguments = command.arguments();
        const JobResult job =
            run_ffmpeg_job(context.run_control, arguments.value(0), arguments.mid(1), on_line);
        return RunResult{job.exit_code, job.tail, {}};
    };

    remove_temp_images(naming.output_dir, naming.base_name, format);
    RunResult result;
    const auto stopped = [&] {
        return context.run_control.cancel_requested() || result.exit_code != 0;
    };
    for (long long first = 0; first < seekable && !stopped(); first += SEEK_IMAGES_PER_RUN) {
        const long long count = std::min(SEEK_IMAGES_PER_RUN, seekable - first);
        result = run(build_ffmpeg_seek_command(context, plan, first, count, use_gpu));
    }
    if (!stopped() && seekable < images) {
        ImageRange rest;
        rest.first_image = seekable;
        result = run(build_ffmpeg_extract_command(context, plan, use_gpu, rest));
        progress(images);
    }
    if (stopped()) {
        remove_temp_images(naming.output_dir, naming.base_name, format);
    }
    return result;
}

}  // namespace vistrel
