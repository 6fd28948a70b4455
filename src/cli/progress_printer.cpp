// Command-line progress text.
#include "cli/progress_printer.h"

#include <algorithm>

namespace vistrel {

namespace {

// Drops fractions of a second and pads each part to two digits: 3725 seconds give 01:02:05. Hours
// are not wrapped into days, so 360000 seconds give 100:00:00.
QString clock_text(ProgressPrinter::Clock::duration elapsed) {
    const long long seconds = std::chrono::duration_cast<std::chrono::seconds>(elapsed).count();
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

}  // namespace

ProgressPrinter::ProgressPrinter(Style style, std::function<void(const QString&)> write,
                                 int columns)
    : style_(style), write_(std::move(write)), columns_(columns) {}

// Goes back to the first column and erases to the end of the line, so that the next text does not
// land on the status line. Marking the line dirty makes the next flush draw it again below that
// text. Only flush in the terminal style ever shows a status line, so in the other styles this
// does nothing.
void ProgressPrinter::clear_status_line() {
    if (status_line_shown_) {
        write_(QStringLiteral("\r\x1b[K"));
        status_line_shown_ = false;
        status_line_dirty_ = true;
    }
}

void ProgressPrinter::print_line(const QString& text) {
    clear_status_line();
    write_(text + QLatin1Char('\n'));
}

void ProgressPrinter::line(const QString& text) {
    if (style_ != Style::quiet) {
        print_line(text);
    }
}

// The period is counted from here whatever caused the printing. If a log line at 6 s forces the
// held text out, a progress event at 15 s is held again and one at 16 s is printed at once.
void ProgressPrinter::print_held_progress() {
    if (held_progress_) {
        print_line(*held_progress_);
        held_progress_.reset();
        last_progress_line_ = elapsed_;
    }
}

QString batch_end_text(const BatchReport& report) {
    return report.error ? QStringLiteral("Error: ") + *report.error : report.summary;
}

void ProgressPrinter::render(const BatchEvent& event, Clock::duration elapsed) {
    // Stored before the event is handled: print_held_progress measures its period by it, and flush
    // shows it as the clock.
    elapsed_ = elapsed;
    switch (style_) {
        case Style::quiet:
            render_quiet(event);
            return;
        case Style::plain:
            render_plain(event);
            return;
        case Style::terminal:
            render_terminal(event);
            return;
    }
}

void ProgressPrinter::render_quiet(const BatchEvent& event) {
    // The summary alone, which lists every failure.
    std::visit(
        Overloaded{[](const ProgressEvent&) {}, [](const StatusEvent&) {}, [](const LogEvent&) {},
                   [](const VideoStartedEvent&) {}, [](const ImagesSavedEvent&) {},
                   [](const VideoBeganEvent&) {}, [](const VideoEndedEvent&) {},
                   [this](const BatchFinishedEvent& end) {
                       const BatchReport& report = end.report;
                       // Written directly, since this style never has a status line to clear or
                       // progress to bring out first.
                       write_((report.error ? *report.error : report.summary) + QLatin1Char('\n'));
                   }},
        event);
}

void ProgressPrinter::render_plain(const BatchEvent& event) {
    std::visit(Overloaded{[this](const ProgressEvent& progress) {
                              // A progress event without text leaves the text held so far in
                              // place.
                              if (progress.status.isEmpty()) {
                                  return;
                              }
                              // FFmpeg's progress comes twice a second: a log file gets it
                              // every so often, and its latest before whatever comes next, a
                              // video's end above all.
                              held_progress_ = progress.status;
                              // The first progress text is printed at once, as there is no earlier
                              // one to measure from. Later ones wait in held_progress_, where each
                              // newer text replaces the one before.
                              if (!last_progress_line_ ||
                                  elapsed_ - *last_progress_line_ >= PLAIN_PROGRESS_PERIOD) {
                                  print_held_progress();
                              }
                          },
                          [this](const StatusEvent& status) { print_after_progress(status.text); },
                          [this](const LogEvent& log) { print_after_progress(log.text); },
                          [this](const VideoStartedEvent& started) {
                              print_after_progress(video_started_text(started));
                          },
                          // Each video's images and end are in the lines above and the summary.
                          [](const ImagesSavedEvent&) {}, [](const VideoBeganEvent&) {},
                          [](const VideoEndedEvent&) {},
                          [this](const BatchFinishedEvent& end) {
                              print_after_progress(batch_end_text(end.report));
                          }},
               event);
}

// The held text is older than the line, so printing it first keeps the log in the order of the
// events.
void ProgressPrinter::print_after_progress(const QString& line) {
    print_held_progress();
    print_line(line);
}

void ProgressPrinter::render_terminal(const BatchEvent& event) {
    // Log lines and the batch's end above one status line drawn in place; a status the log does
    // not keep would only flicker past.
    status_line_dirty_ = true;
    // Progress is only stored here and drawn by flush, so a hundred progress events between two
    // flushes cost one redraw.
    std::visit(Overloaded{[this](const ProgressEvent& progress) { percent_ = progress.percent; },
                          [this](const StatusEvent& status) {
                              if (status.logged) {
                                  print_line(status.text);
                              }
                          },
                          [this](const LogEvent& log) { print_line(log.text); },
                          [this](const VideoStartedEvent& started) {
                              current_file_ = video_started_text(started);
                          },
                          [](const ImagesSavedEvent&) {}, [](const VideoBeganEvent&) {},
                          [](const VideoEndedEvent&) {},
                          [this](const BatchFinishedEvent& end) {
                              print_line(batch_end_text(end.report));
                              current_file_.clear();
                              // Has to come after print_line, which raises the flag again when it
                              // clears a shown status line. With the file's name empty as well,
                              // flush draws nothing below the batch's end text.
                              status_line_dirty_ = false;
                          }},
               event);
}

// Draws only in the terminal style, when an event came since the last drawing and a video has been
// started. Until then there is no name to show.
void ProgressPrinter::flush() {
    if (style_ != Style::terminal || !status_line_dirty_ || current_file_.isEmpty()) {
        return;
    }
    status_line_dirty_ = false;
    // An unknown percentage is shown as 0. The conversion to int below cuts the fraction, so 99.9
    // reads as 99 and 100 appears only when it is reached.
    const double percent = percent_ ? std::clamp(*percent_, 0.0, 100.0) : 0.0;
    // The three texts go into one call of arg, which fills all places in a single pass. With
    // chained calls, a file name containing "%2" would be taken for a place to fill.
    QString text =
        QStringLiteral("%1 | %2% | %3")
            .arg(current_file_, QString::number(static_cast<int>(percent)), clock_text(elapsed_));
    // One column stays free so that the cursor does not wrap to the next line, which the carriage
    // return could not undo. The floor of 10 keeps the cut below valid for a tiny or zero width.
    const int room = std::max(columns_ - 1, 10);
    // With 80 columns there is room for 79 characters: a text of 90 keeps its first 78 and ends in
    // an ellipsis.
    if (text.size() > room) {
        text = text.left(room - 1) + QChar(0x2026);
    }
    // The same text need not be written twice, unless the line was cleared in between: drawn_
    // still holds it then, but the screen does not.
    if (status_line_shown_ && text == drawn_) {
        return;
    }
    write_(QStringLiteral("\r\x1b[K") + text);
    drawn_ = text;
    status_line_shown_ = true;
}

}  // namespace vistrel
