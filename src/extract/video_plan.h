// What was decided about one video at its start, once: the options as read for it, where its
// images go and what they are called, the mode and its times, what the source needs, and its
// slice of the batch's progress bar. Every road, attempt and output reads it from here.
#pragma once

#include <QString>
#include <optional>

#include "core/choices.h"
#include "core/options.h"
#include "extract/output_naming.h"
#include "extract/source_corrections.h"
#include "extract/video_naming.h"

namespace vistrel {

// A video's slice of the batch's progress bar: video `index` of `total`, from 1.
struct ProgressSlice {
    int index = 1;
    int total = 1;

    // The bar's percentage once `fraction` (0 to 1) of this video is done.
    double percent(double fraction) const;

    bool operator==(const ProgressSlice&) const = default;
};

struct VideoPlan {
    QString video_path;
    OutputNaming naming;                     // the images' folder and base name
    std::optional<double> interval;          // interval mode only
    std::optional<int> jpg_quality_percent;  // jpg only
    std::optional<double> in_sec;
    std::optional<double> out_sec;
    std::optional<double> fps;  // FFprobe's rate: interval images are the frames it names
    std::optional<double> duration = {};
    ExtractMode mode = ExtractMode::interval;
    double scene_threshold = 0.1;  // scene mode: the score that starts a shot
    ImageFormat format = ImageFormat::jpg;
    QString extension = QStringLiteral("jpg");  // the images', lower case
    bool overwrite = true;                      // FFmpeg replaces images of the same temporary name
    bool timecode_names = true;
    bool frame_number_names = false;
    bool use_gpu = false;  // a GPU decode is tried first
    // How much earlier any seek aims (seek_lead of the keyframe sample), so that the keyframe
    // FFmpeg decodes from shows the first frame wanted; the frames before it are dropped.
    double seek_lead = 0;
    SourceFilters corrections = {};  // what the source needs (plan_source_corrections)
    ProgressSlice slice = {};

    QString file_name() const;  // the video's, for the texts
    // Seconds of the video a run reads, In to Out or the end; unknown without a duration.
    std::optional<double> span() const;
    FinalNaming final_naming() const;
};

// The choices of `plan` as `options` hold them now: mode, scene threshold, format, overwriting,
// the GPU and the parts of the images' names.
void read_plan_choices(VideoPlan& plan, const OptionStore& options);

}  // namespace vistrel
