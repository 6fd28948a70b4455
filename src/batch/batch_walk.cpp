// Batch walk.
#include "batch/batch_walk.h"

#include <QFileInfo>

#include "batch/per_video.h"

namespace vistrel {

void process_batch(const EngineContext& context, const VideoList& videos,
                   const BatchArguments& arguments) {
    ProgressChannel& progress = context.progress;
    try {
        const int total = static_cast<int>(videos.size());
        const QString format = context.options.text(Opt::output_format_var).toUpper();
        long long saved = 0;
        QStringList failures;
        int position = 0;
        std::optional<quint64> previous;
        BatchOutputNames names;
        while (!context.run_control.cancel_requested()) {
            const auto entry = videos.next_after(previous);
            if (!entry) {
                break;
            }
            previous = entry->id;
            ++position;
            try {
                const int count =
                    run_one_video(context, entry->path, arguments, position, total, names);
                if (count > 0) {
                    saved += count;
                }
            } catch (const std::exception& error) {
                const QString text = QString::fromUtf8(error.what());
                const QString failure =
                    QStringLiteral("%1: %2").arg(QFileInfo(entry->path).fileName(), text);
                failures << failure;
                queue_log(progress, failure);
            }
        }
        if (context.run_control.cancel_requested()) {
            const QString message =
                QStringLiteral("Cancelled. Saved %1 %2 file(s) before stopping.")
                    .arg(QString::number(saved), format);
            queue_status(progress, message);
            queue_current_file(progress, QStringLiteral("Batch cancelled"));
            queue_done_message(progress, QStringLiteral("Cancelled"), message);
        } else {
            QString message = QStringLiteral("Done. Saved %1 %2 file(s) from %3 video(s).")
                                  .arg(QString::number(saved), format, QString::number(total));
            if (!failures.isEmpty()) {
                message += QStringLiteral("\n\nFailures:\n") + failures.join(QLatin1Char('\n'));
            }
            queue_status(progress, message);
            queue_current_file(progress, QStringLiteral("Batch completed"));
            queue_done_message(progress, QStringLiteral("Finished"), message);
        }
    } catch (const std::exception& error) {
        const QString text = QString::fromUtf8(error.what());
        queue_status(progress, QStringLiteral("Error: %1").arg(text));
        queue_error_message(progress, QStringLiteral("Error"), text);
    }
    queue_finish(progress);
}

}  // namespace vistrel
