// A video's duration, frame rate, the picture facts that decide its corrections and, when asked,
// where the keyframes of its start lie, read with one FFprobe run.
#pragma once

#include <QString>
#include <QStringList>
#include <map>
#include <optional>

#include "core/run_control.h"
#include "ffmpeg_runtime/keyframes.h"

namespace vistrel {

struct VideoProbe {
    std::optional<double> duration;  // seconds
    std::optional<double> fps;
    // FFprobe's words for the first video stream, empty when it gives none.
    int width = 0;
    int height = 0;
    QString color_transfer = {};       // "bt709", "smpte2084" (PQ), "arib-std-b67" (HLG), ...
    QString field_order = {};          // "progressive", "tt", "bb", "tb", "bt", "unknown"
    QString sample_aspect_ratio = {};  // "16:11"; "1:1", "0:1" or empty for square pixels
    // What a decoded frame is: its pixel format and colour description ("yuv420p", "tv",
    // "bt709", "bt709"), empty when FFprobe gives none.
    QString pixel_format = {};
    QString color_range = {};
    QString color_space = {};
    QString color_primaries = {};
    int rotation = 0;  // the display rotation FFmpeg applies, in degrees (90, -90, 180)
    KeyframeSample keyframes = {};  // empty unless asked
    // The container's tags that say where and when the video was made (ORIGIN_TAGS), by their
    // FFprobe names, the format's over the stream's; empty unless asked.
    std::map<QString, QString> tags = {};
    // The frames come at uneven times: the average rate and the base one differ.
    bool variable_rate = false;
    QString timecode = {};  // the start timecode a camera or editor tagged, the format's first

    bool operator==(const VideoProbe&) const = default;
};

// The tags asked for with `with_tags`: recording time, place and camera as Apple and Android
// phones, cameras and FFmpeg itself write them. Only these, so a long title or comment in
// another encoding never reaches the read.
inline const QStringList ORIGIN_TAGS = {
    QStringLiteral("com.apple.quicktime.creationdate"),
    QStringLiteral("creation_time"),
    QStringLiteral("com.apple.quicktime.location.ISO6709"),
    QStringLiteral("location"),
    QStringLiteral("location-eng"),
    QStringLiteral("com.apple.quicktime.make"),
    QStringLiteral("com.apple.quicktime.model"),
    QStringLiteral("com.android.manufacturer"),
    QStringLiteral("com.android.model"),
    QStringLiteral("make"),
    QStringLiteral("model"),
};

// With `keyframe_seconds`, also the packets of that first part of the video stream. Never fails:
// any problem (FFprobe missing or failing, unexpected output, Cancel) gives an empty probe; a
// packet list it cannot read, an empty sample.
VideoProbe get_video_metadata(RunControl& control, const std::optional<QString>& ffprobe_path,
                              const QString& video,
                              std::optional<double> keyframe_seconds = std::nullopt,
                              bool with_tags = false);

// FFprobe's standard output for `arguments`, decoded strictly in the system's encoding; nothing
// when FFprobe is missing, cannot start, fails or is cancelled, or prints what cannot be decoded.
// Through the job helper, so Cancel also stops a probe stuck on a slow network drive.
std::optional<QString> ffprobe_output(RunControl& control,
                                      const std::optional<QString>& ffprobe_path,
                                      const QStringList& arguments);

// The part after the FFprobe run: its JSON text to the values. Throws on any bad shape of the
// probe; a packet list of a bad shape gives an empty sample.
VideoProbe parse_video_metadata(const QString& json_text);

}  // namespace vistrel
