// Per-video driver.
#include "batch/per_video.h"

#include <QFileInfo>
#include <algorithm>

#include "core/errors.h"
#include "extract/extract_command.h"
#include "extract/ffmpeg_runner.h"
#include "extract/output_naming.h"
#include "ffmpeg_runtime/media_metadata.h"
#include "review/review_outputs.h"

namespace vistrel {

namespace {

constexpr qsizetype FAILURE_EXCERPT_LINES = 15;

}  // namespace

int run_one_video(const EngineContext& context, const QString& video_path,
                  const BatchArguments& arguments, int file_index, int total_files) {
    const OptionStore& options = context.options;
    ProgressChannel& progress = context.progress;
    const VideoMetadata metadata = get_video_metadata(context.ffprobe_path, video_path);

    const double start = arguments.in_sec.value_or(0.0);
    std::optional<double> span;
    if (metadata.duration) {
        const double end = arguments.out_sec ? std::min(*arguments.out_sec, *metadata.duration)
                                             : *metadata.duration;
        span = std::max(0.001, end - start);
    }
    const QString file_name = QFileInfo(video_path).fileName();
    queue_current_file(
        progress,
        QStringLiteral("Processing %1/%2: %3").arg(file_index).arg(total_files).arg(file_name));

    const QString output_dir = get_output_dir(options, video_path);
    const QString format = options.text(Opt::output_format_var).toLower();
    const QString base_name = video_base_name(video_path);
    const QString format_upper = format.toUpper();
    const double share = static_cast<double>(file_index) / total_files * 100.0;
    const auto report = [&](const QString& text, bool also_log) {
        queue_status(progress, text);
        if (also_log) {
            queue_log(progress, text);
        }
    };
    const auto review = [&](const QString& base, const QStringList& images,
                            const std::vector<double>& selected_times) {
        const ReviewInputs inputs{video_path, base,         images,    arguments.interval,
                                  start,      metadata.fps, file_name, selected_times};
        maybe_generate_contact_sheet(context, inputs);
        maybe_generate_review_video(context, inputs);
    };

    if (options.flag(Opt::bypass_existing_var)) {
        const QStringList existing = get_existing_final_files(output_dir, format);
        if (!existing.isEmpty()) {
            queue_log(progress, QStringLiteral("%1: reusing %2 existing extracted file(s)")
                                    .arg(file_name)
                                    .arg(existing.size()));
            review(base_name, existing, {});
            queue_progress(progress, share);
            report(QStringLiteral("%1: reused existing %2 files").arg(file_name, format_upper),
                   false);
            return static_cast<int>(existing.size());
        }
    }

    const bool collect_times = mode_collects_frame_times(options.text(Opt::extract_mode_var));
    // Runs one attempt and, when it succeeded, names its images and makes the review outputs.
    const auto attempt = [&](bool use_gpu, RunResult& run) -> std::optional<int> {
        const ExtractionCommand command = build_ffmpeg_extract_command(
            context, video_path, arguments.interval, arguments.jpg_quality_percent, use_gpu,
            arguments.in_sec, arguments.out_sec);
        run = run_ffmpeg_once(context, command, file_name, span, file_index, total_files,
                              collect_times);
        if (context.run_control.cancel_requested()) {
            return -1;
        }
        if (run.exit_code != 0) {
            return std::nullopt;
        }
        const QStringList finals = finalize_filenames(
            options, command.output_dir, command.base_name, command.output_format,
            {start, run.selected_times, arguments.interval, metadata.fps});
        review(command.base_name, finals, run.selected_times);
        queue_progress(progress, share);
        return static_cast<int>(finals.size());
    };

    RunResult run;
    const bool gpu_attempted = options.flag(Opt::use_gpu_var);
    if (gpu_attempted) {
        report(QStringLiteral("%1: starting with GPU decode").arg(file_name), true);
        if (const auto count = attempt(true, run)) {
            if (*count >= 0) {
                report(QStringLiteral("%1: done with GPU, saved %2 %3 file(s)")
                           .arg(file_name)
                           .arg(*count)
                           .arg(format_upper),
                       false);
            }
            return *count;
        }
        report(QStringLiteral("%1: GPU failed, retrying on CPU").arg(file_name), true);
    }
    if (const auto count = attempt(false, run)) {
        if (*count >= 0) {
            report(QStringLiteral("%1: done on CPU, saved %2 %3 file(s)")
                       .arg(file_name)
                       .arg(*count)
                       .arg(format_upper),
                   false);
        }
        return *count;
    }
    QString failure = QStringLiteral("FFmpeg failed on %1.").arg(file_name);
    if (gpu_attempted) {
        failure += QStringLiteral("\nGPU retry was attempted first.");
    }
    const QStringList& lines = run.stderr_lines;
    failure += QStringLiteral("\n\n") +
               lines.mid(std::max<qsizetype>(0, lines.size() - FAILURE_EXCERPT_LINES))
                   .join(QLatin1Char('\n'));
    throw PipelineError(failure);
}

}  // namespace vistrel
