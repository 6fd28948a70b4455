// The planner: the options as they stand and a video's probe made into its plan, with the road
// its images take and every number the roads need, decided once.
#pragma once

#include <QString>
#include <optional>
#include <set>

#include "core/options.h"
#include "extract/video_plan.h"
#include "ffmpeg_runtime/video_probe.h"

namespace vistrel {

PlanChoices read_plan_choices(const OptionStore& options);

// How much of the video's start the probe samples for keyframes, when a run may seek: every
// interval run, and the other modes only when they start at In.
std::optional<double> keyframe_sample_for(const PlanChoices& choices, const StartNumbers& numbers);

// The plan of the video at `video_path`. `filters`: what this FFmpeg has, if known.
VideoPlan make_video_plan(const PlanChoices& choices, const StartNumbers& numbers,
                          const QString& video_path, const VideoProbe& probe,
                          const VideoOutput& output, ProgressSlice slice = {},
                          const std::optional<std::set<QString>>& filters = std::nullopt);

// Why the plan's span from In to Out (or the end) holds no frame of its video: In at or past the
// end, or In and Out both between two frames; or why its mode cannot read it (3D reconstruction
// without a frame rate). Nothing when a frame lies there or it cannot be told (no duration, no
// frame rate).
std::optional<QString> empty_span_reason(const VideoPlan& plan);

}  // namespace vistrel
