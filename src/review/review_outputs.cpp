// Review outputs made from a video's final images, under one failure rule.
#include "review/review_outputs.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <functional>

#include "core/errors.h"
#include "review/contact_sheet.h"
#include "review/manifest.h"
#include "review/review_video.h"

namespace vistrel {

namespace {

// One output beside the images.
struct ReviewOutput {
    QString what;  // its name in the messages
    bool wanted = false;
    bool needs_images = true;  // a manifest of no images still says so; a sheet has nothing to show
    // Decides where an error from `make` ends up: set, its text becomes the outcome's failure with
    // nothing posted here; clear, it is posted to the status line and the log and the video goes
    // on.
    bool fails_video = false;
    std::function<void(ReviewFiles&)> make;  // writes it, or throws
};

// Both paths go into `files` once the generator has returned, so a sheet that throws or is stopped
// leaves them empty and the report does not name it.
void make_contact_sheet(const EngineContext& context, const ReviewInputs& inputs,
                        ReviewFiles& files) {
    // Cancel lets a sheet under way finish; closing the window stops its FFmpeg previews.
    ExitFollowingControl previews(context.run_control);
    const ContactSheetFiles sheet = generate_contact_sheet(
        inputs.contact_sheet, previews.control(), context.ffmpeg_path, inputs.sheet_dir,
        inputs.base_name, build_contact_sheet_items(inputs.contact_sheet, inputs.images));
    files.contact_sheet = sheet.page;
    files.contact_sheet_pdf = sheet.pdf;
    const QString suffix = sheet.pdf ? QStringLiteral(" with PDF") : QString();
    post_status(
        context.events,
        inputs.file_name + QStringLiteral(": contact sheet saved in destination folder") + suffix);
    post_log(context.events,
             QStringLiteral("Contact sheet: ") + QDir::toNativeSeparators(sheet.page));
    if (sheet.pdf) {
        post_log(context.events, QStringLiteral("PDF: ") + QDir::toNativeSeparators(*sheet.pdf));
    }
}

// The images go into the slideshow in the order `inputs.images` has them, by name, without the
// sort by frame that the shot lists get.
void make_review_video(const EngineContext& context, const ReviewInputs& inputs,
                       ReviewFiles& files) {
    // As with the sheet: Cancel lets the encode finish, closing the window stops it.
    ExitFollowingControl encoder(context.run_control);
    QStringList images;
    for (const ImageRecord& image : inputs.images) {
        images << image.path;
    }
    // The assignment happens when the encode returns normally. The log line below dereferences
    // this optional and relies on that; a throw skips both messages.
    files.review_video = generate_review_video(
        inputs.review_video, context.events, encoder.control(), context.ffmpeg_path,
        context.ffmpeg_runtime, inputs.video_path, inputs.base_name, images, context.app_dir);
    post_status(context.events,
                inputs.file_name + QStringLiteral(": review video created next to source video"));
    post_log(context.events,
             QStringLiteral("Review video: ") + QDir::toNativeSeparators(*files.review_video));
}

// The images as the lists name them, in frame order.
std::vector<ListedImage> listed_images(const std::vector<ImageRecord>& images) {
    // Turns the records into what the list writers need. A "transition_frames" note that is no
    // number converts to 0, which the writers treat as a plain cut.
    std::vector<ListedImage> listed;
    for (const ImageRecord& image : images) {
        listed.push_back({image.frame_number, QFileInfo(image.path).fileName(),
                          note_of(image.notes, QStringLiteral("transition_frames")).toLongLong()});
    }
    // The writers take an entry's end from the next one's frame, so frame order is a precondition
    // for them. The sort is stable: images of the same frame stay in the order they came in.
    std::stable_sort(listed.begin(), listed.end(),
                     [](const ListedImage& a, const ListedImage& b) { return a.frame < b.frame; });
    return listed;
}

void make_shot_lists(const EngineContext& context, const ReviewInputs& inputs, ReviewFiles& files) {
    // Works on a copy because `inputs` is const and its list comes without images.
    ShotList list = inputs.shot_list;
    list.images = listed_images(inputs.images);
    // Keeps at least one frame after the last image: with the last image at frame 240 and an end
    // of 240, the end becomes 241. `back()` needs a non-empty list, which `needs_images` in the
    // table below ensures.
    list.end_frame = std::max(list.end_frame, list.images.back().frame + 1);
    files.shot_lists =
        write_shot_lists(inputs.images_dir, inputs.base_name, inputs.shot_lists, list);
    post_status(context.events, inputs.file_name + QStringLiteral(": shot lists saved"));
    QStringList names;
    for (const QString& path : files.shot_lists) {
        names << QFileInfo(path).fileName();
    }
    post_log(context.events, QStringLiteral("Shot lists: %1 in %2")
                                 .arg(names.join(QStringLiteral(", ")),
                                      QDir::toNativeSeparators(inputs.images_dir)));
}

}  // namespace

// Runs a table of outputs through one loop, so the rules for skipping, stopping and failing are
// written once. The table's order is the order of work, and the lambdas hold references to
// `context` and `inputs`, which outlive them.
ReviewOutcome make_review_outputs(const EngineContext& context, const ReviewInputs& inputs) {
    const ReviewOutput outputs[] = {
        {QStringLiteral("contact sheet"), inputs.contact_sheet.wanted, true, false,
         [&](ReviewFiles& files) { make_contact_sheet(context, inputs, files); }},
        {QStringLiteral("review video"), inputs.review_video.wanted, true, false,
         [&](ReviewFiles& files) { make_review_video(context, inputs, files); }},
        {QStringLiteral("manifest"), inputs.manifest, false, true,
         [&](ReviewFiles& files) {
             files.manifest = write_manifest(inputs.images_dir, inputs.base_name, inputs.images);
         }},
        {QStringLiteral("shot list"), !inputs.shot_lists.empty(), true, true,
         [&](ReviewFiles& files) { make_shot_lists(context, inputs, files); }},
    };
    ReviewOutcome outcome;
    for (const ReviewOutput& output : outputs) {
        if (!output.wanted) {
            continue;
        }
        // Having no images is no failure: the output is skipped with a log line, and
        // `outcome.failure` stays as it was.
        if (output.needs_images && inputs.images.empty()) {
            post_log(context.events, QStringLiteral("%1: no final files available for %2")
                                         .arg(inputs.file_name, output.what));
            continue;
        }
        try {
            output.make(outcome.files);
        } catch (const StoppedError&) {
            // A stop is told apart from an error: it is reported as stopped and does not set
            // `outcome.failure`, even for an output marked `fails_video`.
            post_status(context.events,
                        QStringLiteral("%1: %2 stopped").arg(inputs.file_name, output.what));
            post_log(context.events,
                     QStringLiteral("%1: %2 stopped").arg(inputs.file_name, output.what));
        } catch (const std::exception& error) {
            const QString why = QString::fromUtf8(error.what());
            if (output.fails_video) {
                // The loop goes on, so the shot lists are still tried after a failed manifest.
                // When both fail, the later message is the one kept.
                outcome.failure = why;
                continue;
            }
            post_status(context.events,
                        QStringLiteral("%1: %2 failed").arg(inputs.file_name, output.what));
            post_log(context.events,
                     QStringLiteral("%1: %2 failed (%3)").arg(inputs.file_name, output.what, why));
        }
    }
    return outcome;
}

}  // namespace vistrel
