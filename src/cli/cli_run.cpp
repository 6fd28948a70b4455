// Command-line run.
#include "cli/cli_run.h"

#include <QDir>
#include <QFileInfo>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>

#include "batch/batch_walk.h"
#include "batch/start_checks.h"
#include "cli/cli_arguments.h"
#include "cli/cli_output.h"
#include "core/app_paths.h"
#include "core/errors.h"
#include "core/options.h"
#include "core/settings_file.h"
#include "core/video_list.h"
#include "core/video_paths.h"
#include "core/worker_thread.h"

namespace vistrel {

namespace {

// As often as the window drains the channel; the status line redraws no faster.
constexpr std::chrono::milliseconds DRAIN_PERIOD{120};

QString settings_keys() {
    QStringList keys;
    for (const OptionSpec& spec : OPTION_TABLE) {
        keys << QString::fromUtf8(spec.key.data(), static_cast<qsizetype>(spec.key.size()));
    }
    return keys.join(QStringLiteral(", "));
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
        environment.write_out(QString::fromUtf8(CLI_USAGE));
        return CLI_ALL_DONE;
    }

    // Options: the window's settings file, or the one named; never written back.
    nlohmann::json saved;
    if (arguments.settings_file) {
        const SettingsRead read = read_settings(*arguments.settings_file);
        if (read.problem) {
            return refuse(QStringLiteral("cannot use the settings file \"%1\": %2")
                              .arg(*arguments.settings_file, *read.problem));
        }
        saved = read.values;
    } else {
        saved = load_settings(settings_path(environment.app_dir));
    }
    OptionStore options(saved);
    for (const auto& [key, value] : arguments.settings) {
        const auto id = option_by_key(key.toStdString());
        if (!id) {
            return refuse(QStringLiteral("--set: unknown key \"%1\"; the keys are: %2")
                              .arg(key, settings_keys()));
        }
        if (const auto problem = set_option_from_text(options, *id, value)) {
            return refuse(QStringLiteral("--set %1: %2").arg(key, *problem));
        }
    }

    environment.start_application(options.flag(Opt::generate_contact_sheet_var));

    // The list, as the window's "Add" buttons make it.
    QStringList given;
    for (const QString& path : arguments.paths) {
        const QFileInfo info(QDir(environment.working_dir), path);
        if (!info.exists()) {
            return refuse(QStringLiteral("no such file or folder: \"%1\"").arg(path));
        }
        if (info.isFile() && !is_video_path(path)) {
            err_line(QStringLiteral("vistrel-cli: passing over \"%1\": not a video file type")
                         .arg(path));
        }
        given << normal_path_text(info.absoluteFilePath());
    }
    VideoList videos;
    videos.add(collect_video_paths(given));
    const QStringList listed = videos.all();
    std::vector<bool> members(static_cast<std::size_t>(listed.size()), true);
    if (arguments.shard) {
        members = shard_members(listed, *arguments.shard);
    }
    const int taken = static_cast<int>(std::count(members.begin(), members.end(), true));

    const std::optional<QString> ffmpeg_path =
        arguments.ffmpeg ? arguments.ffmpeg
                         : find_ffmpeg(environment.app_dir, environment.working_dir);
    const std::optional<QString> ffprobe_path =
        arguments.ffprobe ? arguments.ffprobe
                          : find_ffprobe(environment.app_dir, environment.working_dir);
    const StartDecision decision =
        check_start({ffmpeg_path, ffprobe_path, probe_runtime, options, listed.size()});
    if (decision.problem) {
        return refuse(decision.problem->title + QStringLiteral(": ") + decision.problem->message);
    }

    const auto style = arguments.quiet        ? ProgressPrinter::Style::quiet
                       : environment.terminal ? ProgressPrinter::Style::terminal
                                              : ProgressPrinter::Style::plain;
    ProgressPrinter printer(style, taken, environment.write_err, environment.columns);
    if (arguments.shard) {
        printer.line(QStringLiteral("Share %1/%2: %3 of %4 video(s).")
                         .arg(QString::number(arguments.shard->index),
                              QString::number(arguments.shard->count), QString::number(taken),
                              QString::number(listed.size())));
    }
    printer.line(QStringLiteral("Batch started with %1 video(s).").arg(taken));
    printer.line(decision.runtime->version_text);
    if (options.flag(Opt::use_gpu_var)) {
        const QStringList methods(decision.runtime->hwaccels.cbegin(),
                                  decision.runtime->hwaccels.cend());
        printer.line(QStringLiteral("FFmpeg 9 hardware APIs: %1")
                         .arg(methods.isEmpty() ? QStringLiteral("none")
                                                : methods.join(QStringLiteral(", "))));
    }

    // The batch on a worker thread, as in the window; this thread prints.
    ProgressChannel channel;
    const EngineContext context{options,      channel,          run_control,        ffmpeg_path,
                                ffprobe_path, decision.runtime, environment.app_dir};
    std::map<QString, CliVideoExtras> extras;  // the worker's until it ends
    BatchHooks hooks;
    hooks.takes = [&members](qsizetype position) {
        return position < static_cast<qsizetype>(members.size()) &&
               members[static_cast<std::size_t>(position)];
    };
    if (arguments.manifest) {
        hooks.video_finished = [&](const VideoReport& video) {
            if (video.outcome != VideoReport::Outcome::done &&
                video.outcome != VideoReport::Outcome::reused) {
                return;
            }
            CliVideoExtras& extra = extras[video.path];
            try {
                extra.manifest =
                    write_manifest(video.result.naming.output_dir, video.result.naming.base_name,
                                   video.result.records);
            } catch (const PipelineError& error) {
                extra.manifest_failure = error.message();
                queue_log(channel, QStringLiteral("%1: %2").arg(QFileInfo(video.path).fileName(),
                                                                error.message()));
            }
        };
    }
    BatchReport report;
    std::mutex mutex;
    std::condition_variable ended;
    bool worker_done = false;
    WorkerThread worker([&] {
        BatchReport result = process_batch(context, videos, decision.arguments, hooks);
        std::lock_guard lock(mutex);
        report = std::move(result);
        worker_done = true;
        ended.notify_all();
    });
    const auto started = std::chrono::steady_clock::now();
    const auto drain = [&] {
        for (const ProgressMessage& message : channel.take_all()) {
            printer.message(message, std::chrono::steady_clock::now() - started);
        }
        printer.flush();
    };
    {
        std::unique_lock lock(mutex);
        while (!ended.wait_for(lock, DRAIN_PERIOD, [&] { return worker_done; })) {
            lock.unlock();
            drain();
            lock.lock();
        }
    }
    worker.join();
    drain();

    std::vector<CliVideoExtras> aligned;
    bool failed = report.error.has_value();
    for (const VideoReport& video : report.videos) {
        const auto found = extras.find(video.path);
        aligned.push_back(found == extras.end() ? CliVideoExtras{} : found->second);
        failed = failed || video.outcome == VideoReport::Outcome::failed ||
                 aligned.back().manifest_failure.has_value();
    }
    if (arguments.manifest && style == ProgressPrinter::Style::quiet) {
        for (const CliVideoExtras& extra : aligned) {
            if (extra.manifest_failure) {
                err_line(*extra.manifest_failure);
            }
        }
    }
    if (arguments.json) {
        nlohmann::ordered_json document = batch_report_json(report, aligned);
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

}  // namespace vistrel
