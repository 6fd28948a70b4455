// The shot road of scene mode: one analysis run decodes the span once and hands Vistrel every
// frame at the analysis size, which it scores; the shots are decided over the scores; then each
// shot's image is written at full size with every correction, read by a seek of its own, as the
// seeking road writes an asked time.
#pragma once

#include <QSize>

#include <cstddef>
#include <memory>
#include <vector>

#include "extract/extract_command.h"
#include "extract/roads/road_runner.h"
#include "extract/roads/shot_detection.h"

namespace vistrel {

// Images read by one FFmpeg run, each from a seek of its own: every input holds a decoder's
// frames at full size, so a few at a time keep a 4K video's run within a few hundred MB; up to
// 1920 x 1080, six at a time stay near 300 MB and start FFmpeg a third less often.
inline constexpr std::size_t SHOT_IMAGES_PER_RUN = 4;
inline constexpr std::size_t SHOT_IMAGES_PER_RUN_UP_TO_HD = 6;
std::size_t shot_images_per_run(const QSize& picture);
// The share of the video's bar the analysis takes; writing the images is the rest.
inline constexpr double SHOT_ANALYSIS_SHARE = 0.85;

// The run that hands over every frame of the span at the analysis size (rgb24), each with its
// time.
ExtractionCommand analysis_command(const RoadAttempt& attempt);

// The shot road of the attempt's plan: the analysis run, then each shot's image read by a seek
// of its own.
std::unique_ptr<RoadSteps> shot_road(const RoadAttempt& attempt);

// What the shot road notes of each image: how its shot began ("transition", also in the
// XMP) and how far the picture changed ("shot_score").
ImageNotes shot_notes(const ShotMark& mark);

// For the log: "14 shots: 3 after a dissolve or fade".
QString shots_summary(const std::vector<ShotMark>& shots);

}  // namespace vistrel
