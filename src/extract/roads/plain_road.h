// The plain road: one FFmpeg run over the video's span, in every mode; the frame times of the
// modes that print them are collected for the images' names.
#pragma once

#include <memory>

#include "extract/extract_command.h"
#include "extract/roads/road_runner.h"

namespace vistrel {

// The plain road of `plan` with its one run, `command`.
std::unique_ptr<RoadSteps> plain_road(const VideoPlan& plan, ExtractionCommand command);

}  // namespace vistrel
