// Time values: the In and Out fields, and times as status lines and labels show them.
#pragma once

#include <QString>
#include <optional>

namespace vistrel {

// "HH:MM:SS.mmm" for status lines and labels; negative and infinite values read as 0.
QString seconds_to_hhmmss(double seconds);

// An In or Out field: blank is absent; seconds ("12,5" too), M:S or H:M:S. Throws PipelineError
// "Invalid time value: {value}" otherwise.
std::optional<double> parse_time_value(const QString& value);

}  // namespace vistrel
