// The worker's body: every listed video in turn, failures collected, then the summary and
// "finish" on the progress channel.
#pragma once

#include "batch/start_checks.h"
#include "core/video_list.h"
#include "extract/engine_context.h"

namespace vistrel {

void process_batch(const EngineContext& context, const VideoList& videos,
                   const BatchArguments& arguments);

}  // namespace vistrel
