// The shot road of scene mode, a road that analyses the span first (analysed_road.h): every
// frame scored against the ones before, the shots decided over the scores, each shot's image
// read by a seek of its own.
#pragma once

#include <memory>
#include <vector>

#include "extract/roads/analysed_road.h"
#include "extract/roads/shot_detection.h"

namespace vistrel {

// The shot road of the attempt's plan: the analysis run, then each shot's image read by a seek
// of its own.
std::unique_ptr<RoadSteps> shot_road(const RoadAttempt& attempt);

// What the shot road notes of each image: how its shot began ("transition", also in the
// XMP) and how far the picture changed ("shot_score").
ImageNotes shot_notes(const ShotMark& mark);

// For the log: "14 shots: 3 after a dissolve or fade".
QString shots_summary(const std::vector<ShotMark>& shots);

}  // namespace vistrel
