// The seeking road of interval mode.
#include "extract/roads/seeking_road.h"

#include <algorithm>
#include <cmath>

#include "extract/final_images.h"
#include "extract/interval_math.h"
#include "extract/roads/ffmpeg_output.h"
#include "extract/time_values.h"

namespace vistrel {

namespace {

QString seconds_text(double seconds) {
    return QString::number(std::round(seconds * 1000.0) / 1000.0);
}

}  // namespace

SeekDecision decide_seeking(const KeyframeSample& sample, double interval,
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
    std::vector<ExtractionCommand> singles;
    for (long long k = first; k < first + count; ++k) {
        // Each image's own single-image command side by side with the others': its input (the
        // seek, the reading limit, the video) and its output (filter, encoder, file).
        ImageRange one;
        one.first_image = k;
        one.image_limit = 1;
        const double time = interval_image_time(interval, start, k);
        // A seek lands on the keyframe at or before its point: one a hair before a frame that
        // is itself a keyframe would decode the whole group before it. On the grid, the image's
        // own frame has exactly its time and is the nearest; the frames before it do not count.
        const double place = time * fps;
        if (plan.frames_on_grid && std::abs(place - std::round(place)) < 1e-9) {
            one.seek_point = time;
        }
        one.input_seconds =
            time - one.seek_point.value_or(interval_seek_point(time, fps, SEEK_MARGIN_FRAMES)) +
            (SEEK_MARGIN_FRAMES + 0.5) / fps;
        singles.push_back(build_ffmpeg_extract_command(context, plan, use_gpu, one,
                                                       {static_cast<int>(k - first), true}));
    }
    return side_by_side(singles);
}

namespace {

class SeekingSteps final : public RoadSteps {
  public:
    SeekingSteps(const EngineContext& context, const VideoPlan& plan, bool use_gpu,
                 const RoadProgress& progress)
        : context_(context),
          plan_(plan),
          use_gpu_(use_gpu),
          progress_(progress),
          images_(*plan.image_count) {
        // Images whose seek window lies well inside the video are read by seeking; the ones
        // near its end by one run that decodes on to the end, which settles the last image
        // exactly as the full decode does.
        const double fps = *plan.fps;
        while (seekable_ < images_ && interval_image_time(plan.interval, plan.start, seekable_) +
                                              (2 * SEEK_MARGIN_FRAMES + 1) / fps <
                                          *plan.duration) {
            ++seekable_;
        }
    }

    std::optional<RoadRun> next_run() override {
        if (rest_read_) {
            if (seekable_ < images_) {
                progress_.image(1.0, images_);  // its last lines may not all name an image
            }
            return std::nullopt;
        }
        RoadRun run;
        run.on_line = [this](const QString& line) {
            if (is_written_image_line(line)) {
                ++done_;
                progress_.image(static_cast<double>(done_) / static_cast<double>(images_), done_);
            }
        };
        if (next_ < seekable_) {
            const long long count = std::min(SEEK_IMAGES_PER_RUN, seekable_ - next_);
            run.command = build_ffmpeg_seek_command(context_, plan_, next_, count, use_gpu_);
            next_ += count;
            return run;
        }
        rest_read_ = true;
        if (seekable_ == images_) {
            return std::nullopt;
        }
        ImageRange rest;
        rest.first_image = seekable_;
        run.command = build_ffmpeg_extract_command(context_, plan_, use_gpu_, rest);
        return run;
    }

    ImageTiming timing() const override { return plan_.image_timing(); }

  private:
    const EngineContext& context_;
    const VideoPlan& plan_;
    bool use_gpu_;
    const RoadProgress& progress_;
    long long images_;
    long long seekable_ = 0;
    long long next_ = 0;  // the first image of the next seeking run
    long long done_ = 0;  // images written, by the lines FFmpeg prints for them
    bool rest_read_ = false;
};

}  // namespace

std::unique_ptr<RoadSteps> seeking_road(const EngineContext& context, const VideoPlan& plan,
                                        bool use_gpu, const RoadProgress& progress) {
    return std::make_unique<SeekingSteps>(context, plan, use_gpu, progress);
}

}  // namespace vistrel
