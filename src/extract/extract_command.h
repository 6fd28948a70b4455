// The FFmpeg command that extracts one video's images, its output folder and base name.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include "extract/engine_context.h"

namespace vistrel {

struct ExtractionCommand {
    QStringList arguments;  // first element: the FFmpeg executable
    QString output_dir;
    QString output_format;  // lower case: also the image extension
    QString base_name;

    bool operator==(const ExtractionCommand&) const = default;
};

// The video's file name without its last extension, sanitised.
QString video_base_name(const QString& video_path);

// "{base name} - extracted images" in the global output folder or beside the video, created
// with its parents. Throws PipelineError with the system's text when it cannot be created.
QString get_output_dir(const OptionStore& options, const QString& video_path);

// Modes whose kept frames carry their own times (printed by "showinfo").
bool mode_collects_frame_times(const QString& extract_mode);

ExtractionCommand build_ffmpeg_extract_command(const EngineContext& context,
                                               const QString& video_path,
                                               std::optional<double> interval,
                                               std::optional<int> jpg_quality_percent, bool use_gpu,
                                               std::optional<double> in_sec,
                                               std::optional<double> out_sec);

}  // namespace vistrel
