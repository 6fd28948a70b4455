// Time values: the In and Out fields, and times as status lines and labels show them.
#include "extract/time_values.h"

#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <cmath>

#include "core/errors.h"
#include "core/number_text.h"

namespace vistrel {

// NaN reads as 0 too, since it fails the comparison with 0. Hours are not wrapped at 24 and simply
// take more digits past 99.
QString seconds_to_hhmmss(double seconds) {
    const double x = seconds > 0 && std::isfinite(seconds) ? seconds : 0.0;
    // Whole hours and minutes stay doubles, and the seconds come from fmod, which is exact: a
    // time from outside may hold more hours than any integer type, and they print the same.
    double hours = std::floor(x / 3600);
    double minutes = std::floor(std::fmod(x, 3600) / 60);
    double secs = std::fmod(x, 60);
    // The check is made on the printed text, because rounding to milliseconds can turn 59.9996
    // into 60.000. The carry then runs through minutes and hours: 3599.9996 gives 01:00:00.000,
    // not 00:59:60.000.
    if (QString::asprintf("%06.3f", secs) == QLatin1String("60.000")) {
        secs = 0;
        if (++minutes == 60) {
            minutes = 0;
            ++hours;
        }
    }
    return QString::asprintf("%02.0f:%02.0f:%06.3f", hours, minutes, secs);
}

QString frame_timecode(long long frame, long long nominal_fps, bool drop_frame) {
    const long long fps = std::max(1LL, nominal_fps);
    long long counted = std::max(0LL, frame);
    // The numbers skipped so far are added to the frame count, so the divisions below can split it
    // as if none were missing. At 30, frame 1800 gets 2 added and reads 00:01:00;02.
    if (drop_frame) {
        const long long dropped = fps / 15;  // 2 at 30, 4 at 60
        const long long per_ten_minutes = fps * 600 - dropped * 9;
        const long long per_minute = fps * 60 - dropped;
        const long long tens = counted / per_ten_minutes;
        const long long rest = counted % per_ten_minutes;
        counted += dropped * 9 * tens;
        // The first minute of each ten keeps all its numbers and so is `dropped` frames longer
        // than the others; subtracting that puts the first skip at frame 1800, not 1798, at 30.
        if (rest > dropped) {
            counted += dropped * ((rest - dropped) / per_minute);
        }
    }
    // The day is counted in frame numbers, so the wrap comes after the skipped ones are added.
    const long long day = fps * 86400;
    counted %= day;
    return QStringLiteral("%1:%2:%3%4%5")
        .arg(counted / (fps * 3600), 2, 10, QLatin1Char('0'))
        .arg(counted / (fps * 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(counted / fps % 60, 2, 10, QLatin1Char('0'))
        .arg(drop_frame ? QLatin1Char(';') : QLatin1Char(':'))
        .arg(counted % fps, 2, 10, QLatin1Char('0'));
}

std::optional<long long> timecode_frame(const QString& timecode, long long nominal_fps,
                                        bool drop_frame) {
    static const QRegularExpression shape(
        QStringLiteral("^(\\d{2}):(\\d{2}):(\\d{2})([:;.])(\\d{2,3})$"));
    const auto match = shape.match(timecode.trimmed());
    const long long fps = std::max(1LL, nominal_fps);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    const long long hours = match.captured(1).toLongLong();
    const long long minutes = match.captured(2).toLongLong();
    const long long seconds = match.captured(3).toLongLong();
    const long long frames = match.captured(5).toLongLong();
    // A colon before the frames means plain counting even when `drop_frame` is set, so 00:01:00:00
    // names a frame at 30 where 00:01:00;00 does not.
    const bool dropped_count = drop_frame && match.captured(4) != QStringLiteral(":");
    const long long dropped = dropped_count ? fps / 15 : 0;
    const bool skipped = seconds == 0 && minutes % 10 != 0 && frames < dropped;
    if (hours > 23 || minutes > 59 || seconds > 59 || frames >= fps || skipped) {
        return std::nullopt;
    }
    // Undoes frame_timecode: nine minutes in ten have skipped numbers to take off. 00:01:00;02 at
    // 30 is 1802 - 2 * (1 - 0) = frame 1800.
    const long long total_minutes = hours * 60 + minutes;
    return ((total_minutes * 60 + seconds) * fps + frames) -
           dropped * (total_minutes - total_minutes / 10);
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
        // Each part moves the sum up by a factor of 60: 1:02:03 goes 1, 62, 3723. A part that is
        // no number adds 0 here, but clears `valid` and so ends in the throw.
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

}  // namespace vistrel
