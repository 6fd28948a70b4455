// The picking road's FFmpeg commands: the runs that hand over the frames of the windows as raw
// pictures, and the run that encodes the chosen frames as the plain road would.
#pragma once

#include <QString>
#include <cstddef>
#include <vector>

#include "extract/engine_context.h"
#include "extract/extract_command.h"
#include "extract/roads/sharpness.h"
#include "extract/video_plan.h"

namespace vistrel {

// A run's inputs and the filter that hands over the frames of windows [first, first + count).
struct CandidateRun {
    ExtractionCommand command;
    std::vector<double> input_starts;  // where each input's frame times count from
    double decoded_seconds = 0;        // how much of the video the run reads, for the bar
};

// The run of windows [first, first + count): the whole span decoded once, or each window read
// by a seek of its own, as the plan's picking road decodes.
CandidateRun candidate_run(const EngineContext& context, const VideoPlan& plan, bool use_gpu,
                           const std::vector<PickWindow>& windows, std::size_t first,
                           std::size_t count);

// The chosen frames, as they were decoded, through the plain road's last filters and encoder.
ExtractionCommand encode_command(const EngineContext& context, const VideoPlan& plan,
                                 const QString& frames_file, const RawFrameLayout& layout);

}  // namespace vistrel
