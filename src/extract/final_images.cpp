// Final images: their times, names and renames.
#include "extract/final_images.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <thread>
#include <utility>

#include "core/errors.h"
#include "extract/interval_math.h"
#include "extract/output_names.h"

namespace vistrel {

namespace {

// Moves a run's numbered temporary images to names built from their time and frame number, and
// rebuilds the same records from images already in a folder. When finalising, the listing is first
// left to settle, then the n-th file gets the n-th image's time, frame, name and notes, is stamped
// and renamed; failures get one later pass. Position in the listing is what ties a file to its
// time, so the counter order must survive up to the rename. The finalizer's list and set of kept
// images are shared by both passes.
void pause_seconds(double seconds) {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

bool less_ignoring_case(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) < 0;
}

// Compares file names without their folders. Names that differ only in case count as equal, and
// the stable sort leaves them in the order they came in.
QStringList sorted_by_name(QStringList paths) {
    std::stable_sort(paths.begin(), paths.end(), [](const QString& a, const QString& b) {
        return less_ignoring_case(QFileInfo(a).fileName(), QFileInfo(b).fileName());
    });
    return paths;
}

}  // namespace

// The first note with this column wins. A note whose text is empty gives the same result as no
// note.
QString note_of(const ImageNotes& notes, const QString& column) {
    for (const ImageNote& note : notes) {
        if (note.column == column) {
            return note.text;
        }
    }
    return {};
}

// n counts from 1. Sources are tried from most to least exact, and an image beyond the end of
// selected_times falls through to the spacing rules. With a start of 10 and selected times {0,
// 2.5}, image 2 is at 12.5; image 3, at 25 fps outside interval mode, is at 10 + 2 / 25 = 10.08.
double image_time(int n, const ImageTiming& timing, ExtractMode mode) {
    if (!timing.selected_times.empty() && n <= static_cast<int>(timing.selected_times.size())) {
        return timing.start_time + timing.selected_times[static_cast<std::size_t>(n - 1)];
    }
    if (mode == ExtractMode::interval && timing.interval) {
        return interval_image_time(*timing.interval, timing.start_time, n - 1);
    }
    if (timing.fps && *timing.fps > 0) {
        return timing.start_time + (n - 1) / *timing.fps;
    }
    return timing.start_time + (n - 1);
}

// At 25 fps, 0.5 s is 12.5 and gives frame 12, while 1.5 s is 37.5 and gives 38, under the default
// rounding mode. With a known rate, time 0 is frame 0; without one the result is the position,
// which starts at 1.
long long frame_number_for(double time, int n, std::optional<double> fps) {
    if (fps && *fps > 0) {
        return static_cast<long long>(std::nearbyint(time * *fps));  // halves to even
    }
    return n;
}

QString build_output_stem(const FinalNaming& naming, std::optional<double> time_seconds,
                          std::optional<long long> frame_number) {
    // An image without its time in the name is named by its frame number at least.
    const bool timed = naming.timecode && time_seconds;
    // An empty optional leaves its part out of the name. With the timecode switched off, or no
    // time given, the frame number is passed on even if naming.frame_number is false.
    return image_name_stem(naming.base_name, timed ? time_seconds : std::nullopt,
                           naming.frame_number || !timed ? frame_number : std::nullopt);
}

QStringList get_existing_final_files(const QString& output_dir, const QString& extension) {
    const QString suffix = QLatin1Char('.') + extension;
    QStringList finals;
    const QDir dir(output_dir);
    for (const QFileInfo& entry :
         dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        const QString name = entry.fileName();
        // The extension matches in any case, so "A.JPG" is found for "jpg". Temporary images share
        // the extension and have to be filtered out by name.
        if (entry.isFile() && name.endsWith(suffix, Qt::CaseInsensitive) &&
            !is_temp_image_name(name)) {
            finals << entry.filePath();
        }
    }
    return sorted_by_name(finals);
}

namespace {

// The files of `output_dir` named `{base}_tmp_{counter}{suffix}`, by counter value.
QStringList list_temp_files(const QString& output_dir, const QString& base_name,
                            const QString& suffix) {
    const QString prefix = temp_image_prefix(base_name);
    std::vector<std::pair<std::pair<double, QString>, QString>> found;
    const QDir dir(output_dir);
    for (const QString& name :
         dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        // The length test keeps prefix and suffix from sharing characters, so the length of the
        // counter cut out below cannot be negative.
        if (!name.startsWith(prefix, Qt::CaseInsensitive) ||
            !name.endsWith(suffix, Qt::CaseInsensitive) ||
            name.size() < prefix.size() + suffix.size()) {
            continue;
        }
        // Sorting by value puts 100000 after 99999, where sorting by text would put it before. A
        // middle part that is not a number gets infinity and so sorts behind the finite counters.
        bool numeric = false;
        const double counter =
            name.mid(prefix.size(), name.size() - prefix.size() - suffix.size()).toDouble(&numeric);
        found.push_back(
            {{numeric ? counter : std::numeric_limits<double>::infinity(), name.toLower()},
             dir.filePath(name)});
    }
    // Only the key is compared: the counter first, then the lower-case name, which settles equal
    // counters such as "1" and "00001".
    std::sort(found.begin(), found.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    QStringList paths;
    for (const auto& entry : found) {
        paths << entry.second;
    }
    return paths;
}

}  // namespace

// Takes the extension without its dot. Callers use the place in this list as the image number, so
// its order matters as much as its content.
QStringList list_temp_images(const QString& output_dir, const QString& base_name,
                             const QString& extension) {
    return list_temp_files(output_dir, base_name, QLatin1Char('.') + extension);
}

void remove_temp_images(const QString& output_dir, const QString& base_name,
                        const QString& extension) {
    // A run stopped hard while an image was being rewritten leaves its new contents beside it.
    const QString suffix = QLatin1Char('.') + extension;
    // Both listings are complete before the first file is deleted. This has to run before a new
    // run writes, since files left from an earlier one would be listed with the new images and
    // shift their numbers. A removal that fails is not reported.
    for (const QString& path :
         list_temp_files(output_dir, base_name, suffix) +
             list_temp_files(output_dir, base_name, suffix + rewrite_file_suffix())) {
        QFile::remove(path);
    }
}

// With the default delay, files that are already settled are returned after about 0.5 s: the first
// poll has nothing to compare with, and the next two each count a hit. An empty listing never
// counts as stable, so a run without images waits out the whole timeout.
QStringList wait_for_temp_files_stable(const QString& output_dir, const QString& base_name,
                                       const QString& extension, double timeout, double delay) {
    // The steady clock keeps the wait unaffected by changes to the system time.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout);
    std::vector<std::pair<QString, qint64>> previous;
    int stable_hits = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        const QStringList listing = list_temp_images(output_dir, base_name, extension);
        std::vector<std::pair<QString, qint64>> snapshot;
        for (const QString& path : listing) {
            const QFileInfo info(path);
            // A file that vanished after the listing is left out, which makes this snapshot differ
            // from one that held it.
            if (info.exists()) {
                snapshot.emplace_back(info.fileName(), info.size());
            }
        }
        if (!snapshot.empty() && snapshot == previous) {
            if (++stable_hits >= 2) {
                return listing;
            }
        } else {
            // Any change starts the count again, so the two hits must follow each other directly.
            stable_hits = 0;
        }
        previous = std::move(snapshot);
        pause_seconds(delay);
    }
    // On timeout the current listing is returned as it is, possibly empty or still growing; the
    // caller is not told the difference.
    return list_temp_images(output_dir, base_name, extension);
}

// Pairs the n-th path with the n-th time, so a missing file or another order shifts the times
// after it. The records carry no notes, even if timing has some.
std::vector<ImageRecord> records_by_position(const QStringList& paths, const ImageTiming& timing,
                                             ExtractMode mode) {
    std::vector<ImageRecord> records;
    for (int n = 1; n <= paths.size(); ++n) {
        const double time = image_time(n, timing, mode);
        records.push_back({paths.at(n - 1), time, frame_number_for(time, n, timing.fps)});
    }
    return records;
}

std::optional<NamedParts> read_image_name(const QString& file_name, const QString& base_name) {
    // "{base}_{HH-MM-SS-mmm}", "{base}_f{frame}" or both, as image_name_stem writes them.
    static const QRegularExpression TIMED(
        QStringLiteral("^_(\\d{2,})-(\\d{2})-(\\d{2})-(\\d{3})(?:_f(\\d{1,18}))?$"));
    static const QRegularExpression FRAME_ONLY(QStringLiteral("^_f(\\d{1,18})$"));
    // Cuts off the last extension alone, so a base name containing dots stays whole. The base name
    // is then compared case-sensitively.
    const QString stem = QFileInfo(file_name).completeBaseName();
    if (!stem.startsWith(base_name)) {
        return std::nullopt;
    }
    const QString parts_text = stem.mid(base_name.size());
    NamedParts parts;
    if (const auto timed = TIMED.match(parts_text); timed.hasMatch()) {
        // For base "clip", "clip_01-02-03-500_f90.jpg" gives 3600 + 120 + 3 + 0.5 = 3723.5 s and
        // frame 90.
        parts.seconds = timed.captured(1).toDouble() * 3600 + timed.captured(2).toDouble() * 60 +
                        timed.captured(3).toDouble() + timed.captured(4).toDouble() / 1000;
        // The frame part is optional; when absent, the field stays unset instead of becoming frame
        // 0.
        if (!timed.captured(5).isEmpty()) {
            parts.frame_number = timed.captured(5).toLongLong();
        }
        return parts;
    }
    if (const auto frame = FRAME_ONLY.match(parts_text); frame.hasMatch()) {
        parts.frame_number = frame.captured(1).toLongLong();
        return parts;
    }
    return std::nullopt;
}
// Starts from the positional records and corrects those whose names disagree. A name that cannot
// be read, or a part the name lacks, is no disagreement.
std::vector<ImageRecord> records_of_existing(const QStringList& paths, const QString& base_name,
                                             const ImageTiming& timing, ExtractMode mode) {
    std::vector<ImageRecord> records = records_by_position(paths, timing, mode);
    for (std::size_t i = 0; i < records.size(); ++i) {
        ImageRecord& record = records[i];
        const auto named = read_image_name(QFileInfo(record.path).fileName(), base_name);
        if (!named) {
            continue;
        }
        // Names hold milliseconds: a name that agrees with the position keeps its exact time.
        const bool same_time = !named->seconds || seconds_to_filename_tc(*named->seconds) ==
                                                      seconds_to_filename_tc(record.seconds);
        const bool same_frame = !named->frame_number || *named->frame_number == record.frame_number;
        if (same_time && same_frame) {
            continue;
        }
        if (named->frame_number) {
            record.frame_number = *named->frame_number;
            // The name's own time comes first, then frame / fps, then the position's time. At 25
            // fps, "_f30" in second place gives 30 / 25 = 1.2 s. No start time is added, as frame
            // numbers count from the start of the source.
            record.seconds =
                named->seconds.value_or(timing.fps && *timing.fps > 0
                                            ? static_cast<double>(record.frame_number) / *timing.fps
                                            : record.seconds);
        } else {
            // The time is surely set here: without a frame number the frames counted as equal, so
            // it was the time that differed.
            record.seconds = *named->seconds;
            record.frame_number =
                frame_number_for(record.seconds, static_cast<int>(i) + 1, timing.fps);
        }
    }
    return records;
}

// Each attempt that neither succeeds nor finds the source missing is followed by the pause, so
// five attempts at 0.2 s wait about 1 s in total. With no retries the mover is not called and
// failure is left untouched.
bool safe_rename(const QString& source, const QString& destination, int retries, double delay,
                 const FileMover& mover, QString* failure) {
    for (int attempt = 0; attempt < retries; ++attempt) {
        const MoveResult result = mover(source, destination);
        if (failure != nullptr) {
            // Written anew on each attempt, so an earlier reason is cleared when the last attempt
            // meets a taken name or a missing source.
            const bool counts = result.outcome == MoveOutcome::access_denied ||
                                result.outcome == MoveOutcome::other;
            *failure = counts ? result.reason : QString();
        }
        switch (result.outcome) {
            case MoveOutcome::moved:
                return true;
            case MoveOutcome::source_not_found:
                return false;
            case MoveOutcome::destination_exists:
                // The mover reports a taken name instead of overwriting, so the file in the way is
                // removed here and the next attempt makes the move.
                QFile::remove(destination);
                break;
            case MoveOutcome::access_denied:
            case MoveOutcome::other:
                break;
        }
        pause_seconds(delay);
    }
    return false;
}

namespace {

// One run's renaming: from the temporary images to their final names, and what it has kept.
class Finalizer {
  public:
    Finalizer(const FinalNaming& naming, const ImageTiming& timing, const FileMover& mover,
              const ImageStamp& stamp)
        : naming_(naming), timing_(timing), mover_(mover), stamp_(stamp), dir_(naming.output_dir) {}

    // Renames the settled images in order, the n-th to the n-th image's name; gives the ones
    // that could not be renamed yet.
    QStringList rename_in_order(const QStringList& settled) {
        QStringList leftovers;
        for (int i = 0; i < settled.size(); ++i) {
            const QString& temp = settled.at(i);
            // A vanished file is skipped but still uses up its number, so the images after it keep
            // their own times and names.
            if (!QFileInfo::exists(temp)) {
                continue;
            }
            const ImageRecord record = record_for(i + 1);
            if (QFileInfo::exists(record.path)) {
                // The image already there wins: this run's copy is deleted and not recorded, so
                // kept() does not return it.
                if (naming_.keep_existing) {
                    QFile::remove(temp);
                    continue;
                }
                QFile::remove(record.path);
            }
            stamp(temp, record);
            // Success needs both the mover's word and the file being there under its new name;
            // otherwise the image goes to the second pass.
            if (safe_rename(temp, record.path, 5, 0.2, mover_) && QFileInfo::exists(record.path)) {
                keep(record);
            } else {
                leftovers << temp;
            }
        }
        return leftovers;
    }

    // Tries the leftovers once more, after a pause, under the names that follow the images kept.
    // Throws PipelineError with the first rename that failed for good, in the system's words.
    void retry(const QStringList& leftovers) {
        if (leftovers.isEmpty()) {
            return;
        }
        pause_seconds(0.4);
        QString failure;
        for (const QString& temp : leftovers) {
            if (!QFileInfo::exists(temp)) {
                continue;
            }
            // Numbered by how many images are kept so far, not by the earlier position. If only
            // the last of five failed, four are kept and it gets number 5, its own, again.
            const ImageRecord record = record_for(static_cast<int>(finals_.size()) + 1);
            // An image this run already finalised under that name is never replaced: the
            // leftover keeps its temporary name instead.
            if (finalized_.contains(record.path)) {
                continue;
            }
            stamp(temp, record);  // again: the image now stands for another position
            // Stays empty for a taken name or a vanished source, so such a leftover does not fail
            // the run. The loop goes on after a failure, giving the other leftovers their try
            // before the throw below.
            QString reason;
            if (safe_rename(temp, record.path, 5, 0.2, mover_, &reason) &&
                QFileInfo::exists(record.path)) {
                keep(record);
            } else if (!reason.isEmpty() && failure.isEmpty()) {
                failure =
                    QStringLiteral("Could not rename \"%1\" to \"%2\": %3")
                        .arg(QFileInfo(temp).fileName(), QFileInfo(record.path).fileName(), reason);
            }
        }
        if (!failure.isEmpty()) {
            throw PipelineError(failure);
        }
    }

    // The images kept that are still on disk, sorted by name.
    std::vector<ImageRecord> kept() const {
        std::vector<ImageRecord> existing;
        // Looks at the disk again, since a recorded file may have gone after its rename.
        for (const ImageRecord& record : finals_) {
            if (QFileInfo::exists(record.path)) {
                existing.push_back(record);
            }
        }
        std::stable_sort(existing.begin(), existing.end(), [](const auto& a, const auto& b) {
            return less_ignoring_case(QFileInfo(a.path).fileName(), QFileInfo(b.path).fileName());
        });
        return existing;
    }

  private:
    // The n-th image's record, from 1: its time, frame, final path and its road's notes.
    ImageRecord record_for(int n) const {
        // Time, frame and notes all come from the same n. Images beyond the end of the notes get a
        // record without any.
        const double time = image_time(n, timing_, naming_.mode);
        const long long frame = frame_number_for(time, n, timing_.fps);
        ImageRecord record{dir_.filePath(build_output_stem(naming_, time, frame) +
                                         QLatin1Char('.') + naming_.extension),
                           time, frame};
        if (n <= static_cast<int>(timing_.notes.size())) {
            record.notes = timing_.notes[static_cast<std::size_t>(n - 1)];
        }
        return record;
    }

    // The stamp goes on while the image still has its temporary name, so a crash never leaves
    // a half-written image under a final name.
    void stamp(const QString& temp, const ImageRecord& record) const {
        // The stamp is optional, and calling an empty std::function would throw.
        if (stamp_) {
            stamp_(temp, record);
        }
    }

    // The set and the list must grow together: the set guards names already used, and the list's
    // size gives retry its next number. For a repeated path the first record stays.
    void keep(const ImageRecord& record) {
        if (!finalized_.contains(record.path)) {  // a name two images map to is listed once
            finalized_.insert(record.path);
            finals_.push_back(record);
        }
    }

    // These are references, so the caller's objects must outlive the finalizer.
    const FinalNaming& naming_;
    const ImageTiming& timing_;
    const FileMover& mover_;
    const ImageStamp& stamp_;
    const QDir dir_;
    std::vector<ImageRecord> finals_;
    QSet<QString> finalized_;
};

}  // namespace

std::vector<ImageRecord> finalize_filenames(const FinalNaming& naming, const ImageTiming& timing,
                                            const FileMover& mover, const ImageStamp& stamp) {
    Finalizer finalizer(naming, timing, mover, stamp);
    // Runs from the inside out: settle, rename, retry. If retry throws, no records are returned,
    // but images already renamed keep their final names on disk.
    finalizer.retry(finalizer.rename_in_order(
        wait_for_temp_files_stable(naming.output_dir, naming.base_name, naming.extension)));
    return finalizer.kept();
}

}  // namespace vistrel
