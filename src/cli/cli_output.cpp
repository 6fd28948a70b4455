// Command-line progress text, manifest and JSON report.
#include "cli/cli_output.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <cmath>

#include "core/errors.h"
#include "core/number_text.h"
#include "extract/time_values.h"

namespace vistrel {

namespace {

// Turns a batch's messages and results into what the command line prints and saves: progress text,
// a CSV manifest for a video's images and a JSON report. ProgressPrinter::message updates the
// stored state and prints whole lines, while flush draws the terminal's status line from that
// state. The plain style instead holds back its latest status, because the summary that follows
// may repeat it. The manifest and report functions share no state with the printer and work only
// from the results passed in.
QString clock_text(ProgressPrinter::Clock::duration elapsed) {
    const long long seconds = std::chrono::duration_cast<std::chrono::seconds>(elapsed).count();
    // Hours do not wrap at 24, and parts of a second are dropped: 3725.9 seconds give "01:02:05".
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// The channel's fixed texts for a batch's end, which the summary already says.
bool is_end_of_batch_file_text(const QString& text) {
    return text == QLatin1String("Batch completed") || text == QLatin1String("Batch cancelled");
}

}  // namespace

ProgressPrinter::ProgressPrinter(Style style, int total_videos,
                                 std::function<void(const QString&)> write, int columns)
    : style_(style), total_videos_(total_videos), write_(std::move(write)), columns_(columns) {}

// Text must not land on the status line, so a drawn one is wiped first and marked dirty, which
// makes the next flush draw it again below the new text. Outside the terminal style no status line
// is ever shown, and only the text goes out.
void ProgressPrinter::print_line(const QString& text) {
    if (status_line_shown_) {
        write_(QStringLiteral("\r\x1b[K"));
        status_line_shown_ = false;
        status_line_dirty_ = true;
    }
    write_(text + QLatin1Char('\n'));
}

void ProgressPrinter::line(const QString& text) {
    if (style_ != Style::quiet) {
        print_line(text);
    }
}

bool ProgressPrinter::at_video_end(double percent) const {
    // A video's end is posted as exactly k / total * 100.
    if (total_videos_ <= 0) {
        return false;
    }
    // Finds the nearest whole k and rebuilds its percent with the sender's arithmetic, so the
    // exact comparison is intended. With 3 videos, 1.0 / 3 * 100 gives k = 1 and matches; 40 gives
    // 1.2, rounds to 1, and the rebuilt 33.3 does not match. Zero matches with k = 0.
    const double k = std::round(percent * total_videos_ / 100.0);
    return static_cast<double>(k) / total_videos_ * 100.0 == percent;
}

void ProgressPrinter::print_held_status() {
    if (!held_status_) {
        return;
    }
    const QString text = *held_status_;
    // Cleared before the test below, so a status that is not due is dropped, not kept for later.
    held_status_.reset();
    // Only a status that came after a progress message is held to the period; any other is printed
    // at once.
    if (status_follows_progress_) {
        // FFmpeg's progress comes twice a second: a log file gets it every so often, and at
        // each video's end.
        const bool due = !last_progress_status_ ||
                         elapsed_ - *last_progress_status_ >= PLAIN_PROGRESS_PERIOD ||
                         (percent_ && at_video_end(*percent_));
        if (!due) {
            return;
        }
        last_progress_status_ = elapsed_;
    }
    print_line(text);
}

// The quiet and plain branches return on their own, so the code after them serves the terminal
// alone. The summary's text is in message.message, while the other actions carry theirs in value,
// and text is null when value holds no string.
void ProgressPrinter::message(const ProgressMessage& message, Clock::duration elapsed) {
    // Kept for the plain style's period and for the clock in flush, which therefore shows the time
    // of the last message, not of the drawing.
    elapsed_ = elapsed;
    const QString& action = message.action;
    const QString* text = std::get_if<QString>(&message.value);
    const bool summary =
        action == QLatin1String("done_message") || action == QLatin1String("error_message");
    if (style_ == Style::quiet) {
        if (summary) {
            write_(message.message + QLatin1Char('\n'));
        }
        return;
    }
    if (style_ == Style::plain) {
        if (action == QLatin1String("progress")) {
            // Progress prints nothing in this style. It marks the next status as a progress status
            // and keeps the percent for at_video_end.
            if (const double* percent = std::get_if<double>(&message.value)) {
                percent_ = *percent;
                progress_pending_ = true;
            }
            return;
        }
        if (action == QLatin1String("status") && text) {
            // The older status is dealt with first, while status_follows_progress_ still describes
            // it; the lines below overwrite that flag for the new one.
            print_held_status();
            // Held one message: the batch's last status is its summary, printed once below.
            held_status_ = *text;
            status_follows_progress_ = progress_pending_;
            progress_pending_ = false;
            return;
        }
        if (summary) {
            // The held status may be the summary itself, bare or with "Error: " before it, and is
            // then dropped so that the text appears once. Any other held status still gets its
            // turn ahead of the summary.
            if (held_status_ && (*held_status_ == message.message ||
                                 *held_status_ == QStringLiteral("Error: ") + message.message)) {
                held_status_.reset();
            }
            print_held_status();
            print_line(action == QLatin1String("error_message")
                           ? QStringLiteral("Error: ") + message.message
                           : message.message);
            return;
        }
        if (action == QLatin1String("current_file") && text) {
            // Returning before print_held_status matters: an end-of-batch text must leave the last
            // status held, so that the summary can still be compared with it.
            if (is_end_of_batch_file_text(*text) || *text == current_file_) {
                return;
            }
            print_held_status();
            current_file_ = *text;
            print_line(*text);
            return;
        }
        if (action == QLatin1String("log") && text) {
            print_held_status();
            print_line(*text);
        }
        return;
    }
    // Terminal: log lines and the summary above one status line drawn in place.
    if (action == QLatin1String("progress")) {
        if (const double* percent = std::get_if<double>(&message.value)) {
            percent_ = *percent;
        }
    } else if (action == QLatin1String("status") && text) {
        status_ = *text;
    } else if (action == QLatin1String("current_file") && text) {
        // The end texts are kept out so that the status line goes on naming a video.
        if (!is_end_of_batch_file_text(*text)) {
            current_file_ = *text;
        }
    } else if (action == QLatin1String("log") && text) {
        print_line(*text);
    } else if (summary) {
        if (status_line_shown_) {
            write_(QStringLiteral("\r\x1b[K"));
            status_line_shown_ = false;
        }
        // With no current file flush draws nothing, so the status line stays away below the
        // summary until another file is named.
        current_file_.clear();
        write_((action == QLatin1String("error_message") ? QStringLiteral("Error: ") : QString()) +
               message.message + QLatin1Char('\n'));
        return;
    }
    // Messages only mark the line as stale, so many of them between two calls of flush cost one
    // drawing.
    status_line_dirty_ = true;
}

void ProgressPrinter::flush() {
    // Plain style keeps its held status: the batch's last one is its summary, which comes next.
    if (style_ != Style::terminal || !status_line_dirty_ || current_file_.isEmpty()) {
        return;
    }
    status_line_dirty_ = false;
    // A percent not yet known counts as 0. The cast below drops the fraction, so 99.9 shows as 99%
    // and 100% appears only when it is reached.
    const double percent = percent_ ? std::clamp(*percent_, 0.0, 100.0) : 0.0;
    QString text =
        QStringLiteral("%1 | %2% | %3")
            .arg(current_file_, QString::number(static_cast<int>(percent)), clock_text(elapsed_));
    // One column stays free, since a full row may wrap and the carriage return would then reach
    // only its last part. At 80 columns the limit is 79: longer text is cut to 78 characters plus
    // the ellipsis. The floor of 10 covers tiny or zero widths and keeps the length passed to left
    // positive.
    const int room = std::max(columns_ - 1, 10);
    if (text.size() > room) {
        text = text.left(room - 1) + QChar(0x2026);
    }
    // Dirty does not mean different, and skipping equal text avoids needless redrawing. After
    // print_line has wiped the line, status_line_shown_ is false and the same text is drawn again.
    if (status_line_shown_ && text == drawn_) {
        return;
    }
    write_(QStringLiteral("\r\x1b[K") + text);
    drawn_ = text;
    status_line_shown_ = true;
}

QString manifest_file_name(const QString& base_name) {
    return base_name + QStringLiteral("_manifest.csv");
}

// Rows keep the order of the images passed in, and an empty list gives the header alone.
QByteArray manifest_text(const std::vector<ImageRecord>& images) {
    // RFC 4180: fields with a comma, a quote or a line end are quoted, quotes doubled.
    const auto field = [](const QString& value) {
        QByteArray bytes = value.toUtf8();
        if (bytes.contains(',') || bytes.contains('"') || bytes.contains('\n') ||
            bytes.contains('\r')) {
            // Inner quotes are doubled before the outer ones are added, or those would be doubled
            // as well: a,"b" becomes "a,""b""".
            bytes.replace("\"", "\"\"");
            bytes = '"' + bytes + '"';
        }
        return bytes;
    };
    QByteArray text = "file_name,seconds,timecode,frame_number\r\n";
    for (const ImageRecord& image : images) {
        // Microseconds are more than any frame rate needs and keep binary noise out; whole
        // seconds read as integers.
        const double seconds = std::round(image.seconds * 1e6) / 1e6;
        QByteArray seconds_text = QByteArray::fromStdString(shortest_double_text(seconds));
        // "12.0" becomes "12", while "12.5" stays as it is.
        if (seconds_text.endsWith(".0")) {
            seconds_text.chop(2);
        }
        // Only the file name is written, so the rows still hold when the folder is moved. The
        // timecode is made from the unrounded seconds, unlike the column before it.
        text += field(QFileInfo(image.path).fileName()) + ',' + seconds_text + ',' +
                seconds_to_hhmmss(image.seconds).toUtf8() + ',' +
                QByteArray::number(image.frame_number) + "\r\n";
    }
    return text;
}

QString write_manifest(const QString& output_dir, const QString& base_name,
                       const std::vector<ImageRecord>& images) {
    const QString path = QDir(output_dir).filePath(manifest_file_name(base_name));
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failure
    // leaves an earlier manifest as it was.
    QSaveFile file(path);
    const QByteArray text = manifest_text(images);
    // Each step runs only if the one before it worked, and a short write counts as a failure.
    // Throwing without a commit discards the temporary file.
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
        throw PipelineError(QStringLiteral("Could not write \"%1\": %2")
                                .arg(QDir::toNativeSeparators(path), file.errorString()));
    }
    return path;
}

// Entries follow the report's order, and the ordered JSON type keeps the keys as they are inserted
// here.
nlohmann::ordered_json batch_report_json(const BatchReport& report,
                                         const std::vector<CliVideoExtras>& extras) {
    using Outcome = VideoReport::Outcome;
    const auto native = [](const QString& path) {
        return QDir::toNativeSeparators(path).toStdString();
    };
    nlohmann::ordered_json videos = nlohmann::ordered_json::array();
    std::map<std::string, int> counts{
        {"done", 0}, {"reused", 0}, {"failed", 0}, {"cancelled", 0}, {"not_started", 0}};
    for (std::size_t i = 0; i < report.videos.size(); ++i) {
        const VideoReport& video = report.videos[i];
        // The extras may be fewer than the videos; those beyond the end get an empty one, with no
        // manifest and no failure.
        const CliVideoExtras extra = i < extras.size() ? extras[i] : CliVideoExtras{};
        std::string outcome;
        switch (video.outcome) {
            case Outcome::done:
                outcome = "done";
                break;
            case Outcome::reused:
                outcome = "reused";
                break;
            case Outcome::failed:
                outcome = "failed";
                break;
            case Outcome::cancelled:
                outcome = "cancelled";
                break;
            case Outcome::not_started:
                outcome = "not_started";
                break;
        }
        QString failure = video.failure;
        // A manifest failure overrides both the outcome and the failure text. This has to come
        // before the count, so that the entry and the totals agree.
        if (extra.manifest_failure) {
            outcome = "failed";
            failure = *extra.manifest_failure;
        }
        ++counts[outcome];
        nlohmann::ordered_json entry;
        entry["path"] = native(video.path);
        entry["outcome"] = outcome;
        // Tests the video's own outcome, not the word chosen above, so a video whose manifest
        // failed is listed as "failed" but still shows its images and folder.
        const bool has_images = video.outcome == Outcome::done || video.outcome == Outcome::reused;
        entry["images"] = has_images ? video.result.images : 0;
        if (has_images) {
            entry["output_folder"] = native(video.result.naming.output_dir);
        }
        const ReviewFiles& review = video.result.review;
        // From here on, a key with nothing to tell is left out rather than set to null, so readers
        // must test whether it is there.
        if (review.contact_sheet) {
            entry["contact_sheet"] = native(*review.contact_sheet);
        }
        if (review.contact_sheet_pdf) {
            entry["contact_sheet_pdf"] = native(*review.contact_sheet_pdf);
        }
        if (review.review_video) {
            entry["review_video"] = native(*review.review_video);
        }
        if (extra.manifest) {
            entry["manifest"] = native(*extra.manifest);
        }
        if (!failure.isEmpty()) {
            entry["failure"] = failure.toStdString();
        }
        videos.push_back(std::move(entry));
    }
    nlohmann::ordered_json totals;
    totals["videos"] = report.videos.size();
    // The fixed list sets the order of the keys; walking the map would give them alphabetically,
    // "cancelled" first. Outcomes that did not occur appear as 0.
    for (const char* key : {"done", "reused", "failed", "cancelled", "not_started"}) {
        totals[key] = counts[key];
    }
    totals["images"] = report.saved;
    nlohmann::ordered_json document;
    document["videos"] = std::move(videos);
    document["totals"] = std::move(totals);
    document["cancelled"] = report.cancelled;
    if (report.error) {
        document["error"] = report.error->toStdString();
    }
    document["summary"] = report.summary.toStdString();
    return document;
}

}  // namespace vistrel
