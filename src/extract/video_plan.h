// What was decided about one video at its start, once: the options as read for it, where its
// images go and what they are called, the mode and its resolved times, what the source needs,
// the road its images take, the review outputs' choices and its slice of the batch's progress
// bar. A plan is made by the planner (video_planner.h) and never changed after; every road,
// attempt and output reads it from here and works nothing out again.
#pragma once

#include <QSize>
#include <QString>
#include <QStringList>
#include <optional>
#include <variant>

#include "core/choices.h"
#include "extract/final_images.h"
#include "extract/raw_frame_layout.h"
#include "extract/source_corrections.h"
#include "extract/video_output.h"

namespace vistrel {

// The numbers typed for the batch (interval, quality, In and Out), checked at Start and handed
// to the worker.
struct StartNumbers {
    std::optional<double> interval;          // interval mode only
    std::optional<int> jpg_quality_percent;  // jpg only
    std::optional<double> in_sec;
    std::optional<double> out_sec;

    bool operator==(const StartNumbers&) const = default;
};

// A video's slice of the batch's progress bar: video `index` of `total`, from 1.
struct ProgressSlice {
    int index = 1;
    int total = 1;

    // The bar's percentage once `fraction` (0 to 1) of this video is done.
    double percent(double fraction) const;
    // The share of this video done (0 to 1) when the bar stands at `percent`.
    double fraction_of(double percent) const;

    bool operator==(const ProgressSlice&) const = default;
};

// The options a video's plan takes, read from the store at once.
struct PlanChoices {
    ExtractMode mode = ExtractMode::interval;
    double scene_threshold = 0;  // scene mode: the score that starts a shot
    ImageFormat format = ImageFormat::jpg;
    QString other_format = {};  // the extension asked for, when no listed format
    // "Bypass existing files": final images already in the folder are kept and reused, and no
    // image of the same name is replaced.
    bool keep_existing = false;
    bool timecode_names = true;
    bool frame_number_names = false;
    bool use_gpu = false;         // a GPU decode is tried first
    bool pick_sharpest = false;   // asked for; whether it happens is the plan's road
    bool adaptive_shots = false;  // likewise: shots found by analysis, in scene mode
    // The video's date, place and camera written into each image: JPG and PNG only, as EXR and
    // DPX keep headers of their own.
    bool image_metadata = false;
    SceneSensitivity scene_sensitivity = SceneSensitivity::high;
    OutputPlace output_place = {};
    ContactSheetChoices contact_sheet = {};
    ReviewVideoChoices review_video = {};
    std::vector<ShotListFormat> shot_lists = {};  // the lists for editors, beside the images
    int reconstruction_images = 0;  // 3D reconstruction mode: the count spread over the motion

    // The images' extension, lower case.
    QString extension() const;
};

// How a run's images get their final names, for images of `base_name` in `output_dir`.
FinalNaming final_naming(const PlanChoices& choices, const QString& output_dir,
                         const QString& base_name, const QString& extension);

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

// The roads a video's images take. Every mode can take the plain road: one FFmpeg run over the
// span. Interval images of a video with close keyframes take the seeking road (a seek per
// image). Interval images picked as the sharpest near each time take the picking road, which
// decodes the whole span once or reads each window by a seek. Shots in scene mode may be found
// by analysis instead of FFmpeg's scene score.
struct PlainRoad {
    bool operator==(const PlainRoad&) const = default;
};
struct SeekingRoad {
    bool operator==(const SeekingRoad&) const = default;
};
struct PickingRoad {
    enum class Decode { whole, seek };
    Decode decode = Decode::whole;
    RawFrameLayout layout;  // of the frames it scores, as FFmpeg hands them over

    bool operator==(const PickingRoad&) const = default;
};
// Shots found by analysis: the span decoded once at a small size and scored, then each shot's
// first settled frame written, by the rules of the plan's scene sensitivity (analysed_road).
struct ShotRoad {
    bool operator==(const ShotRoad&) const = default;
};
// Frames for 3D reconstruction: the span decoded once at a small size and scored for sharpness
// and camera motion, then each chosen frame written (analysed_road).
struct ReconstructionRoad {
    bool operator==(const ReconstructionRoad&) const = default;
};
using Road = std::variant<PlainRoad, SeekingRoad, PickingRoad, ShotRoad, ReconstructionRoad>;

struct VideoPlan : PlanChoices {
    QString video_path;
    VideoOutput output;  // the images' folder and base name
    // As asked: a run seeks only when In was given, and Out limits it only when given.
    std::optional<double> in_sec;
    std::optional<double> out_sec;
    // Resolved once. `interval` is the asked spacing in interval mode (1 s elsewhere, where
    // nothing reads it), `start` In or 0, `end` Out or the video's end (unknown without both),
    // `image_count` the interval images before the end (at least one; unknown without an end).
    double interval = 1.0;
    double start = 0;
    std::optional<double> end;
    std::optional<long long> image_count;
    int jpg_quality = 0;         // percent, the default when none was given
    std::optional<double> fps;   // FFprobe's rate: interval images are the frames it names
    bool variable_rate = false;  // the frames come at uneven times; `fps` is their average
    std::optional<double> duration;
    QString timecode;  // the start timecode the video is tagged with, if any
    // How much earlier any seek aims (seek_lead of the keyframe sample), so that the keyframe
    // FFmpeg decodes from shows the first frame wanted; the frames before it are dropped.
    double seek_lead = 0;
    SourceFilters corrections;  // what the source needs, on every road and attempt
    // Whether a seek may aim at a frame's own time (packets_on_frame_grid).
    bool frames_on_grid = false;
    Road road;
    SourcePicture picture;
    ProgressSlice slice;
    // For the log, once, when the video is extracted: the corrections, then the road's reason.
    QStringList notes;

    QString file_name() const;  // the video's, for the texts
    // Seconds of the video a run reads, In to the end; unknown without a duration.
    std::optional<double> span() const;
    FinalNaming final_naming() const;
    // How the n-th image of a run is timed, given the frame times the run reported.
    ImageTiming image_timing(std::vector<double> selected_times = {},
                             std::vector<ImageNotes> notes = {}) const;
};

}  // namespace vistrel
