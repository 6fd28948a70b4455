// The FFmpeg runner.
#include "extract/ffmpeg_runner.h"

#include <QRegularExpression>
#include <algorithm>

#include "core/child_process.h"
#include "core/text.h"
#include "extract/output_naming.h"
#include "extract/time_values.h"

namespace vistrel {

namespace {

// Runs one FFmpeg child process and turns its error stream into progress, status text and, on
// request, frame times. Leftover temporary images are removed before the child starts; then each
// line is decoded, stored and matched against the two patterns here. The loop ends on cancellation
// or when the stream ends, and the exit code is collected after it.
const QRegularExpression OUT_TIME_MS(QStringLiteral("out_time_ms=(\\d+)"));
const QRegularExpression PTS_TIME(QStringLiteral("pts_time:([0-9\\.\\-]+)"));

// Adds up in a double, so a very long run of digits loses precision instead of overflowing an
// integer.
double digits_value(const QString& digits) {
    double value = 0;
    for (const QChar c : digits) {
        value = value * 10 + c.digitValue();
    }
    return value;
}

}  // namespace

RunResult run_ffmpeg_once(const EngineContext& context, const ExtractionCommand& command,
                          const QString& filename, std::optional<double> duration, int file_index,
                          int total_files, bool collect_selected_times) {
    remove_temp_images(command.output_dir, command.base_name, command.output_format);

    ChildProcess child;
    child.start(command.arguments.value(0), command.arguments.mid(1), {true, false});
    context.run_control.set_current(&child);
    // Declared after child, so it is destroyed first: the run control drops its pointer on every
    // way out, exceptions included, while child still exists.
    struct Unpublish {
        RunControl& control;
        ChildProcess* child;
        ~Unpublish() { control.clear_current(child); }
    } unpublish{context.run_control, &child};

    RunResult result;
    while (!context.run_control.cancel_requested()) {
        const auto raw = child.read_error_line();
        if (!raw) {
            break;  // the stream has ended and the child has exited
        }
        const QString line = without_trailing_space(decode_utf8_lenient(*raw));
        result.stderr_lines << line;

        if (collect_selected_times && line.contains(QLatin1String("showinfo")) &&
            line.contains(QLatin1String("pts_time:"))) {
            const auto match = PTS_TIME.match(line);
            if (match.hasMatch()) {
                if (const auto time = parse_plain_number(match.captured(1))) {
                    result.selected_times.push_back(*time);
                }
            }
        }

        const auto progress = OUT_TIME_MS.match(line);
        if (progress.hasMatch() && duration && *duration > 0) {
            // The value counts microseconds: 2500000 gives 2.5 s.
            const double processed = digits_value(progress.captured(1)) / 1'000'000.0;
            const double fraction = std::clamp(processed / *duration, 0.0, 1.0);
            // Each file owns an equal share of the bar: file 2 of 4, half done, gives (2 - 1 +
            // 0.5) / 4 * 100 = 37.5.
            queue_progress(context.progress, (file_index - 1 + fraction) / total_files * 100.0);
            queue_status(context.progress, QStringLiteral("%1: %2 / %3")
                                               .arg(filename, seconds_to_hhmmss(processed),
                                                    seconds_to_hhmmss(*duration)));
        }
    }
    result.exit_code = child.wait().exit_code;
    return result;
}

}  // namespace vistrel
