// One FFmpeg extraction run: progress and status from its error stream, kept-frame times, cancel.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "extract/engine_context.h"
#include "extract/extract_command.h"

namespace vistrel {

struct RunResult {
    int exit_code = 0;                   // -1 when the child was stopped or crashed
    QStringList error_tail;              // FFmpeg's last error lines, for the failure text
    std::vector<double> selected_times;  // kept frames' times, seconds from the start of the run
    std::vector<ImagePick> picks = {};   // the picking road's, one per image in order
};

// Reads the frame times FFmpeg's "showinfo" filter prints: exactly, from each frame's integer
// pts and the time base the filter announces, so frames past 10,000 s keep apart; from the
// rounded pts_time only when no time base was announced.
class ShowinfoTimes {
  public:
    void read(const QString& line);
    const std::vector<double>& times() const { return times_; }

  private:
    std::optional<std::pair<long long, long long>> time_base_;
    std::vector<double> times_;
};

// What one progress line of FFmpeg's error stream tells, for the video with `slice` of the bar:
// the batch percentage and the status line. Nothing unless the line carries "out_time_ms=" and
// the video's duration is known.
std::optional<ProgressEvent> read_progress_line(const QString& line, const QString& filename,
                                                std::optional<double> duration,
                                                const ProgressSlice& slice);

// Runs `command`, made for `plan`, to its end (or until Cancel), posting the batch percentage
// and a status line four times a second when the plan's span is known; collects the kept
// frames' times in the modes that print them. Stale temporary images of the plan's name are
// removed first, and this run's own when it is cancelled or fails. Throws PipelineError when
// FFmpeg cannot be started.
RunResult run_ffmpeg_once(const EngineContext& context, const VideoPlan& plan,
                          const ExtractionCommand& command);

}  // namespace vistrel
