// The contact sheet: one page per video of labelled thumbnails of its final images, written as
// JPEG (PNG when the JPEG cannot be written) and, on request, as a one-page PDF.
#pragma once

#include <QImage>
#include <QPoint>
#include <QString>
#include <optional>
#include <utility>
#include <vector>

#include "core/choices.h"
#include "core/run_control.h"
#include "extract/final_images.h"

namespace vistrel {

struct ContactSheetItem {
    QString path;
    double time_seconds = 0;
    QString label;

    bool operator==(const ContactSheetItem&) const = default;
};

// "{file name without extension} | {HH:MM:SS.mmm}", each part by its option; may be empty.
QString contact_sheet_text_for_file(const ContactSheetChoices& choices, const QString& image_path,
                                    std::optional<double> time);

// One item per final image, in order, with the time its name was made from.
std::vector<ContactSheetItem> build_contact_sheet_items(const ContactSheetChoices& choices,
                                                        const std::vector<ImageRecord>& images);

// The page's arithmetic for `count` items on a page `width` wide.
struct ContactSheetLayout {
    int columns = 1;
    int margin = 0;
    int padding = 0;
    int thumb_width = 0;
    int thumb_height = 0;
    int label_band = 0;
    int rows = 0;
    int footer = 0;
    int width = 0;
    int height = 0;
    int title_font_px = 0;
    int text_font_px = 0;

    QPoint cell(int index) const;
    int credit_y() const;
    bool operator==(const ContactSheetLayout&) const = default;
};
ContactSheetLayout contact_sheet_layout(int count, int width, bool labelled);

// A label as it is drawn under a thumbnail `width` wide: whole when it fits; else the file name
// shortened in its middle (its end, the frame number, and the time after it kept whole); where
// even the time does not fit, in smaller type down to CONTACT_SHEET_LABEL_FLOOR_PX.
struct FittedLabel {
    QString text;
    int font_px = 0;

    bool operator==(const FittedLabel&) const = default;
};
inline constexpr int CONTACT_SHEET_LABEL_FLOOR_PX = 11;
FittedLabel fit_contact_sheet_label(const QString& label, const std::optional<QString>& family,
                                    int font_px, int width);

// The family the sheet's text is set in: "arial.ttf" as the system has it; nothing when no
// such font loads (Qt's default font then).
std::optional<QString> contact_sheet_font_family();

// "{base}_contactsheet.jpg" and "{base}_contactsheet.pdf" in `folder`, created if missing.
std::pair<QString, QString> get_review_output_paths(const QString& folder,
                                                    const QString& base_name);

// A JPEG copy of `image` no wider than `width` at `preview_path`: JPG and PNG through Qt
// (decoded at reduced scale), every other format through FFmpeg, stoppable through `control`.
// Throws PipelineError with FFmpeg's words or the image's problem.
QString create_preview_for_contact_sheet(RunControl& control, const std::optional<QString>& ffmpeg,
                                         const QString& image, const QString& preview_path,
                                         int width);

struct ContactSheetFiles {
    QString page;                // the JPEG, or the PNG written instead
    std::optional<QString> pdf;  // absent when not asked for or when it could not be written
};

// Writes the page: JPEG at quality 94, PNG beside it when the JPEG cannot be written, then the
// PDF at 200 pixels per inch when `with_pdf`. Files are written whole or not at all. Throws
// PipelineError when neither JPEG nor PNG can be written.
ContactSheetFiles save_contact_sheet(const QImage& page, const QString& jpeg_path,
                                     const QString& pdf_path, bool with_pdf);

// Composes and writes the page for `items` (at least one). Cancel does not stop it; closing the
// window (`RunControl::request_exit`) stops a preview's FFmpeg at once. The previews' temporary
// folder is removed on every path. Throws PipelineError on any failure but the PDF's.
ContactSheetFiles generate_contact_sheet(const ContactSheetChoices& choices, RunControl& control,
                                         const std::optional<QString>& ffmpeg,
                                         const QString& folder, const QString& base_name,
                                         const std::vector<ContactSheetItem>& items);

}  // namespace vistrel
