// The roads by the plan's choice.
#include "extract/roads/roads.h"

#include "core/engine_events.h"
#include "extract/roads/picking_road.h"
#include "extract/roads/plain_road.h"
#include "extract/roads/reconstruction_road.h"
#include "extract/roads/seeking_road.h"
#include "extract/roads/shot_road.h"

namespace vistrel {

// Picks the road by the alternative held in plan.road, and builds it only when the returned
// factory is called, so each attempt gets fresh steps and its own GPU choice.
RoadFactory road_for(const VideoPlan& plan) {
    // The plan is captured by reference, so it must outlive the factory.
    return [&plan](const RoadAttempt& attempt) -> std::unique_ptr<RoadSteps> {
        // The visit needs a handler for each alternative: a new one without its own does not
        // compile.
        return std::visit(
            Overloaded{[&](const PlainRoad&) {
                           return plain_road(plan, build_ffmpeg_extract_command(
                                                       attempt.context, plan, attempt.use_gpu));
                       },
                       [&](const SeekingRoad&) { return seeking_road(attempt); },
                       [&](const PickingRoad&) { return picking_road(attempt); },
                       [&](const ShotRoad&) { return shot_road(attempt); },
                       [&](const ReconstructionRoad&) { return reconstruction_road(attempt); }},
            plan.road);
    };
}

}  // namespace vistrel
