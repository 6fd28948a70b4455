// What was decided about one video at its start, once: the options as read for it, where its
// images go and what they are called, the mode and its times, what the source needs, the road
// its interval images take, the review outputs' choices and its slice of the batch's progress
// bar. It is made by one function and never changed after; every road, attempt and output
// reads it from here.
#pragma once

#include <QSize>
#include <QString>
#include <QStringList>
#include <optional>
#include <set>

#include "core/choices.h"
#include "core/options.h"
#include "extract/final_images.h"
#include "extract/source_corrections.h"
#include "extract/video_output.h"
#include "ffmpeg_runtime/media_metadata.h"

namespace vistrel {

// Fixed at Start and handed to the worker.
struct BatchArguments {
    std::optional<double> interval;          // interval mode only
    std::optional<int> jpg_quality_percent;  // jpg only
    std::optional<double> in_sec;
    std::optional<double> out_sec;

    bool operator==(const BatchArguments&) const = default;
};

// A video's slice of the batch's progress bar: video `index` of `total`, from 1.
struct ProgressSlice {
    int index = 1;
    int total = 1;

    // The bar's percentage once `fraction` (0 to 1) of this video is done.
    double percent(double fraction) const;

    bool operator==(const ProgressSlice&) const = default;
};

// The options a video's plan takes, read from the store at once.
struct PlanChoices {
    ExtractMode mode = ExtractMode::interval;
    double scene_threshold = 0;  // scene mode: the score that starts a shot
    ImageFormat format = ImageFormat::jpg;
    QString other_format = {};  // the extension asked for, when no listed format
    bool overwrite = true;      // FFmpeg replaces images of the same temporary name
    bool timecode_names = true;
    bool frame_number_names = false;
    bool use_gpu = false;        // a GPU decode is tried first
    bool pick_sharpest = false;  // interval images from the sharpest frame near each time
    ContactSheetChoices contact_sheet = {};
    ReviewVideoChoices review_video = {};

    // The images' extension, lower case.
    QString extension() const;
};
PlanChoices read_plan_choices(const OptionStore& options);

// How much of the video's start the probe samples for keyframes, when a run may seek: every
// interval run, and the other modes only when they start at In.
std::optional<double> keyframe_sample_for(const PlanChoices& choices,
                                          const BatchArguments& arguments);

// A decoded frame as FFmpeg hands it to the filters (turned by the display rotation): what the
// picking road needs to take frames out of FFmpeg and give them back unchanged.
struct SourcePicture {
    QString pixel_format;
    QSize size;
    QString sample_aspect_ratio;  // "16:11", as turned
    QString color_range;
    QString color_space;
    QString color_primaries;
    QString color_transfer;
};

struct VideoPlan : PlanChoices {
    QString video_path;
    VideoOutput output;  // the images' folder and base name
    std::optional<double> interval;
    std::optional<int> jpg_quality_percent;
    std::optional<double> in_sec;
    std::optional<double> out_sec;
    std::optional<double> fps;  // FFprobe's rate: interval images are the frames it names
    std::optional<double> duration;
    // How much earlier any seek aims (seek_lead of the keyframe sample), so that the keyframe
    // FFmpeg decodes from shows the first frame wanted; the frames before it are dropped.
    double seek_lead = 0;
    SourceFilters corrections;  // what the source needs, on every road and attempt
    // Interval images read by seeking (choose_interval_road), and whether a seek may aim at a
    // frame's own time (packets_on_frame_grid).
    bool seeking = false;
    bool frames_on_grid = false;
    SourcePicture picture;
    ProgressSlice slice;
    // For the log, once, when the video is extracted: the corrections, then the road's reason.
    QStringList notes;

    QString file_name() const;  // the video's, for the texts
    // Seconds of the video a run reads, In to Out or the end; unknown without a duration.
    std::optional<double> span() const;
    FinalNaming final_naming() const;
};

// The plan of the video at `video_path`. `filters`: what this FFmpeg has, if known.
VideoPlan make_video_plan(const PlanChoices& choices, const BatchArguments& arguments,
                          const QString& video_path, const VideoMetadata& metadata,
                          const VideoOutput& output, ProgressSlice slice = {},
                          const std::optional<std::set<QString>>& filters = std::nullopt);

}  // namespace vistrel
