// What several roads build and count the same way: images read each by a seek of its own,
// items handed out a run's worth at a time, and the bar moved by the images FFmpeg writes. A
// road brings only its own commands and readers.
#pragma once

#include <QString>
#include <cstddef>
#include <optional>
#include <vector>

#include "extract/extract_command.h"
#include "extract/roads/road_runner.h"

namespace vistrel {

// Images, or windows of frames, read by one FFmpeg run, each from a seek of its own: one
// input and one output each, so memory and open files stay small however long the video.
inline constexpr std::size_t SEEK_IMAGES_PER_RUN = 16;

// An image read by a seek of its own: the frame `image` names, written as temporary number
// `number`.
struct SeekImage {
    GridImage image;
    long long number = 1;
};

// Where a run that reads the frame nearest `time` (seconds from the source's start) seeks to,
// before the plan's keyframe lead.
double image_seek_point(const VideoPlan& plan, double time);

// One run that reads each of `images` by a seek of its own, side by side: one input and one
// output each, so memory and open files stay small however many runs a video takes. Each
// image prints its "showinfo" line as it is written.
ExtractionCommand seek_images_command(const RoadAttempt& attempt,
                                      const std::vector<SeekImage>& images);

// Items 0..total-1 handed out in order, up to `per_run` for each run.
class PerRun {
  public:
    struct Share {
        std::size_t first = 0;
        std::size_t count = 0;
    };

    PerRun(std::size_t total, std::size_t per_run) : total_(total), per_run_(per_run) {}

    // The next run's share, or nothing once every item is handed out.
    std::optional<Share> next();

  private:
    std::size_t total_;
    std::size_t per_run_;
    std::size_t next_ = 0;
};

// The images FFmpeg writes, counted by the line each prints, moving the video's bar from
// `from` to `to` as they come: "image {written} of {total}".
class WrittenImages {
  public:
    WrittenImages(const RoadProgress& progress, long long total, double from = 0, double to = 1)
        : progress_(progress), total_(total), from_(from), to_(to) {}

    void read(const QString& line);
    long long written() const { return written_; }

  private:
    const RoadProgress& progress_;
    long long total_;
    double from_;
    double to_;
    long long written_ = 0;
};

}  // namespace vistrel
