// What an extraction run's error lines tell: progress and status, and the kept frames' times.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "core/engine_events.h"
#include "extract/video_plan.h"

namespace vistrel {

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

// Whether `line` is the one an unnamed "showinfo" filter prints for each image a run writes.
bool is_written_image_line(const QString& line);

// What one progress line of FFmpeg's error stream tells, for the video with `slice` of the bar:
// the batch percentage and the status line. Nothing unless the line carries "out_time_ms=" and
// the video's duration is known.
std::optional<ProgressEvent> read_progress_line(const QString& line, const QString& filename,
                                                std::optional<double> duration,
                                                const ProgressSlice& slice);

}  // namespace vistrel
