// Batch walk.
#include "batch/batch_walk.h"

#include <QFileInfo>

#include "core/choices.h"
#include "core/errors.h"

namespace vistrel {

namespace {

bool takes(const BatchScope& scope, qsizetype position) {
    return !scope.takes || scope.takes(position);
}

}  // namespace

int taken_count(const VideoList& videos, const BatchScope& scope) {
    int total = 0;
    for (qsizetype position = 0; position < videos.size(); ++position) {
        total += takes(scope, position) ? 1 : 0;
    }
    return total;
}

BatchReport process_batch(const EngineContext& context, const OptionStore& options,
                          const VideoList& videos, const StartNumbers& numbers,
                          const BatchScope& scope) {
    EngineEvents& events = context.events;
    BatchReport batch;
    try {
        const int total = taken_count(videos, scope);
        const QString format = image_extension(options).toUpper();
        QStringList failures;
        const auto fail = [&](VideoReport& report, const QString& failure) {
            report.outcome = VideoReport::Outcome::failed;
            report.failure = failure;
            const QString line =
                QStringLiteral("%1: %2").arg(QFileInfo(report.path).fileName(), failure);
            failures << line;
            post_log(events, line);
        };
        int taken = 0;
        qsizetype position = -1;
        std::optional<quint64> previous;
        BatchOutputNames names;
        while (const auto entry = videos.next_after(previous)) {
            previous = entry->id;
            ++position;
            if (!takes(scope, position)) {
                // Claims its folder as a batch over the whole list would; a problem with the
                // global folder is reported by the videos taken.
                try {
                    names.assign(output_place(options), entry->path);
                } catch (const PipelineError&) {
                }
                continue;
            }
            VideoReport report;
            report.path = entry->path;
            if (context.run_control.cancel_requested()) {
                batch.videos.push_back(std::move(report));  // not started
                continue;
            }
            ++taken;
            try {
                report.result = run_one_video(context, options, entry->path, numbers,
                                              {taken, total}, scope.manifest, names);
                switch (report.result.end) {
                    case VideoEnd::cancelled:
                        report.outcome = VideoReport::Outcome::cancelled;
                        break;
                    case VideoEnd::reused:
                        report.outcome = VideoReport::Outcome::reused;
                        break;
                    case VideoEnd::extracted:
                        report.outcome = VideoReport::Outcome::done;
                        break;
                }
                batch.saved += report.result.images;
                if (report.result.failure) {
                    fail(report, *report.result.failure);  // its images stay, and count as saved
                }
            } catch (const std::exception& error) {
                fail(report, QString::fromUtf8(error.what()));
            }
            batch.videos.push_back(std::move(report));
        }
        batch.cancelled = context.run_control.cancel_requested();
        if (batch.cancelled) {
            batch.summary = QStringLiteral("Cancelled. Saved %1 %2 file(s) before stopping.")
                                .arg(QString::number(batch.saved), format);
        } else {
            batch.summary = QStringLiteral("Done. Saved %1 %2 file(s) from %3 video(s).")
                                .arg(QString::number(batch.saved), format, QString::number(total));
            if (!failures.isEmpty()) {
                batch.summary +=
                    QStringLiteral("\n\nFailures:\n") + failures.join(QLatin1Char('\n'));
            }
        }
    } catch (const std::exception& error) {
        batch.error = QString::fromUtf8(error.what());
    }
    return batch;
}

}  // namespace vistrel
