// What several roads share.
#include "extract/roads/road_kit.h"

#include <algorithm>
#include <cmath>

#include "extract/interval_math.h"
#include "extract/roads/ffmpeg_output.h"

namespace vistrel {

double image_seek_point(const VideoPlan& plan, double time) {
    // A seek lands on the keyframe at or before its point: one a hair before a frame that is
    // itself a keyframe would decode the whole group before it. On the grid, the image's own
    // frame has exactly its time and is the nearest; the frames before it do not count.
    // Elsewhere it aims a couple of frames early, for uneven frame times.
    const double fps = *plan.fps;
    const double place = time * fps;
    return plan.frames_on_grid && std::abs(place - std::round(place)) < 1e-9
               ? time
               : interval_seek_point(time, fps, SEEK_MARGIN_FRAMES);
}

ExtractionCommand seek_images_command(const RoadAttempt& attempt,
                                      const std::vector<SeekImage>& images) {
    const VideoPlan& plan = attempt.plan;
    const double fps = *plan.fps;
    std::vector<ExtractionCommand> singles;
    for (std::size_t i = 0; i < images.size(); ++i) {
        const GridImage& image = images[i].image;
        const double time = interval_image_time(image.interval, image.start, image.index);
        const double seek = image_seek_point(plan, time);
        const double seconds = time - seek + (SEEK_MARGIN_FRAMES + 0.5) / fps;
        singles.push_back(build_ffmpeg_image_command(attempt.context, plan, attempt.use_gpu, image,
                                                     seek, seconds, static_cast<int>(i),
                                                     images[i].number));
    }
    return side_by_side(singles);
}

std::optional<PerRun::Share> PerRun::next() {
    if (next_ >= total_) {
        return std::nullopt;
    }
    const Share share{next_, std::min(per_run_, total_ - next_)};
    next_ += share.count;
    return share;
}

void WrittenImages::read(const QString& line) {
    if (!is_written_image_line(line)) {
        return;
    }
    ++written_;
    const double done = static_cast<double>(written_) / static_cast<double>(std::max(1LL, total_));
    progress_.image(from_ + (to_ - from_) * done, std::min(written_, total_), total_);
}

}  // namespace vistrel
