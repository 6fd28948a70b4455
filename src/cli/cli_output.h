// What the command line prints and writes: progress on standard error, the JSON report, the
// manifest beside each video's images.
#pragma once

#include <QString>
#include <chrono>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "batch/batch_walk.h"
#include "core/progress_channel.h"
#include "extract/output_naming.h"

namespace vistrel {

// Turns the batch's progress messages into text for a terminal (one status line redrawn in
// place, log lines above it), for a log file (plain lines), or for --quiet (the summary only).
class ProgressPrinter {
  public:
    enum class Style { terminal, plain, quiet };
    using Clock = std::chrono::steady_clock;

    // `write` gets text to put on standard error as it stands; `columns` bounds the terminal's
    // status line so that redrawing it never wraps.
    ProgressPrinter(Style style, int total_videos, std::function<void(const QString&)> write,
                    int columns = 80);

    // A line of its own, in every style but quiet.
    void line(const QString& text);
    void message(const ProgressMessage& message, Clock::duration elapsed);
    // After a drain of the channel: redraws the terminal's status line once. A plain status is
    // printed when the next message comes, so the batch's summary is printed once.
    void flush();

  private:
    void print_line(const QString& text);
    void print_held_status();
    bool at_video_end(double percent) const;

    Style style_;
    int total_videos_;
    std::function<void(const QString&)> write_;
    int columns_;
    QString current_file_;
    QString status_;
    std::optional<double> percent_;
    Clock::duration elapsed_{};
    bool status_line_shown_ = false;
    QString drawn_;
    bool status_line_dirty_ = false;
    std::optional<QString> held_status_;
    bool status_follows_progress_ = false;
    bool progress_pending_ = false;
    std::optional<Clock::duration> last_progress_status_;
};

// Plain "plain" lines for a log file: progress statuses at most this often within a video.
inline constexpr std::chrono::seconds PLAIN_PROGRESS_PERIOD{10};

// "{base name}_manifest.csv".
QString manifest_file_name(const QString& base_name);
// The manifest's text: a header, then per image its file name, seconds, timecode
// (HH:MM:SS.mmm) and frame number, as CSV with CRLF line ends.
QByteArray manifest_text(const std::vector<ImageRecord>& images);
// Writes the manifest beside the images in one step; gives its path, or throws PipelineError
// with the system's words.
QString write_manifest(const QString& output_dir, const QString& base_name,
                       const std::vector<ImageRecord>& images);

// What --json prints: per video its path, outcome, images, folder, review outputs, manifest and
// failure; then the totals and the summary.
struct CliVideoExtras {
    std::optional<QString> manifest;
    std::optional<QString> manifest_failure;
};
nlohmann::ordered_json batch_report_json(const BatchReport& report,
                                         const std::vector<CliVideoExtras>& extras);

}  // namespace vistrel
