// The roads that choose their images over the whole span first: one analysis run decodes the
// span once and hands every frame, at the shot analysis size, to the road's analysis; the images
// are chosen over all of it; then each is written at full size with every correction. Images
// close together are read by one run that decodes from the first to the last of them, an image
// far from the others by a seek of its own, as the seeking road writes an asked time.
#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>
#include <cstddef>
#include <memory>
#include <vector>

#include "extract/extract_command.h"
#include "extract/roads/road_runner.h"

namespace vistrel {

// Chosen images at most this far apart are read by one run that decodes from the first to the
// last of them: decoding a couple of seconds costs less than seeks of their own, which each
// decode from a keyframe and start FFmpeg again.
inline constexpr double STRETCH_GAP_SECONDS = 2.0;
// The most images one such run reads: its select expression holds a term for each, and FFmpeg's
// expressions refuse to nest past about a hundred.
inline constexpr std::size_t STRETCH_IMAGES = 32;

// Images read by one FFmpeg run, each from a seek of its own: every input holds a decoder's
// frames at full size, so a few at a time keep a 4K video's run within a few hundred MB; up to
// 1920 x 1080, six at a time stay near 300 MB and start FFmpeg a third less often.
inline constexpr std::size_t ANALYSED_IMAGES_PER_RUN = 4;
inline constexpr std::size_t ANALYSED_IMAGES_PER_RUN_UP_TO_HD = 6;
std::size_t analysed_images_per_run(const QSize& picture);
// The share of the video's bar the analysis takes; writing the images is the rest.
inline constexpr double ANALYSIS_SHARE = 0.85;

// The run that hands over every frame of the span at the analysis size (rgb24), each with its
// time.
ExtractionCommand analysis_command(const RoadAttempt& attempt);

// One image an analysis chose: its time from the start of the span, and what it knows of it.
struct AnalysedImage {
    double seconds = 0;
    ImageNotes notes = {};
};

// What a road of this kind does with the frames.
class FrameAnalysis {
  public:
    virtual ~FrameAnalysis() = default;
    // Frames in order, SHOT_ANALYSIS_BYTES of rgb24 each, with their times from the span's start.
    virtual void add(double seconds, const QByteArray& rgb) = 0;
    // Once every frame was added: the images, in time order.
    virtual std::vector<AnalysedImage> choose() = 0;
    // For the log, once the images are chosen.
    virtual QString summary() const = 0;
};

std::unique_ptr<RoadSteps> analysed_road(const RoadAttempt& attempt,
                                         std::unique_ptr<FrameAnalysis> analysis);

}  // namespace vistrel
