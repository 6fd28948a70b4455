// The outputs made beside a video's final images: the manifest, the contact sheet and the H.265
// review video.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "core/choices.h"
#include "extract/engine_context.h"
#include "extract/final_images.h"
#include "review/shot_list.h"

namespace vistrel {

struct ReviewInputs {
    QString video_path;
    QString base_name;
    std::vector<ImageRecord> images;  // the final images with their times, sorted by name
    QString file_name;
    QString sheet_dir;  // where the contact sheet goes, decided with the images' folder
    ContactSheetChoices contact_sheet = {};
    ReviewVideoChoices review_video = {};
    QString images_dir = {};  // where the images are, and the manifest goes
    bool manifest = false;
    std::vector<ShotListFormat> shot_lists = {};  // the lists for editors asked for
    ShotList shot_list = {};  // the video's part of them; its images come from `images`
};

// The outputs beside a video's images that it got, for the batch's report.
struct ReviewFiles {
    std::optional<QString> contact_sheet;      // the page (JPEG, or PNG when JPEG failed)
    std::optional<QString> contact_sheet_pdf;  // when asked for and written
    std::optional<QString> review_video;
    std::optional<QString> manifest;
    QStringList shot_lists;

    bool operator==(const ReviewFiles&) const = default;
};

struct ReviewOutcome {
    ReviewFiles files;               // what was written
    std::optional<QString> failure;  // why the video fails, its images kept
};

// Makes the outputs `inputs` ask for, in turn: the contact sheet, the review video, the manifest,
// the shot lists. Each says in the log and the status line what it wrote. A contact sheet or
// review video that fails says so there too and the video goes on; a manifest or shot list that
// fails fails the video, since the tools that read them take them in place of the images'
// names.
ReviewOutcome make_review_outputs(const EngineContext& context, const ReviewInputs& inputs);

}  // namespace vistrel
