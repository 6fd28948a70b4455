// The checks made when Start is pressed, in their fixed order, as one function without a window.
#pragma once

#include <QString>
#include <functional>
#include <optional>

#include "core/options.h"
#include "extract/video_plan.h"
#include "ffmpeg_runtime/ffmpeg_runtime.h"

namespace vistrel {

struct StartDialog {
    enum class Kind { error, warning };
    Kind kind = Kind::error;
    QString title;
    QString message;
    std::optional<Opt> option = {};  // the option at fault, if one is

    bool operator==(const StartDialog&) const = default;
};

struct StartInputs {
    std::optional<QString> ffmpeg_path;
    std::optional<QString> ffprobe_path;
    // Probes FFmpeg (called only once both tools were found); throws PipelineError.
    std::function<FFmpegRuntime(const QString& ffmpeg_path)> probe;
    const OptionStore& options;
    qsizetype video_count = 0;
    // Where FFmpeg was looked for when Vistrel is installed (its folder takes no files), the
    // user's data folder first; empty when it runs from a folder of its own.
    QStringList tool_folders = {};
};

struct StartDecision {
    std::optional<StartDialog> problem;    // the first failed check, or nothing
    std::optional<FFmpegRuntime> runtime;  // kept as soon as the probe succeeded
    StartNumbers numbers;                  // valid when there is no problem
};

StartDecision check_start(const StartInputs& inputs);

}  // namespace vistrel
