// Number-to-text and text-to-number conversions shared by settings, checks and display texts.
#pragma once

#include <QString>
#include <optional>
#include <string>

namespace vistrel {

// Shortest decimal that reads back to the same double, in the familiar "repr" style:
// 2.5, 5.0 (".0" for whole values), 1e-05 and 1e+16 (exponent form below 1e-4 and from 1e16).
std::string shortest_double_text(double value);
// The same, as text for an FFmpeg argument or a settings value.
QString number_text(double value);

// Seconds to the microsecond, shortest, a whole number without ".0": "2", "2.5", "0.033367".
// More than any frame rate needs, without binary noise.
QString microsecond_text(double seconds);

// A plain decimal number (optional sign, fraction and exponent), or nothing.
std::optional<double> parse_plain_number(const QString& text);

// A whole decimal number with an optional sign, blanks around it allowed; nothing for any other
// text ("2.5", "wide", ""). More digits than 64 bits hold give the largest value of that sign.
std::optional<long long> parse_whole_number(const QString& text);

}  // namespace vistrel
