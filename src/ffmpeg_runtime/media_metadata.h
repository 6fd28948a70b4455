// A video's duration, frame rate and the picture facts that decide its corrections, read with
// FFprobe.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include "core/run_control.h"

namespace vistrel {

struct VideoMetadata {
    std::optional<double> duration;  // seconds
    std::optional<double> fps;
    // FFprobe's words for the first video stream, empty when it gives none.
    int width = 0;
    int height = 0;
    QString color_transfer = {};       // "bt709", "smpte2084" (PQ), "arib-std-b67" (HLG), ...
    QString field_order = {};          // "progressive", "tt", "bb", "tb", "bt", "unknown"
    QString sample_aspect_ratio = {};  // "16:11"; "1:1", "0:1" or empty for square pixels

    bool operator==(const VideoMetadata&) const = default;
};

// Never fails: any problem (FFprobe missing or failing, unexpected output, Cancel) gives both
// absent.
VideoMetadata get_video_metadata(RunControl& control, const std::optional<QString>& ffprobe_path,
                                 const QString& video);

// FFprobe's standard output for `arguments`, decoded strictly in the system's encoding; nothing
// when FFprobe is missing, cannot start, fails or is cancelled, or prints what cannot be decoded.
// Through the job helper, so Cancel also stops a probe stuck on a slow network drive.
std::optional<QString> ffprobe_output(RunControl& control,
                                      const std::optional<QString>& ffprobe_path,
                                      const QStringList& arguments);

// The part after the FFprobe run: its JSON text to the values. Throws on any bad shape.
VideoMetadata parse_video_metadata(const QString& json_text);

}  // namespace vistrel
