// A video's duration and frame rate, read with FFprobe.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include "core/run_control.h"

namespace vistrel {

struct VideoMetadata {
    std::optional<double> duration;  // seconds
    std::optional<double> fps;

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

// The part after the FFprobe run: its JSON text to the two values. Throws on any bad shape.
VideoMetadata parse_video_metadata(const QString& json_text);

}  // namespace vistrel
