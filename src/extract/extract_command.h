// The FFmpeg command that extracts one video's images.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include "extract/engine_context.h"
#include "extract/source_corrections.h"
#include "extract/video_naming.h"

namespace vistrel {

// What one extraction of one video is asked for.
struct ExtractRequest {
    QString video_path;
    OutputNaming naming;
    std::optional<double> interval;          // interval mode only
    std::optional<int> jpg_quality_percent;  // jpg only
    std::optional<double> in_sec;
    std::optional<double> out_sec;
    std::optional<double> fps;  // FFprobe's rate: interval images are the frames it names
    // Interval mode, a part of the images only: from image `first_image` (counted from 0 at In)
    // on, `image_limit` of them at most, reading no more than `input_seconds` of the video
    // after the seek. The images are the very frames a run over all of them gives.
    long long first_image = 0;
    std::optional<long long> image_limit = {};
    std::optional<double> input_seconds = {};
    std::optional<double> seek_point = {};  // where to seek instead of the usual point
    // How much earlier any seek aims (seek_lead of the keyframe sample), so that the keyframe
    // FFmpeg decodes from shows the first frame wanted; the frames before it are dropped.
    double seek_lead = 0;
    SourceFilters corrections = {};  // what the source needs (plan_source_corrections)
};

struct ExtractionCommand {
    QStringList arguments;  // first element: the FFmpeg executable
    QString output_dir;
    QString output_format;  // lower case: also the image extension
    QString base_name;

    bool operator==(const ExtractionCommand&) const = default;
};

// Modes whose kept frames carry their own times (printed by "showinfo").
bool mode_collects_frame_times(const QString& extract_mode);

// The interval filter: image k is the source frame round((start + k x interval) x fps), rounded
// half to even exactly as its name's frame number, counted from `seek` (the -ss point). Without
// a rate, the last frame at or before each time. From `first_image` on, its first output is
// image `first_image`, reckoned with the very same arithmetic.
QString interval_filter(double interval, double start, std::optional<double> fps, double seek,
                        long long first_image = 0);

// Seconds from the start of the source of interval image k, in the filter's own arithmetic.
double interval_image_time(double interval, double start, long long k);
// Where a run that begins at interval image k seeks to: a frame earlier (more with
// `margin_frames`), so the frame nearest the image's time is decoded whichever side it lies.
double interval_seek_point(double image_time, double fps, double margin_frames = 1.0);

// How many interval images lie before Out: those with start + k x interval < out.
long long interval_image_count(double interval, double start, double out);

ExtractionCommand build_ffmpeg_extract_command(const EngineContext& context,
                                               const ExtractRequest& request, bool use_gpu);

}  // namespace vistrel
