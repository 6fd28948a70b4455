// Review outputs made from a video's final images: the contact sheet and the H.265 review video.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "extract/engine_context.h"
#include "extract/output_naming.h"

namespace vistrel {

struct ReviewInputs {
    QString video_path;
    QString base_name;
    std::vector<ImageRecord> images;  // the final images with their times, sorted by name
    std::optional<double> interval;
    double start_time = 0;
    std::optional<double> fps;
    QString file_name;
    std::vector<double> selected_times;  // none on the reuse road
};

// Each does nothing unless its option is on, and reports its own failures (a status line and a
// log line); neither fails the video.
void maybe_generate_contact_sheet(const EngineContext& context, const ReviewInputs& inputs);
void maybe_generate_review_video(const EngineContext& context, const ReviewInputs& inputs);

}  // namespace vistrel
