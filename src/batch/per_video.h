// One video of a batch: metadata, reuse or GPU-then-CPU extraction, naming, review outputs.
#pragma once

#include <QString>
#include <vector>

#include "batch/start_checks.h"
#include "extract/engine_context.h"
#include "extract/output_naming.h"
#include "extract/video_naming.h"
#include "review/review_outputs.h"

namespace vistrel {

struct VideoResult {
    int images = 0;  // the number of final images, or -1 when Cancel stopped the video
    bool reused = false;
    OutputNaming naming;
    std::vector<ImageRecord> records;  // the final images, sorted by name
    ReviewFiles review;
};

// What a video gave: its images, or -1 images when Cancel stopped it. Throws PipelineError with
// "FFmpeg failed on {file name}." and FFmpeg's last lines when the CPU run fails, or with the
// system's words when the output folder cannot be made or an image cannot be renamed. A video
// that fails or is cancelled leaves none of its temporary images, nor an output folder it
// created and left empty. `names` keeps the output folders of the batch's videos apart.
VideoResult run_one_video(const EngineContext& context, const QString& video_path,
                          const BatchArguments& arguments, int file_index, int total_files,
                          BatchOutputNames& names);

}  // namespace vistrel
