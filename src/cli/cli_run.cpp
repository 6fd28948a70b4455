// Command-line run.
#include "cli/cli_run.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <chrono>
#include <optional>

#include "batch/batch_session.h"
#include "cli/cli_arguments.h"
#include "cli/cli_refusals.h"
#include "cli/json_report.h"
#include "cli/progress_printer.h"
#include "core/app_paths.h"
#include "core/choices.h"
#include "core/errors.h"
#include "core/options.h"
#include "core/settings_file.h"
#include "core/video_list.h"
#include "core/video_paths.h"

namespace vistrel {

namespace {

QString settings_keys() {
    QStringList keys;
    for (const OptionRow& row : OPTION_TABLE) {
        keys << QString::fromUtf8(row.key.data(), static_cast<qsizetype>(row.key.size()));
    }
    return keys.join(QStringLiteral(", "));
}

// The settings the run starts from: the window's settings file, or the one named; never
// written back. Nothing, with the refusal's words in `problem`, when the named one is unusable.
std::optional<nlohmann::json> saved_settings(const CliArguments& arguments,
                                             const CliEnvironment& environment, QString& problem) {
    if (!arguments.settings_file) {
        return load_settings(settings_path(environment.app_dir));
    }
    const SettingsRead read = read_settings(*arguments.settings_file);
    if (read.problem) {
        problem = QStringLiteral("cannot use the settings file \"%1\": %2")
                      .arg(*arguments.settings_file, *read.problem);
        return std::nullopt;
    }
    return read.values;
}

// Each --set in turn; the refusal's words for the first that cannot be taken.
std::optional<QString> apply_settings(const CliArguments& arguments, OptionStore& options) {
    for (const auto& [key, value] : arguments.settings) {
        const auto id = option_by_key(key.toStdString());
        if (!id) {
            return QStringLiteral("--set: unknown key \"%1\"; the keys are: %2")
                .arg(key, settings_keys());
        }
        if (const auto problem = set_option_from_text(options, *id, value)) {
            return QStringLiteral("--set %1: %2").arg(key, *problem);
        }
    }
    return std::nullopt;
}

// What the options ask that this run will not do, a line each: the window greys these out.
QStringList ignored_options(const OptionStore& options) {
    QStringList ignored;
    const ExtractMode mode = extract_mode(options);
    if (options.flag(Opt::pick_sharpest_var) && mode != ExtractMode::interval) {
        ignored << QStringLiteral("pick_sharpest applies to interval mode only: ignored");
    }
    if (options.flag(Opt::adaptive_shots_var) && mode != ExtractMode::scene_cut) {
        ignored << QStringLiteral(
            "adaptive_shots applies to scene cut detector mode only: ignored");
    }
    const ImageFormat format = image_format(options);
    if (options.flag(Opt::image_metadata_var) && format != ImageFormat::jpg &&
        format != ImageFormat::png) {
        ignored << QStringLiteral("image_metadata applies to JPG and PNG images only: ignored");
    }
    if (!options.flag(Opt::global_output_var) &&
        !options.text(Opt::global_output_path_var).trimmed().isEmpty()) {
        ignored << QStringLiteral(
            "global_output_path applies with global_output=true only: ignored, the images go "
            "beside each video");
    }
    return ignored;
}

// The list, as the window's "Add" buttons make it; the refusal's words for a path that is
// not there. A file that is no video is passed over with a warning.
std::optional<QString> list_videos(const CliArguments& arguments, const CliEnvironment& environment,
                                   VideoList& videos) {
    QStringList given;
    for (const QString& path : arguments.paths) {
        const QFileInfo info(QDir(environment.working_dir), path);
        if (!info.exists()) {
            return QStringLiteral("no such file or folder: \"%1\"").arg(path);
        }
        if (info.isFile() && !is_video_path(path)) {
            environment.write_err(
                QStringLiteral("vistrel-cli: passing over \"%1\": not a video file type\n")
                    .arg(path));
        }
        given << normal_path_text(info.absoluteFilePath());
    }
    videos.add(collect_video_paths(given));
    return std::nullopt;
}

// Prints the session's events until its batch ends; gives the batch's report. An interrupt is
// acknowledged at the next drain, before the run has stopped.
BatchReport print_until_done(BatchSession& session, ProgressPrinter& printer,
                             const std::atomic<int>& interrupted) {
    const auto started = std::chrono::steady_clock::now();
    BatchReport report;
    bool acknowledged = false;
    for (bool ended = false; !ended;) {
        ended = session.wait(DRAIN_PERIOD);
        if (!acknowledged && interrupted.load() != 0) {
            acknowledged = true;
            printer.line(QStringLiteral("Stopping\u2026"));
        }
        for (BatchEvent& event : session.events().take_all()) {
            printer.render(event, std::chrono::steady_clock::now() - started);
            if (auto* end = std::get_if<BatchFinishedEvent>(&event)) {
                report = std::move(end->report);
            }
        }
        printer.flush();
    }
    session.join();
    return report;
}

// The JSON report on standard output when asked, then the exit status.
int finish(const CliArguments& arguments, const CliEnvironment& environment,
           const BatchReport& report, const QStringList& ignored,
           const std::atomic<int>& interrupted) {
    bool failed = report.error.has_value();
    for (const VideoReport& video : report.videos) {
        failed = failed || video.outcome == VideoReport::Outcome::failed;
    }
    if (arguments.json) {
        nlohmann::ordered_json document = batch_report_json(report);
        document["ignored"] = nlohmann::ordered_json::array();
        for (const QString& line : ignored) {
            document["ignored"].push_back(line.toStdString());
        }
        if (arguments.shard) {
            document["shard"] = QStringLiteral("%1/%2")
                                    .arg(arguments.shard->index)
                                    .arg(arguments.shard->count)
                                    .toStdString();
        }
        environment.write_out(QString::fromStdString(document.dump(2)) + '\n');
    }
    if (const int signal_number = interrupted.load(); signal_number != 0) {
        return 128 + signal_number;
    }
    return failed ? CLI_SOME_FAILED : CLI_ALL_DONE;
}

// The batch over the listed videos (this process's share of them) on a worker thread, as in
// the window, while this thread prints; gives the exit code.
int run_batch(const CliArguments& arguments, const CliEnvironment& environment,
              RunControl& run_control, const OptionStore& options, const VideoList& videos,
              const SettingsOrigin& origin, const QStringList& ignored,
              const std::atomic<int>& interrupted) {
    const QStringList listed = videos.all();
    std::vector<bool> members(static_cast<std::size_t>(listed.size()), true);
    if (arguments.shard) {
        members = shard_members(listed, *arguments.shard);
    }
    BatchScope scope;
    scope.takes = [&members](qsizetype position) {
        return position < static_cast<qsizetype>(members.size()) &&
               members[static_cast<std::size_t>(position)];
    };
    scope.manifest = arguments.manifest;
    const BatchSetup setup{
        options,
        videos,
        arguments.ffmpeg ? arguments.ffmpeg
                         : find_ffmpeg(environment.app_dir, environment.working_dir),
        arguments.ffprobe ? arguments.ffprobe
                          : find_ffprobe(environment.app_dir, environment.working_dir),
        environment.app_dir,
        scope,
        environment.working_dir};
    // The batch on a worker thread, as in the window; this thread prints.
    BatchSession session(run_control);
    const StartDecision decision = session.start(setup);
    if (decision.problem) {
        environment.write_err(QStringLiteral("vistrel-cli: %1\n")
                                  .arg(cli_refusal(*decision.problem, options, origin)));
        return CLI_REFUSED;
    }
    const auto style = arguments.quiet        ? ProgressPrinter::Style::quiet
                       : environment.terminal ? ProgressPrinter::Style::terminal
                                              : ProgressPrinter::Style::plain;
    ProgressPrinter printer(style, environment.write_err, environment.columns);
    if (arguments.shard) {
        // Printed now, before the batch's opening lines, which wait in the session's events.
        const int taken = static_cast<int>(std::count(members.begin(), members.end(), true));
        printer.line(QStringLiteral("Share %1/%2: %3 of %4 video(s).")
                         .arg(QString::number(arguments.shard->index),
                              QString::number(arguments.shard->count), QString::number(taken),
                              QString::number(listed.size())));
    }
    const BatchReport report = print_until_done(session, printer, interrupted);
    return finish(arguments, environment, report, ignored, interrupted);
}

}  // namespace

int run_cli(const QStringList& argument_list, const CliEnvironment& environment,
            RunControl& run_control, const std::atomic<int>& interrupted) {
    const auto err_line = [&](const QString& text) { environment.write_err(text + '\n'); };
    const auto refuse = [&](const QString& problem) {
        err_line(QStringLiteral("vistrel-cli: ") + problem);
        return static_cast<int>(CLI_REFUSED);
    };

    const CliParse parse = parse_cli_arguments(argument_list);
    if (parse.problem) {
        err_line(QStringLiteral("vistrel-cli: ") + *parse.problem);
        err_line(QStringLiteral("Try \"vistrel-cli --help\"."));
        return CLI_REFUSED;
    }
    const CliArguments& arguments = parse.arguments;
    if (arguments.help) {
        environment.write_out(cli_help_text());
        return CLI_ALL_DONE;
    }

    QString problem;
    const auto saved = saved_settings(arguments, environment, problem);
    if (!saved) {
        return refuse(problem);
    }
    OptionStore options(*saved);
    if (const auto refused = apply_settings(arguments, options)) {
        return refuse(*refused);
    }
    SettingsOrigin origin{
        arguments.settings_file.value_or(settings_path(environment.app_dir)), *saved, {}};
    for (const auto& setting : arguments.settings) {
        origin.set_keys << setting.first;
    }
    environment.start_application(options.flag(Opt::generate_contact_sheet_var));

    VideoList videos;
    if (const auto refused = list_videos(arguments, environment, videos)) {
        return refuse(*refused);
    }
    if (videos.all().isEmpty()) {
        return refuse(no_videos_refusal(arguments.paths));
    }
    // Said once, before the batch: what the options ask that this run will not do.
    const QStringList ignored = ignored_options(options);
    for (const QString& line : ignored) {
        err_line(QStringLiteral("vistrel-cli: ") + line);
    }
    return run_batch(arguments, environment, run_control, options, videos, origin, ignored,
                     interrupted);
}

}  // namespace vistrel
