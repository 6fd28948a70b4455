// Start checks.
#include "batch/start_checks.h"

#include <QDir>

#include "core/choices.h"
#include "core/errors.h"
#include "core/number_text.h"
#include "core/platform.h"
#include "extract/time_values.h"
#include "extract/video_output.h"

namespace vistrel {

namespace {

// Decides whether a batch may start and turns the options' text into the numbers the run will use.
// check_start asks about the tools, the video count, the filename options, the numbers and the
// output folder, in that order, and a later step runs only while decision.problem is still empty.
// The helpers give back a dialog or nothing, and write what they read into the runtime and numbers
// of the caller's decision. The first failure is therefore the one the user sees.
StartDialog error(const QString& title, const QString& message,
                  std::optional<Opt> option = std::nullopt) {
    return {StartDialog::Kind::error, title, message, option};
}

// Where to put the tool: beside the program, or (installed) in the user's data folder, with the
// folders Vistrel looked in.
QString placing(const QString& tool, const QStringList& folders) {
    if (folders.isEmpty()) {
        return QStringLiteral(
                   "Place FFmpeg 9 %1 next to this script or next to the final EXE, "
                   "then launch again.")
            .arg(executable_file_name(tool));
    }
    // The first folder is the one recommended, so the caller's order decides where the user is
    // told to put the tool. The full list follows it, joined by commas.
    QStringList shown;
    for (const QString& folder : folders) {
        shown << QDir::toNativeSeparators(folder);
    }
    // One arg call fills all three places at once, so a folder name that holds "%2" or "%3" is not
    // taken for a placeholder, as it could be with chained calls.
    return QStringLiteral("Place FFmpeg 9 %1 in %2, then launch again. Vistrel looked in: %3.")
        .arg(executable_file_name(tool), shown.first(), shown.join(QStringLiteral(", ")));
}

StartDialog tool_missing(const QString& tool, const QString& title, const QStringList& folders) {
    return error(title, placing(tool, folders));
}

// A comma counts as the decimal mark, never as a thousands separator: " 2,5 " reaches the parser
// as "2.5" and "1,000" as "1.000". Zero and negative values give nothing.
std::optional<double> positive_interval(const QString& text) {
    QString decimal = text.trimmed();
    const auto value = parse_plain_number(decimal.replace(QLatin1Char(','), QLatin1Char('.')));
    return value && *value > 0 ? value : std::nullopt;
}

// The range is tested before the cast to int, so a very large value is refused rather than cut
// down to a wrong one. Both 1 and 100 pass; 0 and 101 do not.
std::optional<int> quality_percent(const QString& text) {
    const auto value = parse_whole_number(text);
    return value && *value >= 1 && *value <= 100 ? std::optional<int>(static_cast<int>(*value))
                                                 : std::nullopt;
}

// FFmpeg and FFprobe found, and FFmpeg 9 or newer; its runtime into `runtime`.
std::optional<StartDialog> check_tools(const StartInputs& inputs,
                                       std::optional<FFmpegRuntime>& runtime) {
    // With both tools missing, only FFmpeg is reported. Both early returns must stay ahead of the
    // probe, which dereferences ffmpeg_path.
    if (!inputs.ffmpeg_path) {
        return tool_missing(QStringLiteral("ffmpeg9"), QStringLiteral("FFmpeg not found"),
                            inputs.tool_folders);
    }
    if (!inputs.ffprobe_path) {
        return tool_missing(QStringLiteral("ffprobe9"), QStringLiteral("FFprobe not found"),
                            inputs.tool_folders);
    }
    try {
        // The runtime is stored before its version is judged, so it stays in the decision even
        // when require_ffmpeg_9 throws. When the probe itself throws, nothing is stored.
        runtime = inputs.probe(*inputs.ffmpeg_path);
        require_ffmpeg_9(*runtime);
    } catch (const PipelineError& failure) {
        // A failed probe and a refused version both end here under one title; the exception's own
        // message carries the cause.
        QString message = failure.message();
        if (!inputs.tool_folders.isEmpty()) {
            // An installed Vistrel may have found the system's own, older FFmpeg.
            message += QStringLiteral("\nFound: %1\n%2")
                           .arg(QDir::toNativeSeparators(*inputs.ffmpeg_path),
                                placing(QStringLiteral("ffmpeg9"), inputs.tool_folders));
        }
        return error(QStringLiteral("FFmpeg 9 required"), message);
    }
    return std::nullopt;
}

// The interval and JPG quality where they apply, then In and Out.
std::optional<StartDialog> check_numbers(const OptionStore& options, StartNumbers& numbers) {
    // The interval is read only in interval mode, so unusable text left in that field cannot block
    // a start in another mode.
    if (extract_mode(options) == ExtractMode::interval) {
        numbers.interval = positive_interval(options.text(Opt::interval_var));
        if (!numbers.interval) {
            return error(QStringLiteral("Invalid interval"),
                         QStringLiteral("Please enter a valid number greater than 0."),
                         Opt::interval_var);
        }
    }
    if (image_format(options) == ImageFormat::jpg) {
        numbers.jpg_quality_percent = quality_percent(options.text(Opt::quality_percent_var));
        if (!numbers.jpg_quality_percent) {
            return error(QStringLiteral("Invalid JPG quality"),
                         QStringLiteral("Please enter a JPG quality value between 1 and 100."),
                         Opt::quality_percent_var);
        }
    }
    const QString in_out_title = QStringLiteral("Invalid In/Out");
    // Each pair ties the option to blame to the field to fill. In is parsed first, so it is the
    // one reported when neither can be read. The checks after the loop skip an end that holds no
    // value.
    for (const auto& [id, seconds] :
         {std::pair{Opt::in_var, &numbers.in_sec}, std::pair{Opt::out_var, &numbers.out_sec}}) {
        try {
            *seconds = parse_time_value(options.text(id));
        } catch (const PipelineError& failure) {
            return error(in_out_title, failure.message(), id);
        }
    }
    if (numbers.in_sec && *numbers.in_sec < 0) {
        return error(in_out_title, QStringLiteral("In time cannot be negative."), Opt::in_var);
    }
    if (numbers.out_sec && *numbers.out_sec < 0) {
        return error(in_out_title, QStringLiteral("Out time cannot be negative."), Opt::out_var);
    }
    // Equal times are refused too, since In 5 and Out 5 would leave no span. With only one end set
    // there is nothing to compare.
    if (numbers.in_sec && numbers.out_sec && *numbers.out_sec <= *numbers.in_sec) {
        return error(in_out_title, QStringLiteral("Out time must be greater than In time."),
                     Opt::out_var);
    }
    return std::nullopt;
}

}  // namespace

// After a refusal, numbers may be partly filled: an unreadable Out leaves the interval and In
// already set. Callers should use them only when problem is empty.
StartDecision check_start(const StartInputs& inputs) {
    StartDecision decision;
    const OptionStore& options = inputs.options;
    decision.problem = check_tools(inputs, decision.runtime);
    // The tools were checked before this, so the runtime is known even with an empty list. No
    // option is named, because no setting is at fault.
    if (!decision.problem && inputs.video_count == 0) {
        decision.problem = StartDialog{StartDialog::Kind::warning, QStringLiteral("No files"),
                                       QStringLiteral("Please add at least one video file.")};
    }
    if (!decision.problem && !options.flag(Opt::timecode_names_var) &&
        !options.flag(Opt::frame_number_names_var)) {
        decision.problem = error(QStringLiteral("Filename options"),
                                 QStringLiteral("Please enable timecode, frame number, or both "
                                                "for output filenames."),
                                 Opt::timecode_names_var);
    }
    if (!decision.problem) {
        decision.problem = check_numbers(options, decision.numbers);
    }
    if (!decision.problem) {
        if (const auto problem = global_output_folder_problem(output_place(options))) {
            decision.problem =
                error(QStringLiteral("Missing folder"), *problem, Opt::global_output_path_var);
        }
    }
    return decision;
}

}  // namespace vistrel
