// One FFmpeg or FFprobe child run to its end: error lines handed over as they come, the last
// ones kept for a failure text, stopped through RunControl when the user cancels.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

#include "core/run_control.h"

namespace vistrel {

struct JobOptions {
    bool capture_output = false;  // standard output kept (FFprobe's JSON), else discarded
    qsizetype tail_size = 15;     // error lines kept for the failure text
    // Standard output handed over as it comes instead (raw frames), on the reading thread.
    std::function<void(const QByteArray&)> on_output = {};
};

struct JobResult {
    int exit_code = 0;  // -1 when the child crashed or was stopped
    bool cancelled = false;
    QStringList tail;  // the last error lines but the running account and FFmpeg's own notes,
                       // trailing space removed
    QByteArray standard_output;

    bool succeeded() const { return !cancelled && exit_code == 0; }
};

using LineHandler = std::function<void(const QString& line)>;

// Whether an error line is FFmpeg's running account rather than its own words: the -progress
// key=value block, the stats line, the closing size summary and showinfo's line per frame. None
// says why a run failed, and a failing run's last lines are mostly these; the tail leaves them out.
bool is_running_account(const QString& line);

// Whether an error line is one of FFmpeg's notes about itself: the statistics period it was
// given, how to stop it, a format it guessed with little confidence. The tail leaves them out too.
bool is_own_note(const QString& line);

// Runs `program` with `arguments` (no shell, hidden window), decodes each error line as UTF-8
// and hands it to `on_line` before the next one is read. The child is published in `control`
// while it runs, so Cancel stops it at once; reading ends at Cancel and the child is always
// waited for. Throws PipelineError with the platform's text when it cannot be started.
JobResult run_ffmpeg_job(RunControl& control, const QString& program, const QStringList& arguments,
                         const LineHandler& on_line = {}, const JobOptions& options = {});

}  // namespace vistrel
