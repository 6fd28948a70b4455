// Which road a plan's images take, as the road runner wants it.
#pragma once

#include <functional>

#include "extract/roads/road_runner.h"
#include "extract/video_plan.h"

namespace vistrel {

// The road of `plan`, made anew for each attempt.
RoadFactory road_for(const VideoPlan& plan);

// What makes a plan's road: road_for, or a test's own road in its place.
using RoadChooser = std::function<RoadFactory(const VideoPlan& plan)>;

}  // namespace vistrel
