// Interval mode at the speed of seeking: each image read by a seek to the keyframe before it,
// when the video's keyframes are close compared with the interval; the very frames the full
// decode gives either way.
#pragma once

#include <QString>
#include <memory>
#include <optional>

#include "extract/roads/road_runner.h"
#include "ffmpeg_runtime/keyframes.h"

namespace vistrel {

// Videos shorter than this are decoded in full without a keyframe sample: their whole decode
// costs about what the sample and the seeks' start-up would.
inline constexpr double SEEK_MIN_DURATION = 30.0;

struct SeekDecision {
    bool seeking = false;
    QString reason;  // for the log: why this road
};

// Seeking pays when keyframes lie at most half an interval apart, in a container whose index
// lets FFmpeg seek to them exactly (MP4/MOV, Matroska/WebM), at a known rate and a duration of
// at least SEEK_MIN_DURATION.
SeekDecision decide_seeking(const KeyframeSample& sample, double interval,
                            std::optional<double> fps, std::optional<double> duration);

// The seeking road of the attempt's plan (interval mode, rate and duration known): runs of up
// to SEEK_IMAGES_PER_RUN images (road_kit), each from its own seek, then the images near the end of
// the video by one run that decodes from the first of them, exactly as the full decode ends.
// Progress per image written. With the plan's frames on the grid (packets_on_frame_grid), an
// image whose time is a frame's time seeks to that very frame, so a keyframe there is decoded
// alone.
std::unique_ptr<RoadSteps> seeking_road(const RoadAttempt& attempt);

}  // namespace vistrel
