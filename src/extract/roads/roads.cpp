// The roads by the plan's choice.
#include "extract/roads/roads.h"

#include "core/engine_events.h"
#include "extract/roads/picking_road.h"
#include "extract/roads/plain_road.h"
#include "extract/roads/seeking_road.h"
#include "extract/roads/shot_road.h"

namespace vistrel {

// Turns the plan's choice of road into a factory that builds fresh steps on each call, so a CPU
// retry inherits no state from the failed GPU attempt.
RoadFactory road_for(const EngineContext& context, const VideoPlan& plan) {
    // Both are captured by reference and must outlive the factory.
    return [&context, &plan](bool use_gpu,
                             const RoadProgress& progress) -> std::unique_ptr<RoadSteps> {
        // A road type added to the variant needs its own lambda here, or the visit does not
        // compile.
        return std::visit(
            Overloaded{
                [&](const PlainRoad&) {
                    return plain_road(plan, build_ffmpeg_extract_command(context, plan, use_gpu));
                },
                [&](const SeekingRoad&) { return seeking_road(context, plan, use_gpu, progress); },
                [&](const PickingRoad&) { return picking_road(context, plan, use_gpu, progress); },
                [&](const ShotRoad&) { return shot_road(context, plan, use_gpu, progress); }},
            plan.road);
    };
}

}  // namespace vistrel
