// Which road a plan's images take, as the road runner wants it.
#pragma once

#include "extract/engine_context.h"
#include "extract/roads/road_runner.h"
#include "extract/video_plan.h"

namespace vistrel {

// The road of `plan`, made anew for each attempt.
RoadFactory road_for(const EngineContext& context, const VideoPlan& plan);

}  // namespace vistrel
