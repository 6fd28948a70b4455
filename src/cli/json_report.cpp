// JSON report.
#include "cli/json_report.h"

#include <QDir>
#include <algorithm>
#include <map>

namespace vistrel {

namespace {

using Outcome = VideoReport::Outcome;

// toNativeSeparators writes backslashes on Windows and leaves the path alone elsewhere.
// toStdString gives UTF-8, the encoding the JSON library expects in its strings.
std::string native(const QString& path) {
    return QDir::toNativeSeparators(path).toStdString();
}

// These words are also the keys that batch_report_json counts by, so a new outcome needs its word
// here and in both lists there. Anything without a case of its own comes out as "not_started".
std::string outcome_text(Outcome outcome) {
    switch (outcome) {
        case Outcome::done:
            return "done";
        case Outcome::reused:
            return "reused";
        case Outcome::failed:
            return "failed";
        case Outcome::cancelled:
            return "cancelled";
        case Outcome::not_started:
            break;
    }
    return "not_started";
}

nlohmann::ordered_json video_json(const VideoReport& video) {
    nlohmann::ordered_json entry;
    entry["path"] = native(video.path);
    entry["outcome"] = outcome_text(video.outcome);
    // A video that failed after its images were saved (its manifest) still has them.
    const int images = video.result.images;
    entry["images"] = images;
    // A done or reused video names its folder even with 0 images. A failed or cancelled one names
    // it only when images were saved: failed with 12 images has the key, failed with 0 does not.
    if (images > 0 || video.outcome == Outcome::done || video.outcome == Outcome::reused) {
        entry["output_folder"] = native(video.result.output.output_dir);
    }
    const ReviewFiles& outputs = video.result.review;
    const std::pair<const char*, const std::optional<QString>*> files[] = {
        {"contact_sheet", &outputs.contact_sheet},
        {"contact_sheet_pdf", &outputs.contact_sheet_pdf},
        {"review_video", &outputs.review_video},
        {"manifest", &outputs.manifest}};
    for (const auto& [key, file] : files) {
        // The first star follows the pointer to the optional, the second takes the path out of it.
        // A file that was not made leaves its key out instead of writing null.
        if (*file) {
            entry[key] = native(**file);
        }
    }
    if (!outputs.shot_lists.isEmpty()) {
        nlohmann::ordered_json lists = nlohmann::ordered_json::array();
        for (const QString& list : outputs.shot_lists) {
            lists.push_back(native(list));
        }
        entry["shot_lists"] = lists;
    }
    if (!video.failure.isEmpty()) {
        entry["failure"] = video.failure.toStdString();
    }
    return entry;
}

}  // namespace

nlohmann::ordered_json batch_report_json(const BatchReport& report) {
    nlohmann::ordered_json videos = nlohmann::ordered_json::array();
    // Each count starts at 0, so an outcome that no video had is still printed.
    std::map<std::string, int> counts{
        {"done", 0}, {"reused", 0}, {"failed", 0}, {"cancelled", 0}, {"not_started", 0}};
    for (const VideoReport& video : report.videos) {
        ++counts[outcome_text(video.outcome)];
        videos.push_back(video_json(video));
    }
    nlohmann::ordered_json totals;
    totals["videos"] = report.videos.size();
    // The map sorts its keys by letter; this list sets the order in the report.
    for (const char* key : {"done", "reused", "failed", "cancelled", "not_started"}) {
        totals[key] = counts[key];
    }
    totals["images"] = report.saved;
    nlohmann::ordered_json document;
    document["videos"] = std::move(videos);
    document["totals"] = std::move(totals);
    document["cancelled"] = report.cancelled;
    // The key is there only when the batch itself failed; a single video's failure stands in that
    // video's entry.
    if (report.error) {
        document["error"] = report.error->toStdString();
    }
    document["summary"] = report.summary.toStdString();
    return document;
}

}  // namespace vistrel
