// Time values and small conversions around the extraction command.
#pragma once

#include <QString>
#include <optional>

namespace vistrel {

// The nine characters Windows forbids in names become "_"; blanks around go; never empty.
QString sanitize_folder_name(const QString& name);

// "HH:MM:SS.mmm" for status lines and labels; negative and infinite values read as 0.
QString seconds_to_hhmmss(double seconds);

// An In or Out field: blank is absent; seconds ("12,5" too), M:S or H:M:S. Throws PipelineError
// "Invalid time value: {value}" otherwise.
std::optional<double> parse_time_value(const QString& value);

// JPG quality percent to FFmpeg's -q:v scale (1 best .. 31 worst).
int quality_percent_to_ffmpeg_q(int percent);

// A plain decimal number (optional sign, fraction and exponent), or nothing.
std::optional<double> parse_plain_number(const QString& text);

}  // namespace vistrel
