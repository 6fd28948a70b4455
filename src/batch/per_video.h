// One video of a batch: metadata, reuse or GPU-then-CPU extraction, naming, review outputs.
#pragma once

#include <QString>

#include "batch/start_checks.h"
#include "extract/engine_context.h"

namespace vistrel {

// The number of final images, or -1 when Cancel stopped an FFmpeg run. Throws PipelineError
// with "FFmpeg failed on {file name}." and FFmpeg's last lines when the CPU run fails, or with
// the system's text when the output folder cannot be made.
int run_one_video(const EngineContext& context, const QString& video_path,
                  const BatchArguments& arguments, int file_index, int total_files);

}  // namespace vistrel
