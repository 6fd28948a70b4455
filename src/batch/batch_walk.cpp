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

VideoReport::Outcome outcome_of(VideoEnd end) {
    switch (end) {
        case VideoEnd::cancelled:
            return VideoReport::Outcome::cancelled;
        case VideoEnd::reused:
            return VideoReport::Outcome::reused;
        case VideoEnd::extracted:
            break;
    }
    return VideoReport::Outcome::done;
}

QString failure_line(const VideoReport& report) {
    return QStringLiteral("%1: %2").arg(QFileInfo(report.path).fileName(), report.failure);
}

void fail(EngineEvents& events, VideoReport& report, const QString& failure) {
    report.outcome = VideoReport::Outcome::failed;
    report.failure = failure;
    post_log(events, failure_line(report));
}

template <class Hook, class Value>
void tell(const Hook& hook, const Value& value) {
    if (hook) {
        hook(value);
    }
}

// A video the batch takes, run and reported; its images count as saved even when it failed
// after saving them.
VideoReport run_taken_video(const EngineContext& context, const OptionStore& options,
                            const VideoList::Entry& video, const StartNumbers& numbers,
                            ProgressSlice slice, bool manifest, BatchOutputNames& names) {
    VideoReport report;
    report.path = video.path;
    report.video_id = video.id;
    try {
        report.result =
            run_one_video(context, options, video.path, numbers, slice, manifest, names);
        report.outcome = outcome_of(report.result.end);
        if (report.result.failure) {
            fail(context.events, report, *report.result.failure);
        }
    } catch (const std::exception& error) {
        fail(context.events, report, QString::fromUtf8(error.what()));
    }
    // A failed video is behind the batch as much as a done one: the bar passes it.
    if (report.outcome == VideoReport::Outcome::failed) {
        post_progress(context.events, slice.percent(1.0));
    }
    return report;
}

// The "Done. ..." or "Cancelled. ..." text, with the failures after a finished batch: whole, or
// in `brief` each by its first line, its cause.
QString summary_of(const BatchReport& batch, const QString& format, int total, bool brief) {
    if (batch.cancelled) {
        return QStringLiteral("Cancelled. Saved %1 %2 file(s) before stopping.")
            .arg(QString::number(batch.saved), format);
    }
    QString summary = QStringLiteral("Done. Saved %1 %2 file(s) from %3 video(s).")
                          .arg(QString::number(batch.saved), format, QString::number(total));
    QStringList failures;
    for (const VideoReport& report : batch.videos) {
        if (report.outcome == VideoReport::Outcome::failed) {
            failures << (brief ? failure_line(report).section(QLatin1Char('\n'), 0, 0)
                               : failure_line(report));
        }
    }
    if (!failures.isEmpty()) {
        summary += QStringLiteral("\n\nFailures:\n") + failures.join(QLatin1Char('\n'));
    }
    return summary;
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
    BatchReport batch;
    try {
        const int total = taken_count(videos, scope);
        int taken = 0;
        qsizetype position = -1;
        std::optional<quint64> previous;
        BatchOutputNames names;
        // What the whole batch shares, read once as it starts: the summary's format, and where
        // the videos this batch passes over would put their images.
        const QString format = image_extension(options).toUpper();
        const OutputPlace passed_over_place = output_place(options);
        while (const auto entry = videos.next_after(previous)) {
            previous = entry->id;
            ++position;
            if (!takes(scope, position)) {
                // Claims its folder as a batch over the whole list would; a problem with the
                // global folder is reported by the videos taken.
                try {
                    names.assign(passed_over_place, entry->path);
                } catch (const PipelineError&) {
                }
                continue;
            }
            if (context.run_control.cancel_requested()) {
                VideoReport not_started;
                not_started.path = entry->path;
                not_started.video_id = entry->id;
                batch.videos.push_back(std::move(not_started));
                tell(scope.video_ended, batch.videos.back());
                continue;
            }
            ++taken;
            tell(scope.video_began, entry->id);
            batch.videos.push_back(run_taken_video(context, options, *entry, numbers,
                                                   {taken, total}, scope.manifest, names));
            batch.saved += batch.videos.back().result.images;
            tell(scope.video_ended, batch.videos.back());
        }
        batch.cancelled = context.run_control.cancel_requested();
        batch.summary = summary_of(batch, format, total, false);
        batch.brief_summary = summary_of(batch, format, total, true);
    } catch (const std::exception& error) {
        batch.error = QString::fromUtf8(error.what());
    }
    return batch;
}

}  // namespace vistrel
