// Base names and output folders.
#include "extract/video_output.h"

#include <QDir>
#include <QFileInfo>
#include <filesystem>
#include <system_error>

#include "core/errors.h"
#include "core/platform.h"
#include "extract/output_names.h"
#include "extract/time_values.h"

namespace vistrel {

// Turns a video's path into a base name and an output folder that no earlier video of the batch
// holds. BatchOutputNames::assign checks the global folder, derives the name, then tries numbered
// variants and records the winner in used_. It only returns the path; create_output_dir makes the
// folder in a separate call.
QString video_base_name(const QString& video_path) {
    const QString name = QFileInfo(video_path).fileName();
    qsizetype leading_dots = 0;
    while (leading_dots < name.size() && name.at(leading_dots) == QLatin1Char('.')) {
        ++leading_dots;
    }
    // Leading dots start no extension: ".clip" has its last dot at 0, below leading_dots of 1, and
    // stays whole, as does a name without a dot (-1). ".clip.mp4" is cut to ".clip".
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return sanitize_folder_name(dot >= leading_dots ? name.left(dot) : name);
}

std::optional<QString> global_output_folder_problem(const OutputPlace& place) {
    if (!place.global) {
        return std::nullopt;
    }
    const QString& folder = place.global_folder;
    if (folder.isEmpty()) {
        return QStringLiteral("Choose a global output folder or uncheck the option.");
    }
    if (!QFileInfo(folder).isDir()) {
        return QStringLiteral("The selected global output folder does not exist.");
    }
    return std::nullopt;
}

VideoOutput BatchOutputNames::assign(const OutputPlace& place, const QString& video_path) {
    if (const auto problem = global_output_folder_problem(place)) {
        throw PipelineError(*problem);
    }
    const QString parent =
        place.global ? place.global_folder : QFileInfo(video_path).absolutePath();
    const QString wanted = video_base_name(video_path);
    // Keys are whole folder paths, so equal names under different parents do not clash.
    const auto key = [&](const QString& base) {
        const QString path =
            QDir::cleanPath(QDir(parent).absoluteFilePath(output_folder_name(base)));
        return file_names_ignore_case() ? path.toCaseFolded() : path;
    };

    VideoOutput naming;
    for (int variant = 1;; ++variant) {
        const QString ending = variant == 1 ? QString() : QStringLiteral(" (%1)").arg(variant);
        // The ending's length is passed in before fitting, so a long name gives up characters and
        // the number that makes it unique survives.
        const QString base = fit_base_name(wanted, ending.size()) + ending;
        if (!used_.contains(key(base))) {
            used_.insert(key(base));
            naming.base_name = base;
            break;
        }
        if (variant == 1) {
            naming.taken_folder = output_folder_name(base);
        }
    }
    // "clip (2)" still starts with "clip", so a number alone does not count as shortening.
    naming.shortened = !naming.base_name.startsWith(wanted);
    naming.output_dir = QDir(parent).filePath(output_folder_name(naming.base_name));
    naming.parent_dir = parent;
    return naming;
}

bool create_output_dir(const QString& output_dir) {
    if (QFileInfo(output_dir).isDir()) {
        return false;
    }
    std::error_code error;
    const bool created = std::filesystem::create_directories(
        std::filesystem::path(output_dir.toStdU16String()), error);
    // The folder may have appeared since the first check; that gives no error, and created stays
    // false.
    if (error || !QFileInfo(output_dir).isDir()) {
        const QString reason = error ? QString::fromLocal8Bit(error.message().c_str())
                                     : QStringLiteral("Not a folder");
        throw PipelineError(QStringLiteral("%1: '%2'").arg(reason, output_dir));
    }
    return created;
}

}  // namespace vistrel
