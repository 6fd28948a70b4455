// Review outputs made from a video's final images, each reported in the status line and the log,
// neither failing the video.
#include "review/review_outputs.h"

#include <QDir>

#include "review/contact_sheet.h"
#include "review/review_video.h"

namespace vistrel {

ReviewFiles maybe_generate_contact_sheet(const EngineContext& context, const ReviewInputs& inputs) {
    if (!inputs.contact_sheet.wanted) {
        return {};
    }
    if (inputs.images.empty()) {
        post_log(context.events,
                 inputs.file_name + QStringLiteral(": no final files available for contact sheet"));
        return {};
    }
    // Cancel lets a sheet under way finish; closing the window stops its FFmpeg previews.
    ExitFollowingControl previews(context.run_control);
    try {
        const ContactSheetFiles files = generate_contact_sheet(
            inputs.contact_sheet, previews.control(), context.ffmpeg_path, inputs.sheet_dir,
            inputs.base_name, build_contact_sheet_items(inputs.contact_sheet, inputs.images));
        const QString suffix = files.pdf ? QStringLiteral(" with PDF") : QString();
        post_status(context.events, inputs.file_name +
                                        QStringLiteral(": contact sheet saved in destination "
                                                       "folder") +
                                        suffix);
        post_log(context.events,
                 QStringLiteral("Contact sheet: ") + QDir::toNativeSeparators(files.page));
        if (files.pdf) {
            post_log(context.events,
                     QStringLiteral("PDF: ") + QDir::toNativeSeparators(*files.pdf));
        }
        return {files.page, files.pdf, std::nullopt, std::nullopt};
    } catch (const std::exception& error) {
        post_status(context.events, inputs.file_name + QStringLiteral(": contact sheet failed"));
        post_log(context.events, QStringLiteral("%1: contact sheet failed (%2)")
                                     .arg(inputs.file_name, QString::fromUtf8(error.what())));
    }
    return {};
}

std::optional<QString> maybe_generate_review_video(const EngineContext& context,
                                                   const ReviewInputs& inputs) {
    if (!inputs.review_video.wanted) {
        return std::nullopt;
    }
    if (inputs.images.empty()) {
        post_log(context.events,
                 inputs.file_name + QStringLiteral(": no final files available for review video"));
        return std::nullopt;
    }
    // As with the sheet: Cancel lets the encode finish, closing the window stops it.
    ExitFollowingControl encoder(context.run_control);
    QStringList images;
    for (const ImageRecord& image : inputs.images) {
        images << image.path;
    }
    try {
        const QString output = generate_review_video(
            inputs.review_video, context.events, encoder.control(), context.ffmpeg_path,
            context.ffmpeg_runtime, inputs.video_path, inputs.base_name, images, context.app_dir);
        post_status(
            context.events,
            inputs.file_name + QStringLiteral(": review video created next to source video"));
        post_log(context.events,
                 QStringLiteral("Review video: ") + QDir::toNativeSeparators(output));
        return output;
    } catch (const std::exception& error) {
        post_status(context.events, inputs.file_name + QStringLiteral(": review video failed"));
        post_log(context.events, QStringLiteral("%1: review video failed (%2)")
                                     .arg(inputs.file_name, QString::fromUtf8(error.what())));
    }
    return std::nullopt;
}

}  // namespace vistrel
