// Per-video driver.
#include "batch/per_video.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

#include "core/errors.h"
#include "extract/extract_command.h"
#include "extract/ffmpeg_runner.h"
#include "extract/interval_seek.h"
#include "extract/output_naming.h"
#include "extract/source_corrections.h"
#include "extract/video_plan.h"
#include "ffmpeg_runtime/keyframes.h"
#include "ffmpeg_runtime/media_metadata.h"
#include "review/review_outputs.h"

namespace vistrel {

namespace {

constexpr qsizetype FAILURE_EXCERPT_LINES = 15;

// The system's words for a fault in writing the images: no decoder changes them, so a run that
// ends with one is not retried on the CPU, and its line closes the failure text.
const QStringList OUTPUT_FAULTS = {
    QStringLiteral("No space left on device"), QStringLiteral("Disk quota exceeded"),
    QStringLiteral("Read-only file system"), QStringLiteral("Permission denied")};

std::optional<QString> output_fault_line(const QStringList& error_lines) {
    for (auto line = error_lines.crbegin(); line != error_lines.crend(); ++line) {
        for (const QString& fault : OUTPUT_FAULTS) {
            if (line->contains(fault, Qt::CaseInsensitive)) {
                return *line;
            }
        }
    }
    return std::nullopt;
}

// Fills `result` with the images and the review outputs.
// `existing`: the final images already in the folder, reused when the plan does not overwrite.
void extract_one_video(const EngineContext& context, const VideoPlan& plan,
                       const QStringList& existing, bool frames_on_grid, bool seeking,
                       VideoResult& result) {
    const OutputNaming& naming = plan.naming;
    EngineEvents& events = context.events;
    const QString file_name = plan.file_name();
    const QString format_upper = plan.extension.toUpper();
    const double start = plan.in_sec.value_or(0.0);
    const auto review = [&](std::vector<ImageRecord> images) {
        result.images = static_cast<int>(images.size());
        result.records = std::move(images);
        const ReviewInputs inputs{plan.video_path, naming.base_name, result.records, file_name,
                                  naming.parent_dir};
        result.review = maybe_generate_contact_sheet(context, inputs);
        result.review.review_video = maybe_generate_review_video(context, inputs);
    };

    if (!existing.isEmpty()) {
        post_log(events, QStringLiteral("%1: reusing %2 existing extracted file(s)")
                             .arg(file_name, QString::number(existing.size())));
        const ImageTiming timing{start, {}, plan.interval, plan.fps};
        result.reused = true;
        review(records_by_position(existing, timing, plan.mode));
        post_progress(events, plan.slice.percent(1.0));
        post_status(events,
                    QStringLiteral("%1: reused existing %2 files").arg(file_name, format_upper));
        return;
    }

    // Runs one attempt and, when it succeeded, names its images and makes the review outputs.
    // Gives the number of images, -1 when cancelled, nothing when FFmpeg failed.
    const auto attempt = [&](bool use_gpu, RunResult& run) -> std::optional<int> {
        run = seeking
                  ? run_interval_by_seeking(context, plan, use_gpu, *plan.duration, frames_on_grid)
                  : run_ffmpeg_once(context, plan,
                                    build_ffmpeg_extract_command(context, plan, use_gpu));
        if (context.run_control.cancel_requested()) {
            return -1;
        }
        if (run.exit_code != 0) {
            return std::nullopt;
        }
        review(finalize_filenames(plan.final_naming(),
                                  {start, run.selected_times, plan.interval, plan.fps}));
        post_progress(events, plan.slice.percent(1.0));
        return result.images;
    };

    RunResult run;
    const bool gpu_attempted = plan.use_gpu;
    bool write_fault = false;
    if (gpu_attempted) {
        post_logged_status(events, QStringLiteral("%1: starting with GPU decode").arg(file_name));
        if (const auto count = attempt(true, run)) {
            if (*count >= 0) {
                post_status(events, QStringLiteral("%1: done with GPU, saved %2 %3 file(s)")
                                        .arg(file_name, QString::number(*count), format_upper));
            }
            result.images = *count;
            return;
        }
        write_fault = output_fault_line(run.error_tail).has_value();
        if (!write_fault) {
            post_logged_status(events,
                               QStringLiteral("%1: GPU failed, retrying on CPU").arg(file_name));
        }
    }
    if (!write_fault) {
        if (const auto count = attempt(false, run)) {
            if (*count >= 0) {
                post_status(events, QStringLiteral("%1: done on CPU, saved %2 %3 file(s)")
                                        .arg(file_name, QString::number(*count), format_upper));
            }
            result.images = *count;
            return;
        }
    }
    QString failure = QStringLiteral("FFmpeg failed on %1.").arg(file_name);
    if (gpu_attempted) {
        failure += write_fault ? QStringLiteral(
                                     "\nNot retried on the CPU: the images could not "
                                     "be written.")
                               : QStringLiteral("\nGPU retry was attempted first.");
    }
    QStringList excerpt =
        run.error_tail.mid(std::max<qsizetype>(0, run.error_tail.size() - FAILURE_EXCERPT_LINES));
    if (const auto cause = output_fault_line(run.error_tail)) {
        // FFmpeg names the cause once, lines before its closing words: the cause goes last.
        if (const qsizetype at = excerpt.lastIndexOf(*cause); at >= 0) {
            excerpt.removeAt(at);
        } else if (!excerpt.isEmpty()) {
            excerpt.removeFirst();
        }
        excerpt << *cause;
    }
    failure += QStringLiteral("\n\n") + excerpt.join(QLatin1Char('\n'));
    throw PipelineError(failure);
}

bool is_empty_folder(const QString& path) {
    return QDir(path).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System |
                              QDir::NoDotAndDotDot);
}

}  // namespace

VideoResult run_one_video(const EngineContext& context, const QString& video_path,
                          const BatchArguments& arguments, int file_index, int total_files,
                          BatchOutputNames& names) {
    const OptionStore& options = context.options;
    EngineEvents& events = context.events;
    VideoPlan plan{video_path,         {},
                   arguments.interval, arguments.jpg_quality_percent,
                   arguments.in_sec,   arguments.out_sec,
                   std::nullopt};
    read_plan_choices(plan, options);
    plan.slice = {file_index, total_files};
    // The keyframes of the start decide how a run that seeks aims; only the modes that collect
    // every frame's time never seek unless they start at In.
    const bool may_seek = !collects_frame_times(plan.mode) || plan.in_sec;
    const VideoMetadata metadata = get_video_metadata(
        context.run_control, context.ffprobe_path, video_path,
        may_seek ? std::optional(keyframe_sample_seconds(plan.interval.value_or(1.0)))
                 : std::nullopt);
    VideoResult result;
    if (context.run_control.cancel_requested()) {
        result.images = -1;  // Cancel may have cut the probe short
        return result;
    }
    plan.fps = metadata.fps;
    plan.duration = metadata.duration;
    const QString file_name = plan.file_name();
    events.post(VideoStartedEvent{file_index, total_files, file_name});

    result.naming = plan.naming = names.assign(options, video_path);
    const OutputNaming& naming = plan.naming;
    const QString folder_name = QFileInfo(naming.output_dir).fileName();
    if (!naming.taken_folder.isEmpty()) {
        post_log(events,
                 QStringLiteral("%1: \"%2\" is used by an earlier video of this batch; saving to "
                                "\"%3\"")
                     .arg(file_name, naming.taken_folder, folder_name));
    } else if (naming.shortened) {
        post_log(events, QStringLiteral("%1: name too long for the file system; saving to "
                                        "\"%2\"")
                             .arg(file_name, folder_name));
    }
    const bool created = create_output_dir(naming.output_dir);
    // A video that ends without images leaves nothing behind: its temporary images go, and so
    // does its folder when this video made it and nothing else lies in it.
    const auto leave_nothing = [&] {
        remove_temp_images(naming.output_dir, naming.base_name, plan.extension);
        if (created && is_empty_folder(naming.output_dir)) {
            QDir().rmdir(naming.output_dir);
        }
    };
    try {
        bool seeking = false;
        bool frames_on_grid = false;
        const QStringList existing =
            plan.overwrite ? QStringList()
                           : get_existing_final_files(naming.output_dir, plan.extension);
        if (existing.isEmpty()) {
            // What the source needs, said once; every road and every attempt applies it.
            std::optional<std::set<QString>> filters;
            if (context.ffmpeg_runtime) {
                filters = context.ffmpeg_runtime->filters;
            }
            const SourceCorrections corrections = plan_source_corrections(metadata, filters);
            plan.corrections = corrections.filters;
            for (const QString& line : corrections.log_lines) {
                post_log(events, QStringLiteral("%1: %2").arg(file_name, line));
            }
            // Interval images of a video with close keyframes are read by seeking, the same
            // frames at a fraction of the decoding. Any run that seeks (to In, or to each image)
            // aims as far before its first frame as the keyframes ask.
            const bool road_to_choose = !collects_frame_times(plan.mode) && plan.fps &&
                                        plan.duration && *plan.duration >= SEEK_MIN_DURATION;
            if (may_seek) {
                plan.seek_lead = seek_lead(metadata.keyframes, plan.fps.value_or(0));
            }
            if (road_to_choose) {
                const IntervalRoad road = choose_interval_road(
                    metadata.keyframes, plan.interval.value_or(1.0), plan.fps, plan.duration);
                seeking = road.seeking;
                frames_on_grid = packets_on_frame_grid(metadata.keyframes, *plan.fps);
                post_log(events, QStringLiteral("%1: %2").arg(file_name, road.reason));
            }
        }
        extract_one_video(context, plan, existing, frames_on_grid, seeking, result);
        if (result.images < 0) {
            leave_nothing();
        }
        return result;
    } catch (...) {
        leave_nothing();
        throw;
    }
}

}  // namespace vistrel
