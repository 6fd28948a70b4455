// FFmpeg's error lines read.
#include "extract/roads/ffmpeg_output.h"

#include <QRegularExpression>
#include <algorithm>

#include "core/number_text.h"
#include "extract/time_values.h"

namespace vistrel {

namespace {

// Only digits may follow the equals sign, so a line with a negative or non-numeric value does not
// match and reports no progress.
const QRegularExpression OUT_TIME_MS(QStringLiteral("out_time_ms=(\\d+)"));
const QRegularExpression PTS_TIME(QStringLiteral("pts_time:([0-9\\.\\-]+)"));
// The blank or line edge on both sides keeps other fields from matching. Eighteen digits at most
// always fit a long long, so the conversions below cannot overflow.
const QRegularExpression FRAME_PTS(QStringLiteral("(?:^|\\s)pts:\\s*(-?\\d{1,18})(?:\\s|$)"));
const QRegularExpression TIME_BASE(
    QStringLiteral("config in time_base:\\s*(\\d{1,18})/(\\d{1,18})"));

// Adds up in a double, so a run of digits too long for an integer loses precision instead of
// overflowing.
double digits_value(const QString& digits) {
    double value = 0;
    for (const QChar c : digits) {
        value = value * 10 + c.digitValue();
    }
    return value;
}

}  // namespace

void ShowinfoTimes::read(const QString& line) {
    if (!line.contains(QLatin1String("showinfo"))) {
        return;
    }
    // A zero in either half clears the base, which sends later frames to the rounded pts_time
    // below.
    if (const auto base = TIME_BASE.match(line); base.hasMatch()) {
        const long long num = base.captured(1).toLongLong();
        const long long den = base.captured(2).toLongLong();
        time_base_ = num > 0 && den > 0 ? std::optional(std::pair(num, den)) : std::nullopt;
        return;
    }
    if (!line.contains(QLatin1String("pts_time:"))) {
        return;
    }
    if (time_base_) {
        if (const auto pts = FRAME_PTS.match(line); pts.hasMatch()) {
            // pts x num stays an exact double up to 2^53, so one rounding in the division.
            const auto [num, den] = *time_base_;
            // With a base of 1/90000, pts 180180 gives 2.002 s.
            times_.push_back(static_cast<double>(pts.captured(1).toLongLong()) *
                             static_cast<double>(num) / static_cast<double>(den));
            return;
        }
    }
    // Reached when there is no time base, or when the frame's integer pts does not fit the
    // pattern.
    if (const auto match = PTS_TIME.match(line); match.hasMatch()) {
        if (const auto time = parse_plain_number(match.captured(1))) {
            times_.push_back(*time);
        }
    }
}

std::optional<ProgressEvent> read_progress_line(const QString& line, const QString& filename,
                                                std::optional<double> duration,
                                                const ProgressSlice& slice) {
    const auto progress = OUT_TIME_MS.match(line);
    // The duration is a divisor and the clamp's upper bound below, so zero and negative values are
    // turned away here.
    if (!progress.hasMatch() || !duration || *duration <= 0) {
        return std::nullopt;
    }
    // FFmpeg's clock runs past the duration by the last frame's length, or further when a
    // stream outlasts what the container says: the account stops at the end.
    const double processed =
        std::clamp(digits_value(progress.captured(1)) / 1'000'000.0, 0.0, *duration);
    // For a 90 s span, out_time_ms=45000000 is 45 s: half of this video's slice, not half of the
    // whole bar.
    return ProgressEvent{
        slice.percent(processed / *duration),
        QStringLiteral("%1: %2 / %3")
            .arg(filename, seconds_to_hhmmss(processed), seconds_to_hhmmss(*duration))};
}

// The pattern asks for the name FFmpeg gives an unnamed filter, so lines of the picking runs'
// "showinfo@w0" filters do not count as written images.
bool is_written_image_line(const QString& line) {
    static const QRegularExpression SHOWINFO_FRAME(QStringLiteral("Parsed_showinfo_\\d+ @ .* n:"));
    return SHOWINFO_FRAME.match(line).hasMatch();
}

}  // namespace vistrel
