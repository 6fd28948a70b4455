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
    int exit_code = 0;  // -1 when the child was stopped or crashed
    QStringList stderr_lines;
    std::vector<double> selected_times;  // kept frames' times, seconds from the start of the run
};

// Runs `command` to its end (or until Cancel), posting the batch percentage and a status line
// four times a second when `duration` is known. Stale temporary images of the same base name
// are removed first. Throws PipelineError when FFmpeg cannot be started.
RunResult run_ffmpeg_once(const EngineContext& context, const ExtractionCommand& command,
                          const QString& filename, std::optional<double> duration, int file_index,
                          int total_files, bool collect_selected_times);

}  // namespace vistrel
