// The worker's body: every listed video in turn, failures collected, then the summary and
// "finish" on the progress channel.
#pragma once

#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "batch/per_video.h"
#include "batch/start_checks.h"
#include "core/video_list.h"
#include "extract/engine_context.h"

namespace vistrel {

struct VideoReport {
    enum class Outcome { done, reused, failed, cancelled, not_started };
    QString path;
    Outcome outcome = Outcome::not_started;
    VideoResult result;  // images, folder, records and review outputs as far as they came
    QString failure;     // the failure's text, as the summary gives it after the file name
};

struct BatchReport {
    std::vector<VideoReport> videos;  // the videos the batch took, in list order
    long long saved = 0;
    bool cancelled = false;
    std::optional<QString> error;  // a failure of the batch itself, not of one video
    QString summary;               // the "Done. ..." or "Cancelled. ..." text
};

struct BatchHooks {
    // Which videos this batch takes, by position in the list as it stood at the start; every
    // video when unset. The videos passed over still claim their output folders, so the names
    // match those of a batch over the whole list.
    std::function<bool(qsizetype position)> takes;
    // Called on the worker thread as each taken video ends, whatever its outcome.
    std::function<void(const VideoReport&)> video_finished;
};

BatchReport process_batch(const EngineContext& context, const VideoList& videos,
                          const BatchArguments& arguments, const BatchHooks& hooks = {});

}  // namespace vistrel
