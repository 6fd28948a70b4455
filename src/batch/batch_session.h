// A batch as both front ends run it: Start's checks, the opening log lines, the worker thread,
// the typed events it posts, and its end. The front ends render the events; neither reads
// meaning back out of a text.
#pragma once

#include <QString>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <variant>

#include "batch/batch_walk.h"
#include "batch/start_checks.h"
#include "core/engine_events.h"
#include "core/options.h"
#include "core/run_control.h"
#include "core/video_list.h"
#include "core/worker_thread.h"

namespace vistrel {

// The batch's last event: its report, with the summary or the batch's own error.
struct BatchFinishedEvent {
    BatchReport report;
};

// A video the batch takes begins: its list entry's id. What follows, up to its end, is its own.
struct VideoBeganEvent {
    quint64 video_id = 0;
};

// A video the batch takes has ended (or, after Cancel, was never begun): its report.
struct VideoEndedEvent {
    VideoReport report;
};

using BatchEvent =
    std::variant<ProgressEvent, StatusEvent, LogEvent, VideoStartedEvent, ImagesSavedEvent,
                 VideoBeganEvent, VideoEndedEvent, BatchFinishedEvent>;

// The engine's events and the batch's own, in one order.
class BatchChannel final : public EngineEvents {
  public:
    void post(EngineEvent event) override;
    void post_batch(BatchEvent event) { queue_.post(std::move(event)); }
    std::deque<BatchEvent> take_all() { return queue_.take_all(); }

  private:
    EventQueue<BatchEvent> queue_;
};

// How often the front ends render what came: the bar and the status line move no faster.
inline constexpr std::chrono::milliseconds DRAIN_PERIOD{120};

// "Processing 2/4: clip.mov", as both front ends show a video's start.
QString video_started_text(const VideoStartedEvent& event);

struct BatchSetup {
    const OptionStore& options;
    const VideoList& videos;
    std::optional<QString> ffmpeg_path;
    std::optional<QString> ffprobe_path;
    QString app_dir;
    BatchScope scope = {};
    QString working_dir = {};  // where FFmpeg was looked for after the program's folder
    std::function<FFmpegRuntime(const QString& ffmpeg_path)> probe = probe_runtime;
};

class BatchSession {
  public:
    explicit BatchSession(RunControl& run_control) : run_control_(run_control) {}
    // A batch still running is cancelled and waited for.
    ~BatchSession();
    BatchSession(const BatchSession&) = delete;
    BatchSession& operator=(const BatchSession&) = delete;

    // Start's checks; unless one refuses, the batch runs on the worker thread, its opening log
    // lines posted first. The setup's options and list must outlive the batch.
    StartDecision start(const BatchSetup& setup);

    BatchChannel& events() { return channel_; }
    // From a start until the worker has posted the batch's end.
    bool running() const;
    // Waits up to `limit` for the worker to post the batch's end; true once it has.
    bool wait(std::chrono::milliseconds limit);
    // Ends the worker thread once the batch has ended.
    void join();

  private:
    RunControl& run_control_;
    BatchChannel channel_;
    WorkerThread worker_;
    mutable std::mutex mutex_;
    std::condition_variable ended_;
    bool running_ = false;
};

}  // namespace vistrel
