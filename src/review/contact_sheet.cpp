// Contact sheet.
#include "review/contact_sheet.h"

#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImageReader>
#include <QImageWriter>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <thread>

#include "core/app_info.h"
#include "core/choices.h"
#include "core/errors.h"
#include "core/ffmpeg_job.h"
#include "core/number_text.h"
#include "core/platform.h"
#include "extract/output_names.h"
#include "extract/time_values.h"
#include "extract/video_output.h"

namespace vistrel {

namespace {

// Turns a list of images into one page, saved as an image and, when chosen, as a PDF. Each image
// is first reduced to a JPEG preview in a temporary folder, on several threads at once; a single
// thread then paints the previews, labels, title and credit, and the page is saved last. The
// layout, computed once from the item count and page width, supplies the preview width as well as
// the cell positions. An item's place in the list ties it to its preview file and its cell, so the
// list must keep its order throughout.
const QColor TITLE_COLOUR(230, 230, 230);
const QColor LETTERBOX_COLOUR(10, 10, 10);
const QColor OUTLINE_COLOUR(55, 55, 55);
const QColor LABEL_COLOUR(225, 225, 225);
// The characters at the end of a shortened file name kept whole: a frame number "f001562".
constexpr qsizetype NAME_END_KEPT = 7;
const QColor CREDIT_COLOUR(150, 150, 150);
// Height kept for the title between the top margin and the first row. The page height and the cell
// positions both include it, so a change here moves both together.
constexpr int TITLE_BAND = 56;
constexpr int PDF_PIXELS_PER_INCH = 200;

// The size is set in pixels, not points, so text measured here matches the layout's pixel widths
// whatever the screen's resolution. Without a family, Qt's default font is used.
QFont font_of(const std::optional<QString>& family, int pixel_size) {
    QFont font = family ? QFont(*family) : QFont();
    font.setPixelSize(pixel_size);
    font.setHintingPreference(QFont::PreferFullHinting);
    return font;
}

// Numbers start at 1 and are padded to five digits: item 0 is "preview_00001.jpg". The workers
// write and the painter reads through this one function, so both agree on the name.
QString preview_file(const QTemporaryDir& previews, std::size_t k) {
    return previews.filePath(QStringLiteral("preview_%1.jpg").arg(k + 1, 5, 10, QLatin1Char('0')));
}

// Reads an image at the largest size that fits the box with its proportions kept; smaller images
// are enlarged. A 320 x 240 image in a 444 x 249 box comes out as 332 x 249.
QImage read_scaled_to_fit(const QString& path, QSize box) {
    QImageReader reader(path);
    // The size comes from the file's header where the format gives one. If it is unknown, the
    // image is read in full and scaled below.
    const QSize source = reader.size();
    const QSize fitted = source.isValid() ? source.scaled(box, Qt::KeepAspectRatio) : QSize();
    // JPEG decodes at a half, quarter or eighth of its size when asked for a smaller one.
    if (fitted.isValid() && fitted.width() < source.width()) {
        reader.setScaledSize(fitted);
    }
    QImage image = reader.read();
    if (image.isNull()) {
        throw PipelineError(QStringLiteral("Cannot open %1: %2")
                                .arg(QDir::toNativeSeparators(path), reader.errorString()));
    }
    image = image.convertToFormat(QImage::Format_RGB888);
    // Catches what the reader did not scale: sources smaller than the box and those whose size was
    // unknown. An image already at its fitted size skips a second, softening resample.
    if (image.size() != image.size().scaled(box, Qt::KeepAspectRatio)) {
        image = image.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    return image;
}

}  // namespace

// "arial.ttf" as the system has it: the file itself on Windows, else the font fontconfig
// gives for "Arial" (Liberation Sans, metric-compatible, from fonts-liberation2). Nothing when
// neither loads: the caller then takes Qt's default font for both sizes.
std::optional<QString> contact_sheet_font_family() {
    if (const auto file = system_font_file(QStringLiteral("arial.ttf"))) {
        const int id = QFontDatabase::addApplicationFont(*file);
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        // A file that Qt cannot load gets the id -1 and no families. The answer is then nothing,
        // without trying the match by name below.
        if (id >= 0 && !families.isEmpty()) {
            return families.first();
        }
        return std::nullopt;
    }
    // QFontInfo tells which font was really matched, whereas QFont::family() would just repeat the
    // "Arial" asked for.
    const QString matched = QFontInfo(QFont(QStringLiteral("Arial"))).family();
    return matched.isEmpty() ? std::nullopt : std::optional(matched);
}

// Joins the chosen parts with " | ", the separator by which fit_contact_sheet_label later finds
// the time again; the two must stay the same. An item without a time gets its name alone, and with
// neither choice the label is empty.
QString contact_sheet_text_for_file(const ContactSheetChoices& choices, const QString& image_path,
                                    std::optional<double> time) {
    QStringList parts;
    if (choices.caption) {
        parts << QFileInfo(image_path).completeBaseName();
    }
    if (choices.timecode && time) {
        parts << seconds_to_hhmmss(*time);
    }
    // An empty part would leave a separator with nothing beside it.
    parts.removeAll(QString());
    return parts.join(QStringLiteral(" | "));
}

std::vector<ContactSheetItem> build_contact_sheet_items(const ContactSheetChoices& choices,
                                                        const std::vector<ImageRecord>& images) {
    std::vector<ContactSheetItem> items;
    for (const ImageRecord& image : images) {
        items.push_back({image.path, image.seconds,
                         contact_sheet_text_for_file(choices, image.path, image.seconds)});
    }
    return items;
}

// Tries the whole label, then a shortened one, and lowers the font by a pixel only if both are too
// wide. Since the start of the name can shrink to nothing, the font gets smaller only when the
// ellipsis, the name's end and the time alone overflow the width.
FittedLabel fit_contact_sheet_label(const QString& label, const std::optional<QString>& family,
                                    int font_px, int width) {
    // The time, alone or after the name's last separator, is kept whole.
    static const QRegularExpression TIME(QStringLiteral("^\\d+:\\d\\d:\\d\\d\\.\\d{3}$"));
    const QString separator = QStringLiteral(" | ");
    // The last separator is taken because a file name may itself contain " | ". In "a | b |
    // 00:01:02.500" the name is "a | b" and the kept part " | 00:01:02.500", separator included.
    const qsizetype split = label.lastIndexOf(separator);
    QString name = label;
    QString kept;
    if (TIME.match(label).hasMatch()) {
        name.clear();
        kept = label;
    } else if (split >= 0 && TIME.match(label.mid(split + separator.size())).hasMatch()) {
        name = label.left(split);
        kept = label.mid(split);
    }
    // So is the name's end (a frame number "f001562", or the time in the name "-02-500"); as
    // much of its start as there is room for stands before the ellipsis.
    const QString ellipsis(QChar(0x2026));
    const QString end = name.right(NAME_END_KEPT);
    const auto shortened = [&](const QFontMetrics& metrics) {
        // Room left for the name's start once the fixed parts are placed. It may be negative; the
        // loop then adds nothing and the caller's width check rejects the result.
        const int room = width - metrics.horizontalAdvance(ellipsis + end + kept);
        qsizetype start = 0;
        // Stops before the kept end, so no character appears twice. A name of seven characters or
        // fewer is all end and gains just the ellipsis.
        while (start < name.size() - end.size() &&
               metrics.horizontalAdvance(name.left(start + 1)) <= room) {
            ++start;
        }
        return name.left(start) + ellipsis + end + kept;
    };
    // Starting no lower than the floor guarantees that the count down meets the exit at the floor.
    for (int px = std::max(font_px, CONTACT_SHEET_LABEL_FLOOR_PX);; --px) {
        const QFontMetrics metrics(font_of(family, px));
        if (metrics.horizontalAdvance(label) <= width) {
            return {label, px};
        }
        const QString text = shortened(metrics);
        if (metrics.horizontalAdvance(text) <= width) {
            return {text, px};
        }
        if (px <= CONTACT_SHEET_LABEL_FLOOR_PX) {
            // Even the ends do not fit at the floor: the label loses its end, never the cell.
            return {metrics.elidedText(text, Qt::ElideRight, width), px};
        }
    }
}

// Every size follows from the count and page width. Ten labelled items at width 1920 give 4
// columns, margin 48, padding 16, and thumbnails of (1920 - 96 - 48) / 4 = 444 by 249 pixels.
// Three rows then make the height 96 + 56 + 3 * 303 + 2 * 16 + 90 = 1183.
ContactSheetLayout contact_sheet_layout(int count, int width, bool labelled) {
    ContactSheetLayout layout;
    // A count of zero is laid out as one, which keeps the column count from being zero in the
    // divisions below.
    const int n = std::max(1, count);
    // Up to 12 items take 4 columns, 13 to 36 take 5, more take 6, but not more columns than
    // items: three items fill one row of three.
    layout.columns = std::min(n <= 12 ? 4 : n <= 36 ? 5 : 6, n);
    layout.margin = std::max(24, width / 40);
    layout.padding = std::max(12, width / 120);
    const int usable = width - 2 * layout.margin - layout.padding * (layout.columns - 1);
    layout.thumb_width = std::max(180, usable / layout.columns);
    layout.thumb_height = layout.thumb_width * 9 / 16;
    layout.label_band = labelled ? 54 : 14;
    // Division rounded up, so a part-filled last row counts: 10 items in 4 columns give 13 / 4 = 3
    // rows.
    layout.rows = (n + layout.columns - 1) / layout.columns;
    layout.footer = std::max(90, layout.margin + 40);
    layout.width = width;
    layout.height = 2 * layout.margin + TITLE_BAND +
                    layout.rows * (layout.thumb_height + layout.label_band) +
                    std::max(0, layout.rows - 1) * layout.padding + layout.footer;
    layout.title_font_px = std::max(22, layout.thumb_width / 13);
    layout.text_font_px = std::max(16, layout.thumb_width / 18);
    return layout;
}

// Top left corner of an item's thumbnail, filled row by row from index 0. In the 1920-wide
// example, index 5 is row 1, column 1: x = 48 + 460 = 508 and y = 48 + 56 + 319 = 423. The row
// step must match the one in the page height.
QPoint ContactSheetLayout::cell(int index) const {
    const int row = index / columns;
    const int column = index % columns;
    return {margin + column * (thumb_width + padding),
            margin + TITLE_BAND + row * (thumb_height + label_band + padding)};
}

int ContactSheetLayout::credit_y() const {
    return height - footer + std::max(24, margin / 2);
}

std::pair<QString, QString> get_review_output_paths(const QString& folder,
                                                    const QString& base_name) {
    create_output_dir(folder);
    const QDir dir(folder);
    const auto [page, pdf] = contact_sheet_file_names(base_name);
    return {dir.filePath(page), dir.filePath(pdf)};
}

QString create_preview_for_contact_sheet(RunControl& control, const std::optional<QString>& ffmpeg,
                                         const QString& image, const QString& preview_path,
                                         int width) {
    create_output_dir(QFileInfo(preview_path).absolutePath());
    // Qt reads JPG and PNG at reduced scale, far faster than a child process.
    const auto format = listed_image_format(QFileInfo(image).suffix());
    if (format == ImageFormat::jpg || format == ImageFormat::png) {
        // The box is 16:9 like the cell, but at least 120 high: width 444 gives 249, while width
        // 180 would give 101 and so gets 120.
        const QImage preview =
            read_scaled_to_fit(image, QSize(width, std::max(120, width * 9 / 16)));
        QImageWriter writer(preview_path, "jpeg");
        writer.setQuality(92);
        if (!writer.write(preview)) {
            throw PipelineError(writer.errorString());
        }
        return preview_path;
    }
    if (!ffmpeg) {
        throw PipelineError(QStringLiteral("Preview generation failed"));
    }
    // The filter never enlarges, and -2 derives an even height from the proportions. Height is not
    // limited here, so a 1000 x 2000 image at width 444 becomes 444 x 888; paint_page then fits it
    // into the cell.
    const JobResult job = run_ffmpeg_job(
        control, *ffmpeg,
        {QStringLiteral("-y"), QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"),
         QStringLiteral("error"), QStringLiteral("-i"), image, QStringLiteral("-frames:v"),
         QStringLiteral("1"), QStringLiteral("-vf"),
         QStringLiteral("scale='min(%1,iw)':-2").arg(width), preview_path},
        {}, {false, 200});
    if (!job.succeeded() || !QFileInfo::exists(preview_path)) {
        const QString text = job.tail.join(QLatin1Char('\n')).trimmed();
        throw PipelineError(text.isEmpty() ? QStringLiteral("Preview generation failed") : text);
    }
    return preview_path;
}

// The page image is required and its failure throws; the PDF is an extra, and if it fails
// `files.pdf` is simply left unset.
ContactSheetFiles save_contact_sheet(const QImage& page, const QString& jpeg_path,
                                     const QString& pdf_path, bool with_pdf) {
    ContactSheetFiles files;
    // Through a save file: a page is either written whole or not at all.
    const auto write = [&page](const QString& path, const char* format, int quality) {
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly)) {
            return file.errorString();
        }
        QImageWriter writer(&file, format);
        writer.setQuality(quality);
        if (!writer.write(page)) {
            file.cancelWriting();
            return writer.errorString();
        }
        return file.commit() ? QString() : file.errorString();
    };
    // The JPEG writer also gives out on pages past 65,500 pixels: PNG takes any height.
    if (write(jpeg_path, "jpeg", 94).isEmpty()) {
        files.page = jpeg_path;
    } else {
        // Only the suffix is cut, the dot stays: "sheet.jpg" becomes "sheet.png".
        const QString png_path =
            jpeg_path.left(jpeg_path.size() - QFileInfo(jpeg_path).suffix().size()) +
            QStringLiteral("png");
        if (const QString error = write(png_path, "png", -1); !error.isEmpty()) {
            throw PipelineError(
                QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(png_path), error));
        }
        files.page = png_path;
    }
    if (with_pdf) {
        QSaveFile file(pdf_path);
        if (file.open(QIODevice::WriteOnly)) {
            bool drawn = false;
            {
                QPdfWriter pdf(&file);
                pdf.setResolution(PDF_PIXELS_PER_INCH);
                pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
                // Pixels divided by the resolution give inches, so the page image fills the sheet
                // one to one: 1920 x 1183 pixels make 9.6 x 5.915 inches.
                pdf.setPageSize(
                    QPageSize(QSizeF(static_cast<double>(page.width()) / PDF_PIXELS_PER_INCH,
                                     static_cast<double>(page.height()) / PDF_PIXELS_PER_INCH),
                              QPageSize::Inch));
                QPainter painter;
                if (painter.begin(&pdf)) {
                    painter.drawImage(QRect(QPoint(0, 0), page.size()), page);
                    drawn = painter.end();
                }
            }
            if (drawn && file.commit()) {
                files.pdf = pdf_path;
            } else {
                file.cancelWriting();
            }
        }
    }
    return files;
}

namespace {

// A JPEG preview of each item in `previews`, made on every core and named by the item's
// position. The first failing item in list order fails the sheet, whichever finished first.
void make_previews(RunControl& control, const std::optional<QString>& ffmpeg,
                   const std::vector<ContactSheetItem>& items, const QTemporaryDir& previews,
                   int width) {
    // Each worker claims the next position by raising this counter, so no item is done twice and a
    // slow image does not hold up the others.
    std::atomic<std::size_t> next{0};
    std::mutex failures_lock;
    std::map<std::size_t, QString> failures;
    const auto work = [&] {
        for (std::size_t k = next++; k < items.size(); k = next++) {
            try {
                create_preview_for_contact_sheet(control, ffmpeg, items[k].path,
                                                 preview_file(previews, k), width);
            } catch (const std::exception& error) {
                // An exception leaving a thread's function would end the program, so it is kept as
                // text under the item's position. The map is sorted by position, which makes its
                // first entry the earliest failing item.
                std::lock_guard lock(failures_lock);
                failures[k] = QString::fromUtf8(error.what());
            }
            if (control.cancel_requested()) {
                break;  // only closing the window reaches this control
            }
        }
    };
    // hardware_concurrency() may return 0 when the number is unknown, hence the minimum of one.
    // The calling thread works too, so one thread fewer is started.
    const auto workers =
        std::min<std::size_t>(items.size(), std::max(1u, std::thread::hardware_concurrency()));
    std::vector<std::thread> threads;
    for (std::size_t i = 1; i < workers; ++i) {
        threads.emplace_back(work);
    }
    work();
    for (std::thread& thread : threads) {
        thread.join();
    }
    // A preview's FFmpeg stopped by closing the window fails it too: stopped comes first.
    if (control.cancel_requested()) {
        throw StoppedError();
    }
    if (!failures.empty()) {
        throw PipelineError(failures.begin()->second);
    }
}

// The page: the title, each item's preview in its cell with its label, the credit.
QImage paint_page(const ContactSheetLayout& layout, const QString& base_name,
                  const std::vector<ContactSheetItem>& items, const QTemporaryDir& previews) {
    QImage page(layout.width, layout.height, QImage::Format_RGB32);
    if (page.isNull()) {
        throw PipelineError(
            QStringLiteral("Not enough memory for a page of %1 x %2 pixels")
                .arg(QString::number(layout.width), QString::number(layout.height)));
    }
    page.fill(Qt::black);
    const std::optional<QString> family = contact_sheet_font_family();
    const QFont title_font = font_of(family, layout.title_font_px);
    const QFont text_font = font_of(family, layout.text_font_px);

    QPainter painter(&page);
    painter.setFont(title_font);
    painter.setPen(TITLE_COLOUR);
    // The rectangle is as large as the page, so it does not cut text short; y is the top of the
    // text, not its baseline.
    const auto text_at = [&painter, &layout](int x, int y, const QString& text) {
        painter.drawText(QRect(x, y, layout.width, layout.height), Qt::AlignLeft | Qt::AlignTop,
                         text);
    };
    text_at(layout.margin, layout.margin / 2, base_name + QStringLiteral(" contact sheet"));

    const QSize box(layout.thumb_width, layout.thumb_height);
    for (std::size_t k = 0; k < items.size(); ++k) {
        const QPoint at = layout.cell(static_cast<int>(k));
        const QImage thumb = read_scaled_to_fit(preview_file(previews, k), box);
        painter.fillRect(QRect(at, box), LETTERBOX_COLOUR);
        painter.drawImage(
            at + QPoint((box.width() - thumb.width()) / 2, (box.height() - thumb.height()) / 2),
            thumb);
        painter.setPen(QPen(OUTLINE_COLOUR, 1));
        painter.setBrush(Qt::NoBrush);
        // A one-pixel outline is drawn one pixel beyond the rectangle's width and height, so the
        // size is reduced by one to stay inside the cell.
        painter.drawRect(QRect(at, box - QSize(1, 1)));
        const QString label = items[k].label.trimmed();
        if (!label.isEmpty()) {
            const FittedLabel fitted =
                fit_contact_sheet_label(label, family, layout.text_font_px, layout.thumb_width);
            painter.setFont(font_of(family, fitted.font_px));
            painter.setPen(LABEL_COLOUR);
            text_at(at.x(), at.y() + layout.thumb_height + 10, fitted.text);
        }
    }
    // The labels changed the painter's font and pen, so both are set again for the credit.
    painter.setFont(text_font);
    painter.setPen(CREDIT_COLOUR);
    text_at(layout.margin, layout.credit_y(),
            QStringLiteral("Generated by Vistrel by %1 - %2").arg(APP_MAKER, APP_STUDIO));
    painter.end();
    return page;
}

}  // namespace

ContactSheetFiles generate_contact_sheet(const ContactSheetChoices& choices, RunControl& control,
                                         const std::optional<QString>& ffmpeg,
                                         const QString& folder, const QString& base_name,
                                         const std::vector<ContactSheetItem>& items) {
    if (items.empty()) {
        return {};
    }
    // Text needs the fonts of a graphical application (offscreen will do); without one, Qt
    // would end the program at the first font.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) {
        throw PipelineError(QStringLiteral(
            "The image library is not available: no graphical application to draw text with"));
    }
    const ContactSheetLayout layout =
        contact_sheet_layout(static_cast<int>(items.size()), choices.width, choices.labelled());
    // Removed with everything in it when this function is left, also by an error.
    const QTemporaryDir previews(
        QDir(QDir::tempPath()).filePath(QStringLiteral("vistrel_contactsheet_XXXXXX")));
    if (!previews.isValid()) {
        throw PipelineError(previews.errorString());
    }
    make_previews(control, ffmpeg, items, previews, layout.thumb_width);
    const QImage page = paint_page(layout, base_name, items, previews);
    // The output folder is asked for only once the page is painted, so a failed preview or a stop
    // leaves nothing there.
    const auto [jpeg_path, pdf_path] = get_review_output_paths(folder, base_name);
    return save_contact_sheet(page, jpeg_path, pdf_path, choices.pdf);
}

}  // namespace vistrel
