// Per-video driver.
#include "batch/per_video.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <cmath>

#include "core/errors.h"
#include "core/number_text.h"
#include "extract/final_images.h"
#include "extract/origin_writer.h"
#include "extract/roads/road_runner.h"
#include "extract/roads/roads.h"
#include "extract/video_planner.h"
#include "ffmpeg_runtime/video_probe.h"
#include "review/manifest.h"
#include "review/shot_list.h"

namespace vistrel {

namespace {

constexpr qsizetype FAILURE_EXCERPT_LINES = 15;

// The video's part of its shot lists: its rate, span, path, picture and start timecode.
ShotList shot_list_frame(const VideoPlan& plan) {
    ShotList list;
    list.rate = exact_rate(plan.fps.value_or(0));
    const double fps = static_cast<double>(list.rate.num) / static_cast<double>(list.rate.den);
    // The first frame at or after In, and the frames before Out or the end.
    const auto frames_before = [fps](double seconds) {
        return static_cast<long long>(std::ceil(seconds * fps - 1e-6));
    };
    list.first_frame = frames_before(plan.start);
    list.end_frame = plan.end ? frames_before(*plan.end) : 0;
    list.by_shots = plan.mode == ExtractMode::scene_cut;
    list.video_path = QFileInfo(plan.video_path).absoluteFilePath();
    list.video_name = plan.file_name();
    list.width = plan.picture.size.width();
    list.height = plan.picture.size.height();
    list.start_timecode = start_timecode_frames(plan.timecode, list.rate);
    return list;
}

// The lists asked for, when the video's frames can be counted; the log says once where they
// are counted at an average rate, or cannot be counted at all.
std::vector<ShotListFormat> shot_lists_for(const EngineContext& context, const VideoPlan& plan) {
    if (plan.shot_lists.empty()) {
        return {};
    }
    if (!plan.fps) {
        post_log(context.events,
                 QStringLiteral("%1: no frame rate known, so no shot lists").arg(plan.file_name()));
        return {};
    }
    if (plan.variable_rate) {
        post_log(context.events,
                 QStringLiteral("%1: variable frame rate: the shot lists count frames at its "
                                "average rate, %2 fps")
                     .arg(plan.file_name(), number_text(*plan.fps)));
    }
    return plan.shot_lists;
}

// Keeps the final images of a finished run (or the ones reused) in `result` and makes the
// outputs beside them.
void keep_images_and_review(const EngineContext& context, const VideoPlan& plan, bool manifest,
                            std::vector<ImageRecord> images, VideoResult& result) {
    result.images = static_cast<int>(images.size());
    result.records = std::move(images);
    QStringList paths;
    paths.reserve(static_cast<qsizetype>(result.records.size()));
    for (const ImageRecord& record : result.records) {
        paths << record.path;
    }
    context.events.post(ImagesSavedEvent{paths});
    ReviewInputs inputs{plan.video_path,   plan.output.base_name,  result.records,
                        plan.file_name(),  plan.output.parent_dir, plan.contact_sheet,
                        plan.review_video, plan.output.output_dir, manifest};
    inputs.shot_lists = shot_lists_for(context, plan);
    if (!inputs.shot_lists.empty()) {
        inputs.shot_list = shot_list_frame(plan);
        // The lists of a reused folder are written again from the manifest's records.
        inputs.manifest = true;
    }
    ReviewOutcome review = make_review_outputs(context, inputs);
    result.review = std::move(review.files);
    result.failure = std::move(review.failure);
    post_progress(context.events, plan.slice.percent(1.0));
}

// The failure text of a video whose road failed.
QString failure_text(const VideoPlan& plan, const RoadResult& road) {
    // A video FFmpeg could not read leads with why: no decoder, GPU or CPU, was reached.
    QString failure = road.open_fault
                          ? QStringLiteral("FFmpeg could not read %1 as a video: %2.")
                                .arg(plan.file_name(), *road.open_fault)
                          : QStringLiteral("FFmpeg failed on %1.").arg(plan.file_name());
    if (road.gpu_failed) {
        failure += road.write_fault ? QStringLiteral(
                                          "\nNot retried on the CPU: the images could not "
                                          "be written.")
                                    : QStringLiteral("\nGPU retry was attempted first.");
    }
    QStringList excerpt =
        road.error_tail.mid(std::max<qsizetype>(0, road.error_tail.size() - FAILURE_EXCERPT_LINES));
    if (const auto cause = output_fault_line(road.error_tail)) {
        // FFmpeg names the cause once, lines before its closing words: the cause goes last.
        if (const qsizetype at = excerpt.lastIndexOf(*cause); at >= 0) {
            excerpt.removeAt(at);
        } else if (!excerpt.isEmpty()) {
            excerpt.removeFirst();
        }
        excerpt << *cause;
    }
    return failure + QStringLiteral("\n\n") + excerpt.join(QLatin1Char('\n'));
}

// Writes the video's origin into each image before it takes its final name, when asked; an
// image that cannot take it stays as FFmpeg wrote it, and the log says so once.
class OriginStamp {
  public:
    OriginStamp(const VideoPlan& plan, const std::map<QString, QString>& tags)
        : plan_(plan), source_(read_source_origin(tags)) {}

    // Once per video, the tags that could not be read and are left out.
    void log_unreadable(EngineEvents& events) const {
        if (plan_.image_metadata && !source_.unreadable.isEmpty()) {
            post_log(events,
                     QStringLiteral("%1: not written into the images, unreadable: %2")
                         .arg(plan_.file_name(), source_.unreadable.join(QStringLiteral(", "))));
        }
    }

    ImageStamp stamp() {
        if (!plan_.image_metadata) {
            return {};
        }
        return [this](const QString& temp, const ImageRecord& record) {
            try {
                write_image_origin(temp, source_, {plan_.file_name(), record});
            } catch (const std::exception& error) {
                if (failures_++ == 0) {
                    first_failure_ = QString::fromUtf8(error.what());
                }
            }
        };
    }

    void log_failures(EngineEvents& events) const {
        if (failures_ > 0) {
            post_log(events,
                     QStringLiteral("%1: the video's date, place and camera could not be "
                                    "written into %2 image(s): %3")
                         .arg(plan_.file_name(), QString::number(failures_), first_failure_));
        }
    }

  private:
    const VideoPlan& plan_;
    SourceOrigin source_;
    int failures_ = 0;
    QString first_failure_;
};

// The images of `plan` extracted by its road, GPU first when asked and then the CPU, named and
// reviewed, into `result`.
void extract_one_video(const EngineContext& context, const VideoPlan& plan, const VideoProbe& probe,
                       bool manifest, const RoadChooser& roads, VideoResult& result) {
    OriginStamp origin(plan, probe.tags);
    origin.log_unreadable(context.events);
    const RoadResult road = run_road(context, plan, roads(plan));
    switch (road.end) {
        case RoadResult::End::cancelled:
            result.end = VideoEnd::cancelled;
            return;
        case RoadResult::End::failed:
            throw PipelineError(failure_text(plan, road));
        case RoadResult::End::done:
            break;
    }
    std::vector<ImageRecord> images =
        finalize_filenames(plan.final_naming(), road.timing, move_file_no_replace, origin.stamp());
    origin.log_failures(context.events);
    if (!road.summary.isEmpty()) {
        post_log(context.events, QStringLiteral("%1: %2").arg(plan.file_name(), road.summary));
    }
    keep_images_and_review(context, plan, manifest, std::move(images), result);
    post_status(context.events,
                QStringLiteral("%1: done %2, saved %3 %4 file(s)")
                    .arg(plan.file_name(),
                         road.on_gpu           ? QStringLiteral("with GPU")
                         : road.no_gpu_decoder ? QStringLiteral("on CPU (no GPU decoder available)")
                                               : QStringLiteral("on CPU"),
                         QString::number(result.images), plan.extension().toUpper()));
}

// Keeps the final images already in the folder instead of extracting again.
void reuse_images(const EngineContext& context, const VideoPlan& plan, const QStringList& existing,
                  bool manifest, VideoResult& result) {
    const QString file_name = plan.file_name();
    post_log(context.events, QStringLiteral("%1: reusing %2 existing extracted file(s)")
                                 .arg(file_name, QString::number(existing.size())));
    std::vector<ImageRecord> records =
        records_of_existing(existing, plan.output.base_name, plan.image_timing(), plan.mode);
    // The manifest written with the images keeps what their names cannot: exact times, and
    // what their road noted of them.
    const auto written = read_manifest(plan.output.output_dir, plan.output.base_name);
    for (ImageRecord& record : records) {
        if (const auto row = written.find(QFileInfo(record.path).fileName());
            row != written.end()) {
            record = {record.path, row->second.seconds, row->second.frame_number,
                      row->second.notes};
        }
    }
    result.end = VideoEnd::reused;
    keep_images_and_review(context, plan, manifest, std::move(records), result);
    post_status(
        context.events,
        QStringLiteral("%1: reused existing %2 files").arg(file_name, plan.extension().toUpper()));
}

// Says in the log why the video's folder is not the one its name asks for.
void log_folder_choice(EngineEvents& events, const QString& file_name, const VideoOutput& output) {
    const QString folder_name = QFileInfo(output.output_dir).fileName();
    if (!output.taken_folder.isEmpty()) {
        post_log(events,
                 QStringLiteral("%1: \"%2\" is used by an earlier video of this batch; saving to "
                                "\"%3\"")
                     .arg(file_name, output.taken_folder, folder_name));
    } else if (output.shortened) {
        post_log(events, QStringLiteral("%1: name too long for the file system; saving to "
                                        "\"%2\"")
                             .arg(file_name, folder_name));
    }
}

bool is_empty_folder(const QString& path) {
    return QDir(path).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System |
                              QDir::NoDotAndDotDot);
}

// The images of `plan`, reused or extracted, into `result`; leaves nothing behind when it
// ends without them.
void make_images(const EngineContext& context, const VideoPlan& plan, const VideoProbe& probe,
                 bool manifest, const RoadChooser& roads, VideoResult& result) {
    const VideoOutput& output = plan.output;
    log_folder_choice(context.events, plan.file_name(), output);
    const bool created = create_output_dir(output.output_dir);
    // A video that ends without images leaves nothing behind: its folder goes when this video
    // made it and nothing else lies in it. The road runner clears its own temporary images;
    // this clears the one an image whose final name failed after the road leaves.
    const auto leave_nothing = [&] {
        remove_temp_images(output.output_dir, output.base_name, plan.extension());
        if (created && is_empty_folder(output.output_dir)) {
            QDir().rmdir(output.output_dir);
        }
    };
    try {
        const QStringList existing =
            plan.keep_existing ? get_existing_final_files(output.output_dir, plan.extension())
                               : QStringList();
        if (!existing.isEmpty()) {
            reuse_images(context, plan, existing, manifest, result);
            return;
        }
        for (const QString& note : plan.notes) {
            post_log(context.events, QStringLiteral("%1: %2").arg(plan.file_name(), note));
        }
        extract_one_video(context, plan, probe, manifest, roads, result);
        if (result.end == VideoEnd::cancelled) {
            leave_nothing();
        }
    } catch (...) {
        leave_nothing();
        throw;
    }
}

}  // namespace

VideoResult run_one_video(const EngineContext& context, const OptionStore& options,
                          const QString& video_path, const StartNumbers& numbers,
                          ProgressSlice slice, bool manifest, BatchOutputNames& names,
                          const RoadChooser& roads) {
    // The options as they stand now, once: a change made during the batch reaches the videos
    // that follow.
    const PlanChoices choices = read_plan_choices(options);
    const VideoProbe probe =
        get_video_metadata(context.run_control, context.ffprobe_path, video_path,
                           keyframe_sample_for(choices, numbers), choices.image_metadata);
    VideoResult result;
    if (context.run_control.cancel_requested()) {
        result.end = VideoEnd::cancelled;  // Cancel may have cut the probe short
        return result;
    }
    context.events.post(
        VideoStartedEvent{slice.index, slice.total, QFileInfo(video_path).fileName()});
    std::optional<std::set<QString>> filters;
    if (context.ffmpeg_runtime) {
        filters = context.ffmpeg_runtime->filters;
    }
    const VideoPlan plan =
        make_video_plan(choices, numbers, video_path, probe,
                        names.assign(choices.output_place, video_path), slice, filters);
    result.output = plan.output;
    // A span without a frame fails before anything is made for it.
    if (const auto reason = empty_span_reason(plan)) {
        throw PipelineError(*reason);
    }
    make_images(context, plan, probe, manifest, roads, result);
    return result;
}

}  // namespace vistrel
