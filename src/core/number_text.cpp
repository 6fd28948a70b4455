// Shortest round-trip double formatting.
#include "core/number_text.h"

#include <QRegularExpression>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <system_error>

namespace vistrel {

// Converts between numbers and text in both directions. The formatting functions all go through
// shortest_double_text, which takes the digits and exponent from std::to_chars and lays them out
// itself. The parsers first match the whole text against a pattern, so Qt's conversion sees only
// plain decimal forms.
QString number_text(double value) {
    return QString::fromStdString(shortest_double_text(value));
}

std::string shortest_double_text(double value) {
    if (std::isnan(value)) {
        return "nan";
    }
    if (std::isinf(value)) {
        return value < 0 ? "-inf" : "inf";
    }
    // Scientific shortest form gives the significant digits and the decimal exponent.
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    std::string scientific(buffer, result.ptr);

    std::string sign;
    if (!scientific.empty() && scientific.front() == '-') {
        sign = "-";
        scientific.erase(0, 1);
    }
    const auto e_pos = scientific.find('e');
    const std::string mantissa = scientific.substr(0, e_pos);
    int exponent = 0;
    const std::string exponent_text = scientific.substr(e_pos + 1);
    // std::from_chars accepts a minus sign but no plus, so the plus of "e+03" is stepped over.
    std::from_chars(exponent_text.data() + (exponent_text.front() == '+' ? 1 : 0),
                    exponent_text.data() + exponent_text.size(), exponent);
    std::string digits;
    for (char c : mantissa) {
        if (c != '.') {
            digits += c;
        }
    }

    // Exponent form, padded to at least two exponent digits: digits "25" with exponent -5 give
    // "2.5e-05".
    if (exponent < -4 || exponent >= 16) {
        std::string text = sign + digits.substr(0, 1);
        if (digits.size() > 1) {
            text += "." + digits.substr(1);
        }
        char exp_buffer[16];
        std::snprintf(exp_buffer, sizeof exp_buffer, "e%c%02d", exponent < 0 ? '-' : '+',
                      std::abs(exponent));
        return text + exp_buffer;
    }
    // Here the exponent is -4 to -1: 0.00025 has digits "25" and exponent -4, so three zeros go
    // between the point and the digits.
    if (exponent < 0) {
        return sign + "0." + std::string(static_cast<size_t>(-exponent - 1), '0') + digits;
    }
    // 1500 has digits "15" and exponent 3, so four integer digits are needed and two zeros are
    // added: "1500.0".
    const auto integer_digits = static_cast<size_t>(exponent) + 1;
    if (digits.size() <= integer_digits) {
        return sign + digits + std::string(integer_digits - digits.size(), '0') + ".0";
    }
    return sign + digits.substr(0, integer_digits) + "." + digits.substr(integer_digits);
}

std::optional<long long> parse_whole_number(const QString& text) {
    static const QRegularExpression whole(QStringLiteral("^[+-]?[0-9]+$"));
    const QString trimmed = text.trimmed();
    if (!whole.match(trimmed).hasMatch()) {
        return std::nullopt;
    }
    bool fits = false;
    const long long value = trimmed.toLongLong(&fits);
    // The pattern has already matched, so a failed conversion can only mean overflow; the sign
    // picks the limit returned.
    if (!fits) {
        return trimmed.startsWith(QLatin1Char('-')) ? std::numeric_limits<long long>::min()
                                                    : std::numeric_limits<long long>::max();
    }
    return value;
}

// Rounding to whole microseconds comes first, so the shortest form has no digits beyond them.
QString microsecond_text(double seconds) {
    QString text = QString::fromStdString(shortest_double_text(std::round(seconds * 1e6) / 1e6));
    if (text.endsWith(QLatin1String(".0"))) {
        text.chop(2);
    }
    return text;
}

std::optional<double> parse_plain_number(const QString& text) {
    static const QRegularExpression plain(
        QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$"));
    if (!plain.match(text).hasMatch()) {
        return std::nullopt;
    }
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok ? std::optional<double>(value) : std::nullopt;
}

}  // namespace vistrel
