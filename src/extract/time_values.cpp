// Time values, sanitising and the quality mapping.
#include "extract/time_values.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>

#include "core/errors.h"

namespace vistrel {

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

QString sanitize_folder_name(const QString& name) {
    QString cleaned = name;
    for (const QChar c : QStringLiteral("<>:\"/\\|?*")) {
        cleaned.replace(c, QLatin1Char('_'));
    }
    cleaned = cleaned.trimmed();
    return cleaned.isEmpty() ? QStringLiteral("untitled") : cleaned;
}

QString seconds_to_hhmmss(double seconds) {
    const double x = seconds > 0 && std::isfinite(seconds) ? seconds : 0.0;
    // Whole hours and minutes stay doubles, and the seconds come from fmod, which is exact: a
    // time from outside may hold more hours than any integer type, and they print the same.
    double hours = std::floor(x / 3600);
    double minutes = std::floor(std::fmod(x, 3600) / 60);
    double secs = std::fmod(x, 60);
    if (QString::asprintf("%06.3f", secs) == QLatin1String("60.000")) {
        secs = 0;
        if (++minutes == 60) {
            minutes = 0;
            ++hours;
        }
    }
    return QString::asprintf("%02.0f:%02.0f:%06.3f", hours, minutes, secs);
}

std::optional<double> parse_time_value(const QString& value) {
    const QString text = value.trimmed();
    if (text.isEmpty()) {
        return std::nullopt;
    }
    QString decimal = text;
    if (const auto seconds =
            parse_plain_number(decimal.replace(QLatin1Char(','), QLatin1Char('.')))) {
        return seconds;
    }
    const QStringList parts = text.split(QLatin1Char(':'));
    if (parts.size() == 2 || parts.size() == 3) {
        double total = 0;
        bool valid = true;
        for (const QString& part : parts) {
            const auto number = parse_plain_number(part.trimmed());
            valid = valid && number.has_value();
            total = total * 60 + number.value_or(0);
        }
        // Hours beyond what a double holds would reach FFmpeg as "inf".
        if (valid && std::isfinite(total)) {
            return total;
        }
    }
    throw PipelineError(QStringLiteral("Invalid time value: %1").arg(text));
}

int quality_percent_to_ffmpeg_q(int percent) {
    const int clamped = std::clamp(percent, 1, 100);
    const double scaled = (100 - clamped) * 30.0 / 99.0;
    const int q = static_cast<int>(std::nearbyint(scaled)) + 1;  // halves to even
    return std::clamp(q, 1, 31);
}

}  // namespace vistrel
