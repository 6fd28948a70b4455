// Interval images from the sharpest frame near each time. One FFmpeg run hands over the frames
// of every window as raw pictures (the whole video decoded once, or each window read by a seek
// when the plan seeks); each is scored as it comes and only the frames that may still win are
// kept. The chosen frames then go, as they were decoded, through the rest of the plain road's
// filters and its encoder, so each image is exactly the one the plain road gives for that frame.
#pragma once

#include <optional>

#include "extract/engine_context.h"
#include "extract/ffmpeg_runner.h"
#include "extract/sharpness.h"
#include "extract/video_plan.h"

namespace vistrel {

// Why the plan cannot pick (no frame rate, no duration, a pixel format without a luma plane);
// nothing when it can.
std::optional<QString> picking_problem(const VideoPlan& plan);

// Runs the picking road for `plan` (interval mode, picking possible): the result's
// selected_times are the chosen frames' times from In (the asked time for a frame that did not
// move), its picks what was asked and chosen. Progress as the windows are read; Cancel stops the
// running FFmpeg; a failed or stopped road leaves no temporary file.
RunResult run_sharpest(const EngineContext& context, const VideoPlan& plan, bool use_gpu);

}  // namespace vistrel
