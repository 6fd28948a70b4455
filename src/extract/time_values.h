// Time values: the In and Out fields, and times as status lines and labels show them.
#pragma once

#include <QString>
#include <optional>

namespace vistrel {

// "HH:MM:SS.mmm" for status lines and labels; negative and infinite values read as 0.
QString seconds_to_hhmmss(double seconds);

// Frame `frame` as an editor's timecode at `nominal_fps` frames a second (30 for 29.97):
// "HH:MM:SS:FF", or with drop-frame counting "HH:MM:SS;FF" (two frame numbers a minute skipped
// at 30, four at 60, except every tenth minute), wrapping at 24 hours as timecode does.
QString frame_timecode(long long frame, long long nominal_fps, bool drop_frame);
// The frame a timecode names, counted as frame_timecode counts it: "HH:MM:SS:FF", or with a
// ';' or '.' before the frames drop-frame where `drop_frame` allows it. Nothing for a text that
// is no timecode at that rate (a field past its range, a frame number drop-frame skips).
std::optional<long long> timecode_frame(const QString& timecode, long long nominal_fps,
                                        bool drop_frame);

// An In or Out field: blank is absent; seconds ("12,5" too), M:S or H:M:S. Throws PipelineError
// "Invalid time value: {value}" otherwise.
std::optional<double> parse_time_value(const QString& value);

}  // namespace vistrel
