// The FFmpeg job helper.
#include "core/ffmpeg_job.h"

#include <QRegularExpression>

#include "core/child_process.h"
#include "core/text.h"

namespace vistrel {

namespace {

const QRegularExpression RUNNING_ACCOUNT(QStringLiteral(
    "^(?:(?:frame|fps|stream_\\d+_\\d+_q|bitrate|total_size|out_time_us|out_time_ms|out_time|"
    "dup_frames|drop_frames|speed|progress)=|size=\\s*\\S+ time=|video:\\S+ audio:\\S+ subtitle:|"
    "\\[Parsed_showinfo_)"));

// FFmpeg's notes on its own settings and controls, and on how sure it is of a format it guessed:
// printed before any cause, they pushed the cause itself down a short failure text.
const QRegularExpression OWN_NOTE(
    QStringLiteral("^(?:ffmpeg stats and -progress period set to |Press \\[q\\] to stop|"
                   "(?:\\[[^\\]]+\\] )?Format \\S+ detected only with low score of )"));

}  // namespace

bool is_running_account(const QString& line) {
    return RUNNING_ACCOUNT.match(line).hasMatch();
}

bool is_own_note(const QString& line) {
    return OWN_NOTE.match(line).hasMatch();
}

JobResult run_ffmpeg_job(RunControl& control, const QString& program, const QStringList& arguments,
                         const LineHandler& on_line, const JobOptions& options) {
    ChildProcess child;
    child.stream_output(options.on_output);
    child.start(program, arguments,
                {true, options.capture_output || static_cast<bool>(options.on_output)});
    control.set_current(&child);
    // Unpublished on every road out, so the window thread never reaches a dead child.
    struct Unpublish {
        RunControl& control;
        ChildProcess* child;
        ~Unpublish() { control.clear_current(child); }
    } unpublish{control, &child};

    JobResult result;
    while (!control.cancel_requested()) {
        const auto raw = child.read_error_line();
        if (!raw) {
            break;  // the stream has ended and the child has exited
        }
        const QString line = without_trailing_space(decode_utf8_lenient(*raw));
        if (options.tail_size > 0 && !is_running_account(line) && !is_own_note(line)) {
            if (result.tail.size() >= options.tail_size) {
                result.tail.removeFirst();
            }
            result.tail << line;
        }
        if (on_line) {
            on_line(line);
        }
    }
    const ChildResult ended = child.wait();
    result.exit_code = ended.exit_code;
    result.cancelled = control.cancel_requested();
    result.standard_output = ended.standard_output;
    return result;
}

}  // namespace vistrel
