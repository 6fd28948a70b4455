// Batch session.
#include "batch/batch_session.h"

#include <QStringList>
#include <utility>

#include "core/app_paths.h"

namespace vistrel {

void BatchChannel::post(EngineEvent event) {
    // The visitor hands on the event the variant holds, not the variant itself, so the queue takes
    // it as one of BatchEvent's own alternatives.
    std::visit([this](auto&& engine_event) { queue_.post(std::move(engine_event)); },
               std::move(event));
}

QString video_started_text(const VideoStartedEvent& event) {
    // The three-argument arg() fills all places in one pass, so a file name such as "a%1.mov"
    // stays as it is.
    return QStringLiteral("Processing %1/%2: %3")
        .arg(QString::number(event.index), QString::number(event.total), event.file_name);
}

BatchSession::~BatchSession() {
    if (worker_.joinable()) {
        // Comes before the join, which would otherwise last until every remaining video is done.
        run_control_.request_cancel();
        worker_.join();
    }
}

StartDecision BatchSession::start(const BatchSetup& setup) {
    // An installed Vistrel's refusals say where FFmpeg belongs and where it was looked for.
    const QStringList folders = folder_takes_new_files(setup.app_dir)
                                    ? QStringList()
                                    : tool_folders(setup.app_dir, setup.working_dir);
    StartDecision decision = check_start({setup.ffmpeg_path, setup.ffprobe_path, setup.probe,
                                          setup.options, setup.videos.size(), folders});
    // A refusal returns before anything is logged or any session state changes.
    if (decision.problem) {
        return decision;
    }
    join();  // the previous batch's worker, which ended with its last event

    const FFmpegRuntime& runtime = *decision.runtime;
    post_log(channel_, QStringLiteral("Batch started with %1 video(s).")
                           .arg(taken_count(setup.videos, setup.scope)));
    post_log(channel_, runtime.version_text);
    if (setup.options.flag(Opt::use_gpu_var)) {
        const QStringList methods(runtime.hwaccels.cbegin(), runtime.hwaccels.cend());
        post_log(channel_, QStringLiteral("FFmpeg 9 hardware APIs: %1")
                               .arg(methods.isEmpty() ? QStringLiteral("none")
                                                      : methods.join(QStringLiteral(", "))));
    }

    {
        // Set before the worker exists: set later, it could overwrite the false of a batch that
        // ended quickly, and wait() would then never see the end.
        std::lock_guard lock(mutex_);
        running_ = true;
    }
    // Each video's beginning and end reach the front ends as events.
    BatchScope scope = setup.scope;
    // These two replace any hooks the caller's scope carries, and run on the worker thread.
    scope.video_began = [this](quint64 id) { channel_.post_batch(VideoBeganEvent{id}); };
    scope.video_ended = [this](const VideoReport& report) {
        channel_.post_batch(VideoEndedEvent{report});
    };
    worker_ = WorkerThread(
        [this, scope = std::move(scope), numbers = decision.numbers, &videos = setup.videos,
         &options = setup.options,
         context = EngineContext{channel_, run_control_, setup.ffmpeg_path, setup.ffprobe_path,
                                 decision.runtime, setup.app_dir}] {
            // Posted before running_ turns false, so whoever sees the batch ended can still
            // collect this event with one last take_all().
            channel_.post_batch(
                BatchFinishedEvent{process_batch(context, options, videos, numbers, scope)});
            std::lock_guard lock(mutex_);
            running_ = false;
            ended_.notify_all();
        });
    return decision;
}

bool BatchSession::running() const {
    std::lock_guard lock(mutex_);
    return running_;
}

bool BatchSession::wait(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    // The condition is tested before sleeping, so a batch already ended, or none started, gives
    // true at once; false means the limit passed first.
    return ended_.wait_for(lock, limit, [this] { return !running_; });
}

void BatchSession::join() {
    // Without a worker this does nothing; with one still busy it blocks until the batch ends, as
    // it requests no cancel.
    if (worker_.joinable()) {
        worker_.join();
    }
}

}  // namespace vistrel
