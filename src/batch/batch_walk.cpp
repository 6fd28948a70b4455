// Batch walk.
#include "batch/batch_walk.h"

#include <QFileInfo>

#include "core/errors.h"

namespace vistrel {

BatchReport process_batch(const EngineContext& context, const VideoList& videos,
                          const BatchArguments& arguments, const BatchHooks& hooks) {
    ProgressChannel& progress = context.progress;
    const auto takes = [&](qsizetype position) { return !hooks.takes || hooks.takes(position); };
    const auto finished = [&](const VideoReport& report) {
        if (hooks.video_finished) {
            hooks.video_finished(report);
        }
    };
    BatchReport batch;
    try {
        int total = 0;
        for (qsizetype position = 0; position < videos.size(); ++position) {
            total += takes(position) ? 1 : 0;
        }
        const QString format = context.options.text(Opt::output_format_var).toUpper();
        QStringList failures;
        int taken = 0;
        qsizetype position = -1;
        std::optional<quint64> previous;
        BatchOutputNames names;
        while (const auto entry = videos.next_after(previous)) {
            previous = entry->id;
            ++position;
            if (!takes(position)) {
                // Claims its folder as a batch over the whole list would; a problem with the
                // global folder is reported by the videos taken.
                try {
                    names.assign(context.options, entry->path);
                } catch (const PipelineError&) {
                }
                continue;
            }
            VideoReport report;
            report.path = entry->path;
            if (context.run_control.cancel_requested()) {
                if (!hooks.takes) {
                    break;  // the window's list may still change: the rest is not reported
                }
                batch.videos.push_back(std::move(report));  // not started
                continue;
            }
            ++taken;
            try {
                report.result = run_one_video(context, entry->path, arguments, taken, total, names);
                if (report.result.images < 0) {
                    report.outcome = VideoReport::Outcome::cancelled;
                } else {
                    report.outcome = report.result.reused ? VideoReport::Outcome::reused
                                                          : VideoReport::Outcome::done;
                    batch.saved += report.result.images;
                }
            } catch (const std::exception& error) {
                report.outcome = VideoReport::Outcome::failed;
                report.failure = QString::fromUtf8(error.what());
                const QString failure =
                    QStringLiteral("%1: %2").arg(QFileInfo(entry->path).fileName(), report.failure);
                failures << failure;
                queue_log(progress, failure);
            }
            finished(report);
            batch.videos.push_back(std::move(report));
        }
        batch.cancelled = context.run_control.cancel_requested();
        if (batch.cancelled) {
            batch.summary = QStringLiteral("Cancelled. Saved %1 %2 file(s) before stopping.")
                                .arg(QString::number(batch.saved), format);
            queue_status(progress, batch.summary);
            queue_current_file(progress, QStringLiteral("Batch cancelled"));
            queue_done_message(progress, QStringLiteral("Cancelled"), batch.summary);
        } else {
            batch.summary = QStringLiteral("Done. Saved %1 %2 file(s) from %3 video(s).")
                                .arg(QString::number(batch.saved), format, QString::number(total));
            if (!failures.isEmpty()) {
                batch.summary +=
                    QStringLiteral("\n\nFailures:\n") + failures.join(QLatin1Char('\n'));
            }
            queue_status(progress, batch.summary);
            queue_current_file(progress, QStringLiteral("Batch completed"));
            queue_done_message(progress, QStringLiteral("Finished"), batch.summary);
        }
    } catch (const std::exception& error) {
        const QString text = QString::fromUtf8(error.what());
        batch.error = text;
        queue_status(progress, QStringLiteral("Error: %1").arg(text));
        queue_error_message(progress, QStringLiteral("Error"), text);
    }
    queue_finish(progress);
    return batch;
}

}  // namespace vistrel
