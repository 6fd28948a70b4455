// The worker's body: every listed video in turn, failures collected, the batch's report at the
// end.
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
    quint64 video_id = 0;  // the list entry's id
    Outcome outcome = Outcome::not_started;
    VideoResult result;  // images, folder, records and outputs as far as they came
    QString failure;     // the failure's text, as the summary gives it after the file name
};

struct BatchReport {
    std::vector<VideoReport> videos;  // the videos the batch takes, in list order
    long long saved = 0;              // the images on disk, a failed video's included
    bool cancelled = false;
    std::optional<QString> error;  // a failure of the batch itself, not of one video
    QString summary;               // the "Done. ..." or "Cancelled. ..." text
    QString brief_summary;         // the same with each failure by its first line, its cause
};

// What a caller asks of the batch beyond the options: which videos and which extra outputs.
struct BatchScope {
    // Which videos this batch takes, by position in the list as it stood at the start; every
    // video when unset. The videos passed over still claim their output folders, so the names
    // match those of a batch over the whole list.
    std::function<bool(qsizetype position)> takes;
    // Each video's manifest beside its images; one that cannot be written fails its video.
    bool manifest = false;
    // Told as each video the batch takes begins (its list entry's id) and ends, in that order.
    std::function<void(quint64 video_id)> video_began = {};
    std::function<void(const VideoReport&)> video_ended = {};
};

// The videos a batch over `videos` takes.
int taken_count(const VideoList& videos, const BatchScope& scope);

// `options` are read as each video starts, so a change made during the batch reaches the
// videos that follow.
BatchReport process_batch(const EngineContext& context, const OptionStore& options,
                          const VideoList& videos, const StartNumbers& numbers,
                          const BatchScope& scope = {});

}  // namespace vistrel
