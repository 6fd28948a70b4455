// One video of a batch: metadata, reuse or GPU-then-CPU extraction, naming, review outputs.
#pragma once

#include <QString>
#include <optional>
#include <vector>

#include "batch/start_checks.h"
#include "extract/engine_context.h"
#include "extract/final_images.h"
#include "extract/roads/roads.h"
#include "extract/video_output.h"
#include "review/review_outputs.h"

namespace vistrel {

// How a video that did not fail ended.
enum class VideoEnd {
    extracted,  // this run wrote its images
    reused,     // the images already there were kept
    cancelled,  // Cancel stopped it; it left no images
};

struct VideoResult {
    VideoEnd end = VideoEnd::extracted;
    int images = 0;  // the final images
    VideoOutput output;
    std::vector<ImageRecord> records;  // the final images, sorted by name
    ReviewFiles review;
    // Why the video failed after its images were saved (its manifest could not be written).
    std::optional<QString> failure;
};

// What a video gave: its images, or that Cancel stopped it. Throws PipelineError with
// "FFmpeg failed on {file name}." and FFmpeg's last lines when the CPU run fails ("FFmpeg could
// not read {file name} as a video: {cause}." when it could not open the video), or with the
// system's words when the output folder cannot be made or an image cannot be renamed. A video
// that fails or is cancelled leaves none of its temporary images, nor an output folder it
// created and left empty. `options` are read once, as the video starts. `slice` is its place in
// the batch. `names` keeps the output folders of the batch's videos apart. `roads` makes the
// plan's road.
VideoResult run_one_video(const EngineContext& context, const OptionStore& options,
                          const QString& video_path, const StartNumbers& numbers,
                          ProgressSlice slice, bool manifest, BatchOutputNames& names,
                          const RoadChooser& roads = road_for);

}  // namespace vistrel
