// What a source needs before its frames make right pictures: interlaced fields woven into
// whole frames, anamorphic pixels made square, HDR tone-mapped to SDR. Read once per video from
// its probe; nothing for ordinary progressive SDR square-pixel video.
#pragma once

#include <QSize>
#include <QString>
#include <QStringList>
#include <optional>
#include <set>

#include "ffmpeg_runtime/video_probe.h"

namespace vistrel {

// The filters that make a source's corrections, around the filter that picks the frames.
struct SourceFilters {
    // Deinterlacing needs the neighbouring fields, so it comes before the picking; "" or ends
    // with a comma.
    QString before_picking;
    // Square pixels and tone mapping touch only the pictures kept; "" or begins with a comma.
    QString after_picking;

    bool operator==(const SourceFilters&) const = default;
};

struct SourceCorrections {
    SourceFilters filters;
    QStringList log_lines;  // one line per correction, without the file name
};

// `filters`: what this FFmpeg has (FFmpegRuntime::filters); nothing known means everything is
// tried. A correction whose filters are missing is left out and its log line says so.
SourceCorrections plan_source_corrections(const VideoProbe& probe,
                                          const std::optional<std::set<QString>>& filters);

// A source's picture in square pixels, in the orientation it is shown: its height kept, its width
// times the sample aspect ratio rounded to an even number; nothing when its pixels are square or
// unknown.
std::optional<QSize> square_pixel_size(const VideoProbe& probe);
// Whether FFmpeg's display rotation turns the frame by a quarter, and the frame's size as FFmpeg
// hands it to the filters: turned.
bool turned_sideways(const VideoProbe& probe);
QSize displayed_size(const VideoProbe& probe);

}  // namespace vistrel
