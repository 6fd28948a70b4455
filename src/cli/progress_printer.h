// The command line's progress on standard error: the batch's events as text.
#pragma once

#include <QString>
#include <chrono>
#include <functional>
#include <optional>

#include "batch/batch_session.h"

namespace vistrel {

// Renders the batch's events as text for a terminal (one status line redrawn in place, log lines
// above it), for a log file (plain lines), or for --quiet (the summary only).
class ProgressPrinter {
  public:
    enum class Style { terminal, plain, quiet };
    using Clock = std::chrono::steady_clock;

    // `write` gets text to put on standard error as it stands; `columns` bounds the terminal's
    // status line so that redrawing it never wraps.
    ProgressPrinter(Style style, std::function<void(const QString&)> write, int columns = 80);

    // A line of its own, in every style but quiet.
    void line(const QString& text);
    void render(const BatchEvent& event, Clock::duration elapsed);
    // After a drain of the events: redraws the terminal's status line once.
    void flush();

  private:
    void print_line(const QString& text);
    void print_held_progress();
    void print_after_progress(const QString& line);  // the held progress first, then the line
    void render_quiet(const BatchEvent& event);
    void render_plain(const BatchEvent& event);
    void render_terminal(const BatchEvent& event);
    void clear_status_line();

    Style style_;
    std::function<void(const QString&)> write_;
    int columns_;
    Clock::duration elapsed_{};
    // Plain: FFmpeg's running account, printed every so often and before the next other line.
    std::optional<QString> held_progress_;
    std::optional<Clock::duration> last_progress_line_;
    // Terminal: the status line.
    QString current_file_;
    std::optional<double> percent_;
    bool status_line_shown_ = false;
    bool status_line_dirty_ = false;
    QString drawn_;
};

// Plain lines for a log file: FFmpeg's progress at most this often.
inline constexpr std::chrono::seconds PLAIN_PROGRESS_PERIOD{10};

// The text of a batch's end as the command line prints it: the summary, or "Error: " and the
// batch's own failure.
QString batch_end_text(const BatchReport& report);

}  // namespace vistrel
