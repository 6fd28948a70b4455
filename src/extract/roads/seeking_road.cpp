// The seeking road of interval mode.
#include "extract/roads/seeking_road.h"

#include <algorithm>
#include <cmath>

#include "extract/interval_math.h"
#include "extract/roads/road_kit.h"

namespace vistrel {

namespace {

// decide_seeking weighs the keyframe sample against the interval and words its reason for the log.
// When the seeking road is used, SeekingSteps first hands out runs that seek to their images, then
// at most one run that decodes the images near the end, and then nothing. The split between the
// two is fixed once, at construction, by seekable_images.
QString seconds_text(double seconds) {
    return QString::number(std::round(seconds * 1000.0) / 1000.0);
}

}  // namespace

SeekDecision decide_seeking(const KeyframeSample& sample, double interval,
                            std::optional<double> fps, std::optional<double> duration) {
    // Written as !(x > 0) so that a NaN is refused along with zero and negative values.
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
    // With an interval of 10 s, keyframes 5 s apart still pass and 5.1 s apart do not.
    if (*spacing > interval / 2.0) {
        return {false, QStringLiteral("keyframes up to %1 s apart: decoding every frame")
                           .arg(seconds_text(*spacing))};
    }
    return {true, QStringLiteral("keyframes at most %1 s apart: reading each image by seeking")
                      .arg(seconds_text(*spacing))};
}

namespace {

// The seekable images' count: those whose seek window lies well inside the video. The ones
// near its end are read by one run that decodes on to the end, which settles the last image
// exactly as the full decode does.
long long seekable_images(const VideoPlan& plan) {
    const double fps = *plan.fps;
    long long seekable = 0;
    // Counting stops at the first image too close to the end, so the seekable images are always 0
    // to seekable - 1 and the rest follow without a gap.
    while (seekable < *plan.image_count &&
           interval_image_time(plan.interval, plan.start, seekable) +
                   (2 * SEEK_MARGIN_FRAMES + 1) / fps <
               *plan.duration) {
        ++seekable;
    }
    return seekable;
}

class SeekingSteps final : public RoadSteps {
  public:
    explicit SeekingSteps(const RoadAttempt& attempt)
        : on_(attempt),
          images_(*attempt.plan.image_count),
          seekable_(seekable_images(attempt.plan)),
          seeks_(static_cast<std::size_t>(seekable_), SEEK_IMAGES_PER_RUN),
          written_(attempt.progress, images_) {}

    std::optional<RoadRun> next_run() override {
        if (rest_read_) {
            if (seekable_ < images_) {
                on_.progress.image(1.0, images_);  // its last lines may not all name an image
            }
            return std::nullopt;
        }
        RoadRun run;
        // The handler holds this object's address, so the steps must stay alive while the run is
        // read.
        run.on_line = [this](const QString& line) { written_.read(line); };
        if (const auto share = seeks_.next()) {
            std::vector<SeekImage> images;
            for (std::size_t k = share->first; k < share->first + share->count; ++k) {
                const auto index = static_cast<long long>(k);
                // Indexes start at 0 and temporary numbers at 1: index 16 is written as number 17.
                images.push_back({{on_.plan.interval, on_.plan.start, index}, index + 1});
            }
            run.command = seek_images_command(on_, images);
            return run;
        }
        // Set before the run is even started, which is enough because the next call comes only if
        // it ended well.
        rest_read_ = true;
        if (seekable_ == images_) {
            return std::nullopt;
        }
        run.command = build_ffmpeg_extract_command(on_.context, on_.plan, on_.use_gpu, {seekable_});
        return run;
    }

    ImageTiming timing() const override { return on_.plan.image_timing(); }

  private:
    // The copied attempt still refers to the caller's context, plan and progress, which must
    // outlive the road.
    RoadAttempt on_;
    long long images_;
    // Declared before seeks_, whose initialiser reads it; members are initialised in this order.
    long long seekable_;
    PerRun seeks_;
    WrittenImages written_;
    bool rest_read_ = false;
};

}  // namespace

std::unique_ptr<RoadSteps> seeking_road(const RoadAttempt& attempt) {
    return std::make_unique<SeekingSteps>(attempt);
}

}  // namespace vistrel
