// The command line's refusals.
#include "cli/cli_refusals.h"

#include <QDir>

namespace vistrel {

namespace {

QString key_of(Opt id) {
    const std::string_view key = option_row(id).key;
    return QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size()));
}

// `{key} "{value}" {origin}: {fault} Change it with --set {key}={placeholder}.`
QString bad_value(Opt id, const OptionStore& options, const SettingsOrigin& origin,
                  const QString& fault, const QString& placeholder) {
    // Callers pass faults with or without a final full stop; the sentence that follows needs
    // exactly one.
    const QString sentence = fault.endsWith(QLatin1Char('.')) ? fault : fault + QLatin1Char('.');
    // %1 stands twice, so the key opens the message and returns in the remedy. An interval of "0"
    // given by --set reads: interval "0" from --set: the seconds between images must be a number
    // greater than 0. Change it with --set interval=SECONDS.
    return QStringLiteral("%1 \"%2\" %3: %4 Change it with --set %1=%5.")
        .arg(key_of(id), options.text(id), origin.of(id), sentence, placeholder);
}

}  // namespace

// Asks in order of precedence: --set is applied on top of the saved settings, so a key found in
// both is reported as coming from --set. A saved key counts as the file's even when its value
// equals the default.
QString SettingsOrigin::of(Opt id) const {
    const QString key = key_of(id);
    if (set_keys.contains(key)) {
        return QStringLiteral("from --set");
    }
    if (saved.is_object() && saved.contains(key.toStdString())) {
        return QStringLiteral("in the settings file \"%1\"").arg(QDir::toNativeSeparators(file));
    }
    return QStringLiteral("(the default)");
}

QString cli_refusal(const StartDialog& problem, const OptionStore& options,
                    const SettingsOrigin& origin) {
    QString words;
    // Tested first because the switch below dereferences the option.
    if (!problem.option) {
        // The tools: the window's words hold, and the command line can also name them.
        words = problem.message +
                QStringLiteral("\nOr name them with --ffmpeg PATH and --ffprobe PATH.");
    } else {
        switch (*problem.option) {
            case Opt::interval_var:
                words = bad_value(*problem.option, options, origin,
                                  QStringLiteral("the seconds between images must be a number "
                                                 "greater than 0."),
                                  QStringLiteral("SECONDS"));
                break;
            case Opt::quality_percent_var:
                words = bad_value(*problem.option, options, origin,
                                  QStringLiteral("the JPG quality must be a whole number from 1 "
                                                 "to 100."),
                                  QStringLiteral("PERCENT"));
                break;
            // Both times keep the check's own message as the fault; only the key, value, origin
            // and remedy are put around it.
            case Opt::in_var:
            case Opt::out_var:
                words = bad_value(*problem.option, options, origin, problem.message,
                                  QStringLiteral("TIME"));
                break;
            // Two keys take part in this fault, so bad_value(), which names one key and one
            // remedy, does not fit.
            case Opt::timecode_names_var:
                words = QStringLiteral(
                            "timecode_names and frame_number_names are both false %1: the "
                            "images' names need one of them. Change it with --set "
                            "timecode_names=true or --set frame_number_names=true.")
                            .arg(origin.of(Opt::timecode_names_var));
                break;
            // The braces are required: without them the jump to `default` would cross the
            // initialisation of these locals, which C++ forbids.
            case Opt::global_output_path_var: {
                // Trimmed, so a path of blanks alone is reported as empty and not as a missing
                // folder.
                const QString folder = options.text(Opt::global_output_path_var).trimmed();
                const QString fault =
                    folder.isEmpty()
                        ? QStringLiteral(
                              "global_output is true, but global_output_path is "
                              "empty %1.")
                              .arg(origin.of(Opt::global_output_path_var))
                        : QStringLiteral("global_output_path \"%1\" %2: no such folder.")
                              .arg(QDir::toNativeSeparators(folder),
                                   origin.of(Opt::global_output_path_var));
                // Either remedy clears both faults, so the ending is shared.
                words = fault + QStringLiteral(
                                    " Name a folder with --set global_output_path=FOLDER, or put "
                                    "the images beside each video with --set global_output=false.");
                break;
            }
            // An option without wording of its own still gets its key and origin in front of the
            // check's message, but no --set advice.
            default:
                words =
                    QStringLiteral("%1 %2: %3")
                        .arg(key_of(*problem.option), origin.of(*problem.option), problem.message);
                break;
        }
    }
    return QStringLiteral("%1: %2").arg(problem.title, words);
}

// Names every path given, quoted and separated by commas, so the user can see which ones were
// searched. Expects at least one path; parse_cli_arguments() refuses an empty list unless --help
// is asked.
QString no_videos_refusal(const QStringList& paths) {
    QStringList shown;
    for (const QString& path : paths) {
        shown << QStringLiteral("\"%1\"").arg(QDir::toNativeSeparators(path));
    }
    // The paths "a" and "b" give: no video file in "a", "b".
    return QStringLiteral("No files: no video file in %1 (folders are searched at every depth).")
        .arg(shown.join(QStringLiteral(", ")));
}

}  // namespace vistrel
