// Output names.
#include "extract/output_names.h"

#include <QStringList>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/choices.h"
#include "core/number_text.h"
#include "core/options.h"
#include "core/platform.h"

namespace vistrel {

namespace {

// Builds the names of a run's files and folder from a base name plus fixed marks and endings, and
// shortens a base name until all of them fit the file name limit. The limit check calls the same
// builders with an empty base name, so the space it reserves follows any change to their endings.
// Apart from that one cached length, the functions keep no state and touch no files.
const QString FOLDER_SUFFIX = QStringLiteral(" - extracted images");
const QString TEMP_MARK = QStringLiteral("_tmp_");
const QString REWRITE_SUFFIX = QStringLiteral(".part");
const QString CONTACT_SHEET_MARK = QStringLiteral("_contactsheet");
const QString REVIEW_VIDEO_MARK = QStringLiteral("_review_h265_");

// The widest the parts of image names grow in practice: a hundred hours, ten million frames.
constexpr double LONGEST_IMAGE_SECONDS = 100.0 * 3600;
constexpr long long LONGEST_FRAME_NUMBER = 10'000'000;

}  // namespace

QString output_folder_name(const QString& base_name) {
    return base_name + FOLDER_SUFFIX;
}

QString temp_image_prefix(const QString& base_name) {
    return base_name + TEMP_MARK;
}

// Matches the mark anywhere in the name, so a half-made rewrite such as "clip_tmp_00001.jpg.part"
// counts as temporary too.
bool is_temp_image_name(const QString& file_name) {
    return file_name.contains(TEMP_MARK);
}

// The suffix follows the whole name, extension included, so the rewrite lies in the same folder as
// its image but does not end in an image extension.
QString rewrite_file_path(const QString& temp_image_path) {
    return temp_image_path + REWRITE_SUFFIX;
}

QString rewrite_file_suffix() {
    return REWRITE_SUFFIX;
}

QString seconds_to_filename_tc(double seconds) {
    // NaN has to go before the casts below, since converting it to an integer is undefined.
    const double s = seconds < 0 || std::isnan(seconds) ? 0.0 : seconds;
    auto hours = static_cast<long long>(std::floor(s / 3600));
    auto minutes = static_cast<long long>(std::floor(std::fmod(s, 3600) / 60));
    auto secs = static_cast<long long>(std::floor(std::fmod(s, 60)));
    // Hours, minutes and seconds are floored but milliseconds are rounded, so a fraction of 0.9995
    // or more can come out as 1000. The carries then have to run from the smallest unit up:
    // 3599.9996 gives 0 h, 59 min, 59 s, 1000 ms and ends as "01-00-00-000".
    auto ms = static_cast<long long>(std::nearbyint((s - std::trunc(s)) * 1000));
    if (ms == 1000) {
        ms = 0;
        ++secs;
    }
    if (secs == 60) {
        secs = 0;
        ++minutes;
    }
    if (minutes == 60) {
        minutes = 0;
        ++hours;
    }
    return QString::asprintf("%02lld-%02lld-%02lld-%03lld", hours, minutes, secs, ms);
}

QString frame_number_string(long long frame_number, int min_digits) {
    // The sign counts inside the minimum width: -5 gives f-00005.
    const QString digits = QString::number(std::llabs(frame_number));
    const int sign = frame_number < 0 ? 1 : 0;
    // The width is a minimum: a number with more digits than that keeps them all.
    const auto width = std::max<qsizetype>(min_digits - sign, digits.size());
    return QStringLiteral("f") + (sign ? QStringLiteral("-") : QString()) +
           digits.rightJustified(width, QLatin1Char('0'));
}

QString image_name_stem(const QString& base_name, std::optional<double> time_seconds,
                        std::optional<long long> frame_number) {
    QStringList parts;
    if (time_seconds) {
        parts << seconds_to_filename_tc(*time_seconds);
    }
    if (frame_number) {
        parts << frame_number_string(*frame_number);
    }
    // With neither part asked for, the stem still gets a frame part, always that of frame 1, so it
    // never equals the bare base name.
    if (parts.isEmpty()) {
        parts << frame_number_string(1);
    }
    return base_name + QLatin1Char('_') + parts.join(QLatin1Char('_'));
}

QString chosen_frames_file_name(const QString& base_name) {
    return QStringLiteral(".%1_frames.raw").arg(base_name);
}

std::pair<QString, QString> contact_sheet_file_names(const QString& base_name) {
    return {base_name + CONTACT_SHEET_MARK + QStringLiteral(".jpg"),
            base_name + CONTACT_SHEET_MARK + QStringLiteral(".pdf")};
}

QString manifest_file_name(const QString& base_name) {
    return base_name + QStringLiteral("_manifest.csv");
}

QString shot_list_file_name(const QString& base_name, ShotListFormat format) {
    switch (format) {
        case ShotListFormat::edl:
            return base_name + QStringLiteral("_shots.edl");
        case ShotListFormat::fcpxml:
            return base_name + QStringLiteral("_shots.fcpxml");
        case ShotListFormat::otio:
            return base_name + QStringLiteral("_shots.otio");
        case ShotListFormat::mlt:
            return base_name + QStringLiteral("_shots.mlt");
        case ShotListFormat::ffmetadata:
            return base_name + QStringLiteral("_chapters.ffmetadata");
        // Matroska takes the name after the switch. With no default label, compilers can warn when
        // a new format lacks a case; without one it would get the "_chapters.xml" name.
        case ShotListFormat::matroska:
            break;
    }
    return base_name + QStringLiteral("_chapters.xml");
}

// A width decides the label alone; `face_crop` counts only when there is none.
QString review_video_label(std::optional<int> width, bool face_crop) {
    if (width) {
        return QStringLiteral("%1px").arg(*width);
    }
    return face_crop ? QStringLiteral("vertical_facecrop") : QStringLiteral("vertical_centercrop");
}

QString review_video_file_name(const QString& base_name, const QString& label, int fps) {
    // All four texts go into one arg() call, which substitutes them in a single pass: a base name
    // that itself holds "%2" is left as it is.
    return QStringLiteral("%1%2%3_%4fps.mp4")
        .arg(base_name, REVIEW_VIDEO_MARK, label, QString::number(fps));
}

QString review_list_file_name(const QString& base_name) {
    return QStringLiteral(".%1_concat.txt").arg(base_name);
}

// Worked out once, on the first call. With an empty base name each builder returns just what it
// adds, leading dots included. A new kind of output name has to be listed here too, or
// fit_base_name() reserves no room for it.
qsizetype longest_name_ending() {
    static const qsizetype longest = [] {
        QStringList names;
        names << output_folder_name({}) << manifest_file_name({}) << review_list_file_name({})
              << chosen_frames_file_name({});
        for (const QString& format : option_choices(Opt::shot_list_var)) {
            names << shot_list_file_name({}, *shot_list_format(format));
        }
        const auto [sheet, pdf] = contact_sheet_file_names({});
        // The page falls back to PNG.
        names << sheet << pdf << sheet.left(sheet.lastIndexOf(QLatin1Char('.'))) + ".png";
        QStringList labels{review_video_label(std::nullopt, false),
                           review_video_label(std::nullopt, true)};
        for (const QString& width : option_choices(Opt::review_video_width_var)) {
            // Choices that are not numbers are skipped; the two crop labels are already in the
            // list.
            if (const auto number = parse_whole_number(width)) {
                labels << review_video_label(static_cast<int>(*number), false);
            }
        }
        for (const QString& fps : option_choices(Opt::review_video_fps_var)) {
            for (const QString& label : labels) {
                names << review_video_file_name({}, label, fps.toInt());
            }
        }
        for (const QString& format : option_choices(Opt::output_format_var)) {
            const QString ending = QLatin1Char('.') + format;
            // The time part takes 13 characters here ("100-00-00-000"), one more than below a
            // hundred hours.
            names << image_name_stem({}, LONGEST_IMAGE_SECONDS, LONGEST_FRAME_NUMBER) + ending
                  << temp_image_prefix({}) + QString::number(LONGEST_FRAME_NUMBER) + ending;
        }
        qsizetype most = 0;
        for (const QString& name : names) {
            most = std::max(most, name.size());
        }
        return most;
    }();
    return longest;
}

// `reserve` is room wanted on top of the longest ending. A name that already fits comes back
// unchanged.
QString fit_base_name(const QString& base_name, qsizetype reserve) {
    reserve += longest_name_ending();
    if (file_name_length(base_name) + reserve <= MAX_FILE_NAME_LENGTH) {
        return base_name;
    }
    // Grapheme boundaries: a cut never splits a surrogate pair or an accent from its letter.
    QTextBoundaryFinder boundaries(QTextBoundaryFinder::Grapheme, base_name);
    boundaries.toEnd();
    QString cut = base_name;
    // Drops one grapheme at a time from the end until the rest fits. The loop stops at position 0
    // without cutting there, so at least the first grapheme is kept.
    while (boundaries.toPreviousBoundary() > 0) {
        cut = base_name.left(boundaries.position());
        if (file_name_length(cut) + reserve <= MAX_FILE_NAME_LENGTH) {
            break;
        }
    }
    // Windows drops trailing dots and blanks from names, which would part folder from images.
    while (!cut.isEmpty() && (cut.back() == QLatin1Char('.') || cut.back().isSpace())) {
        cut.chop(1);
    }
    return cut.isEmpty() ? QStringLiteral("untitled") : cut;
}

QString sanitize_folder_name(const QString& name) {
    QString cleaned = name;
    for (const QChar c : QStringLiteral("<>:\"/\\|?*")) {
        cleaned.replace(c, QLatin1Char('_'));
    }
    cleaned = cleaned.trimmed();
    return cleaned.isEmpty() ? QStringLiteral("untitled") : cleaned;
}

}  // namespace vistrel
