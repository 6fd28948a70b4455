// Product identity: version, title, maker's credit, donation address and About text.
#pragma once

#include <QString>
#include <QStringList>

#include "core/choices.h"
#include "core/options.h"

namespace vistrel {

// Holds the fixed texts that identify the program and joins them into the About text. The title
// and the brand are put together from constants above them, and dynamic initialization runs from
// top to bottom here, so a constant must stay below the ones it uses. The About text is built anew
// on each call and asks the option lists for the image formats.
inline const QString APP_VERSION = QStringLiteral("v2.0");
// Gives "Vistrel v2.0", so a new version number needs a change in APP_VERSION alone.
inline const QString APP_TITLE = QStringLiteral("Vistrel ") + APP_VERSION;
inline const QString SETTINGS_FILE = QStringLiteral("vistrel_settings.json");
inline const QString APP_MAKER = QStringLiteral("The Vistrel Team");
inline const QString APP_STUDIO = QStringLiteral("Vistrel Studio");
inline const QString APP_BRAND = QStringLiteral("by ") + APP_MAKER + QStringLiteral(" - ") +
                                 APP_STUDIO + QStringLiteral(" - https://vistrel.org");
inline const QString PAYPAL_URL = QStringLiteral("https://www.paypal.com/paypalme/vistrel");

// The About text; its list of formats is the option's own.
inline QString app_about() {
    // One element is one line of the text, and an empty QString gives a blank line. Neighbouring
    // literals without a comma between them are still one line. The formats come out as "JPG, PNG,
    // EXR, DPX".
    return QStringList{
        APP_TITLE,
        APP_BRAND,
        QString(),
        QStringLiteral("Extract still images from video with FFmpeg 9.0 or newer."),
        QStringLiteral("Automatic NVIDIA, Intel, AMD and Direct3D GPU decode with CPU retry."),
        QStringLiteral("Output formats: %1.")
            .arg(option_choices(Opt::output_format_var).join(QStringLiteral(", ")).toUpper()),
        QStringLiteral(
            "Modes: interval extraction, every frame no duplicates, or scene cut detection."),
        QStringLiteral("Features: In/Out extraction, timecode and frame number filenames,"),
        QStringLiteral("custom output folder or per-video extracted-images folders,"),
        QStringLiteral("bypass existing files, file import and folder import."),
        QStringLiteral("Optional review outputs: contact sheet in the selected destination folder, "
                       "adjustable size, PDF export,"),
        QStringLiteral("and hardware-accelerated H.265 review video output with landscape or "
                       "vertical autocrop presets,"),
        QStringLiteral("including an optional face-detect crop for vertical review exports."),
        QString(),
        QStringLiteral("Disclaimer:"),
        QStringLiteral("This software is provided as is, without warranty of any kind."),
        QStringLiteral("Use it at your own risk."),
        QStringLiteral("The user is solely responsible for how extracted images are used."),
    }
        .join(QLatin1Char('\n'));
}

}  // namespace vistrel
