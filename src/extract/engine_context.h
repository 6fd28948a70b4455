// What the pipeline needs from the application, in one small object: where its events go, cancel
// and the current child, the FFmpeg tools and their record. The options reach the pipeline only
// through each video's plan.
#pragma once

#include <QString>
#include <optional>

#include "core/engine_events.h"
#include "core/run_control.h"
#include "ffmpeg_runtime/ffmpeg_runtime.h"

namespace vistrel {

struct EngineContext {
    EngineEvents& events;
    RunControl& run_control;
    std::optional<QString> ffmpeg_path;
    std::optional<QString> ffprobe_path;
    std::optional<FFmpegRuntime> ffmpeg_runtime;
    QString app_dir = {};  // the face cascade's fallback home
};

}  // namespace vistrel
