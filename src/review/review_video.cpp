// Review video.
#include "review/review_video.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>

#include "core/choices.h"
#include "core/errors.h"
#include "core/ffmpeg_job.h"
#include "core/number_text.h"
#include "core/platform.h"
#include "core/try_in_order.h"
#include "extract/output_names.h"

namespace vistrel {

namespace {

// Scales until the frame covers 1080 x 1920, then cuts the overhang evenly, as FFmpeg's crop
// centres when given no position. A 1920 x 1080 image becomes about 3413 x 1920 and loses some
// 1167 pixels on each side.
const QString CENTRE_CROP =
    QStringLiteral("scale=1080:1920:force_original_aspect_ratio=increase,crop=1080:1920");
// Bounds each encoder's share of the error message; the end of the output is kept.
constexpr qsizetype ERROR_TAIL_CHARACTERS = 600;

}  // namespace

// Maps a face centre in source pixels to the crop's left edge in the scaled frame. For 1920 x 1080
// the scale is 1.7778 and the scaled width 3413.33: a face at 960 gives 1706.67 - 540 = 1166.67,
// one at 100 is held at 0.00, and one at 1800 at 2333.33, the last position that still fits. Both
// sides of `size` must be above zero.
QString face_crop_x_text(QSize size, double face_centre_x) {
    const double scale = std::max(1080.0 / size.width(), 1920.0 / size.height());
    const double scaled_width = size.width() * scale;
    const double crop_x = std::max(
        0.0, std::min(std::max(0.0, scaled_width - 1080.0), face_centre_x * scale - 540.0));
    // QString::number writes a decimal point in any locale; a decimal comma would end the filter
    // option.
    return QString::number(crop_x, 'f', 2);
}

// Gives the filter and the label for the file name together, so that the name tells which crop was
// really used: each fallback returns the centre pair, even when face detection was chosen.
std::pair<QString, QString> build_vertical_review_filter(CropMode crop, EngineEvents& events,
                                                         const QStringList& images,
                                                         const FaceDetector& detect) {
    const std::pair<QString, QString> centre{CENTRE_CROP, review_video_label(std::nullopt, false)};
    if (crop != CropMode::face_detect) {
        return centre;
    }
    if (!opencv_available()) {
        post_log(events, QStringLiteral("OpenCV not installed, falling back to center crop for "
                                        "vertical review video."));
        return centre;
    }
    const auto face_x = estimate_face_crop_center_x(images, detect);
    if (!face_x) {
        post_log(events, QStringLiteral("Face detect found no usable face, falling back to "
                                        "center crop for vertical review video."));
        return centre;
    }
    // Face centres are in source pixels, so they need an image size to be scaled. The first
    // image's size stands for all of them.
    const auto size = images.isEmpty() ? std::nullopt : face_image_size(images.first());
    // An empty size would make the crop arithmetic divide by zero.
    if (!size || size->isEmpty()) {
        return centre;
    }
    // Only x follows the face. With y at 0, images taller than 9:16 keep their top.
    return {QStringLiteral("scale=1080:1920:force_original_aspect_ratio=increase,crop=1080:1920:"
                           "%1:0")
                .arg(face_crop_x_text(*size, *face_x)),
            review_video_label(std::nullopt, true)};
}

// Builds the script for FFmpeg's concat demuxer, showing each image for 1 / fps seconds: at 4 fps
// the line reads "duration 0.250000". `fps` must be above zero.
QByteArray review_concat_list(const QStringList& images, int fps) {
    const QByteArray end = platform_line_end();
    const QByteArray duration =
        QByteArrayLiteral("duration ") + QByteArray::number(1.0 / fps, 'f', 6) + end;
    QByteArray list;
    const auto file_line = [&](const QString& image) {
        // The canonical path is empty for a file that does not exist, hence the absolute path
        // instead. Either way the entry does not depend on the folder the list lies in.
        const QString resolved = QFileInfo(image).canonicalFilePath();
        const QString path = QDir::toNativeSeparators(
            resolved.isEmpty() ? QFileInfo(image).absoluteFilePath() : resolved);
        // A line break would end the directive and let the rest of the name act as another.
        if (path.contains(QLatin1Char('\n')) || path.contains(QLatin1Char('\r'))) {
            throw PipelineError(
                QStringLiteral("An image path holds a line break, which the review video's list "
                               "cannot carry: %1")
                    .arg(QFileInfo(image).fileName().simplified()));
        }
        QString quoted = path;
        // Nothing can be escaped inside single quotes, so the quote is closed, an escaped one
        // added and a new one opened: it's becomes it'\''s.
        quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
        return QByteArrayLiteral("file '") + quoted.toUtf8() + QByteArrayLiteral("'") + end;
    };
    for (const QString& image : images) {
        list += file_line(image) + duration;
    }
    // The last image is named once more without a duration, because the demuxer otherwise does not
    // hold it for the duration given above.
    if (!images.isEmpty()) {
        list += file_line(images.last());
    }
    return list;
}

namespace {

void write_review_list(const QString& list_path, const QByteArray& list) {
    QSaveFile file(list_path);
    if (!file.open(QIODevice::WriteOnly) || file.write(list) != list.size() || !file.commit()) {
        throw PipelineError(
            QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(list_path), file.errorString()));
    }
}

// Encodes `output` with the first of `candidates` that works; `input` is the command up to the
// encoder. Throws PipelineError with every encoder's last words when none does.
void encode_review_video(EngineEvents& events, RunControl& control, const QString& ffmpeg,
                         const std::vector<std::pair<QString, QStringList>>& candidates,
                         const QStringList& input, const QString& output) {
    QStringList failures;
    const auto chosen = try_in_order(candidates, [&](const auto& candidate) {
        const auto& [encoder, encoder_options] = candidate;
        QStringList arguments = input;
        // The hvc1 tag lets Apple players accept H.265 in MP4, yuv420p is the pixel format players
        // support most widely, and faststart moves the index to the front so playback can begin
        // before the whole file is read.
        arguments << QStringLiteral("-c:v") << encoder << encoder_options
                  << QStringList{"-tag:v",    "hvc1",       "-pix_fmt", "yuv420p",
                                 "-movflags", "+faststart", output};
        const JobResult job = run_ffmpeg_job(control, ffmpeg, arguments, {}, {false, 200});
        if (job.succeeded()) {
            post_log(events, QStringLiteral("Review encoder selected: ") + encoder);
            return Tried::done;
        }
        // Removes the partial file before the stop is looked at, so neither a failed nor a stopped
        // encode leaves one behind.
        QFile::remove(output);
        // Throwing leaves the whole search; returning Tried::next would start the next encoder
        // after a stop.
        if (job.cancelled) {
            throw StoppedError();  // the window is closing
        }
        QString tail = job.tail.join(QLatin1Char('\n')).trimmed();
        // An encoder that said nothing still gets a reason beside its name in the final message.
        if (tail.isEmpty()) {
            tail = QStringLiteral("failed");
        }
        failures << encoder + QStringLiteral(": ") + tail.right(ERROR_TAIL_CHARACTERS);
        return Tried::next;
    });
    if (!chosen) {
        throw PipelineError(QStringLiteral("All H.265 encoders failed.\n") +
                            failures.join(QLatin1Char('\n')));
    }
}

}  // namespace

// Picks filter and label, writes the image list beside the source video, then encodes from it. A
// given width keeps the whole frame and ignores the crop choice; without one the video is
// vertical.
QString generate_review_video(const ReviewVideoChoices& choices, EngineEvents& events,
                              RunControl& control, const std::optional<QString>& ffmpeg,
                              const std::optional<FFmpegRuntime>& runtime,
                              const QString& video_path, const QString& base_name,
                              const QStringList& images, const QString& app_dir) {
    const int fps = choices.fps;
    const std::optional<int> width = choices.width;
    if (!width && choices.crop == CropMode::face_detect) {
        if (const auto cascade = get_haar_cascade_path(app_dir)) {
            post_log(
                events,
                QStringLiteral("Face detection with %1").arg(QDir::toNativeSeparators(*cascade)));
        }
    }
    // With -2 FFmpeg works out the height from the aspect ratio and keeps it even, as yuv420p
    // needs: 1920 x 1080 at width 1280 gives 720. Face detection, when chosen, runs here, before
    // anything is written.
    const auto [filter, label] =
        width
            ? std::pair(QStringLiteral("scale=%1:-2").arg(*width), review_video_label(width, false))
            : build_vertical_review_filter(choices.crop, events, images,
                                           [&app_dir](const QString& image) {
                                               return detect_faces_in_image(image, app_dir);
                                           });
    const QDir folder = QFileInfo(video_path).absoluteDir();
    const QString output = folder.filePath(review_video_file_name(base_name, label, fps));
    const QString list_path = folder.filePath(review_list_file_name(base_name));

    write_review_list(list_path, review_concat_list(images, fps));
    // Declared once the list exists, so its destructor removes the list on every way out from
    // here, including the throws below.
    struct RemoveList {
        QString path;
        ~RemoveList() { QFile::remove(path); }
    } remove_list{list_path};
    if (!ffmpeg) {
        throw PipelineError(QStringLiteral("FFmpeg was not found"));
    }
    // Without knowledge of what this FFmpeg offers, the software encoder is the only candidate,
    // with its default settings.
    const auto candidates =
        runtime ? review_encoder_candidates(*runtime)
                : std::vector<std::pair<QString, QStringList>>{{QStringLiteral("libx265"), {}}};
    // "-safe 0" is needed because the concat demuxer otherwise refuses the list's absolute paths.
    encode_review_video(events, control, *ffmpeg, candidates,
                        {"-y", "-hide_banner", "-loglevel", "error", "-f", "concat", "-safe", "0",
                         "-i", list_path, "-vf", filter, "-an"},
                        output);
    return output;
}

}  // namespace vistrel
