// The FFmpeg command that extracts one video's images.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include "extract/engine_context.h"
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
// a rate, the last frame at or before each time.
QString interval_filter(double interval, double start, std::optional<double> fps, double seek);

// How many interval images lie before Out: those with start + k x interval < out.
long long interval_image_count(double interval, double start, double out);

ExtractionCommand build_ffmpeg_extract_command(const EngineContext& context,
                                               const ExtractRequest& request, bool use_gpu);

}  // namespace vistrel
