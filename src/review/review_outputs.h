// Review outputs made from a video's final images: the contact sheet and the H.265 review video.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "core/choices.h"
#include "extract/engine_context.h"
#include "extract/final_images.h"

namespace vistrel {

struct ReviewInputs {
    QString video_path;
    QString base_name;
    std::vector<ImageRecord> images;  // the final images with their times, sorted by name
    QString file_name;
    QString sheet_dir;  // where the contact sheet goes, decided with the images' folder
    ContactSheetChoices contact_sheet = {};
    ReviewVideoChoices review_video = {};
};

// The outputs beside a video's images that it got, for the batch's report.
struct ReviewFiles {
    std::optional<QString> contact_sheet;      // the page (JPEG, or PNG when JPEG failed)
    std::optional<QString> contact_sheet_pdf;  // when asked for and written
    std::optional<QString> review_video;
    std::optional<QString> manifest;

    bool operator==(const ReviewFiles&) const = default;
};

// Each does nothing unless its choices want it, and reports its own failures (a status line and a
// log line); neither fails the video. Each gives what it wrote.
ReviewFiles maybe_generate_contact_sheet(const EngineContext& context, const ReviewInputs& inputs);
std::optional<QString> maybe_generate_review_video(const EngineContext& context,
                                                   const ReviewInputs& inputs);

}  // namespace vistrel
