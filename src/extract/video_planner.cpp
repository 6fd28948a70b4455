// The planner.
#include "extract/video_planner.h"

#include <algorithm>
#include <cmath>

#include "core/number_text.h"
#include "extract/interval_math.h"
#include "extract/roads/picking_road.h"
#include "extract/roads/seeking_road.h"
#include "extract/time_values.h"
#include "ffmpeg_runtime/keyframes.h"

namespace vistrel {

// Reads the store in one go, so a later change of an option does not reach a plan made from the
// result.
PlanChoices read_plan_choices(const OptionStore& options) {
    PlanChoices choices;
    choices.mode = extract_mode(options);
    choices.scene_sensitivity = scene_sensitivity(options);
    choices.scene_threshold = scene_threshold(choices.scene_sensitivity);
    choices.adaptive_shots = options.flag(Opt::adaptive_shots_var);
    choices.format = image_format(options);
    if (choices.format == ImageFormat::other) {
        choices.other_format = image_extension(options);
    }
    choices.keep_existing = options.flag(Opt::bypass_existing_var);
    choices.use_gpu = options.flag(Opt::use_gpu_var);
    choices.timecode_names = options.flag(Opt::timecode_names_var);
    choices.frame_number_names = options.flag(Opt::frame_number_names_var);
    choices.pick_sharpest = options.flag(Opt::pick_sharpest_var);
    choices.image_metadata =
        options.flag(Opt::image_metadata_var) &&
        (choices.format == ImageFormat::jpg || choices.format == ImageFormat::png);
    choices.output_place = output_place(options);
    choices.contact_sheet = contact_sheet_choices(options);
    choices.review_video = review_video_choices(options);
    choices.shot_lists = shot_list_formats(options);
    choices.reconstruction_images = reconstruction_image_count(options);
    return choices;
}

// Nothing means that no keyframe sample is needed for the run. Without a typed interval the length
// is worked out for 1 s, the same default make_video_plan takes.
std::optional<double> keyframe_sample_for(const PlanChoices& choices, const StartNumbers& numbers) {
    // Only the modes that collect every frame's time never seek unless they start at In; shots
    // found by analysis are read by seeking.
    const bool analysed = (choices.mode == ExtractMode::scene_cut && choices.adaptive_shots) ||
                          choices.mode == ExtractMode::reconstruction;
    if (collects_frame_times(choices.mode) && !numbers.in_sec && !analysed) {
        return std::nullopt;
    }
    return keyframe_sample_seconds(numbers.interval.value_or(1.0));
}

namespace {

SourcePicture source_picture(const VideoProbe& probe) {
    QString aspect = probe.sample_aspect_ratio;
    // The swap needs exactly one colon: 16:11 becomes 11:16, while a text of another shape is
    // passed on as it stands. square_pixel_size swaps the ratio for the same reason.
    if (turned_sideways(probe) && aspect.count(QLatin1Char(':')) == 1) {
        aspect = aspect.section(QLatin1Char(':'), 1) + QLatin1Char(':') +
                 aspect.section(QLatin1Char(':'), 0, 0);  // the frame is turned, so its pixels
    }
    return {probe.pixel_format,  displayed_size(probe), aspect,
            probe.color_range,   probe.color_space,     probe.color_primaries,
            probe.color_transfer};
}

// The road of `plan` (everything else decided), with its reasons added to the plan's notes.
Road choose_road(VideoPlan& plan, const KeyframeSample& keyframes) {
    if (plan.mode == ExtractMode::reconstruction) {
        return ReconstructionRoad{};  // a video without a frame rate fails before (below)
    }
    if (plan.mode == ExtractMode::scene_cut && plan.adaptive_shots) {
        // The negated comparison turns away a NaN rate as well as zero and negative ones.
        if (!plan.fps || !(*plan.fps > 0)) {
            plan.notes << QStringLiteral(
                "cannot find dissolves and fades, its frame rate is unknown: keeping the frames "
                "FFmpeg's scene score passes");
            return PlainRoad{};
        }
        return ShotRoad{};
    }
    if (plan.mode != ExtractMode::interval) {
        return PlainRoad{};
    }
    // Interval images of a video with close keyframes are read by seeking: the same frames at
    // a fraction of the decoding.
    bool seeking = false;
    // A short video, or one with an unknown rate or length, is not put to the test: it stays
    // without seeking and gets no note about it.
    if (plan.fps && plan.duration && *plan.duration >= SEEK_MIN_DURATION) {
        const SeekDecision road = decide_seeking(keyframes, plan.interval, plan.fps, plan.duration);
        seeking = road.seeking;
        plan.notes << road.reason;
    }
    // Picking comes after the seeking decision because it uses it: the same verdict chooses
    // between seeking to each window and decoding the whole span. When no layout can be had, the
    // note says why and the video falls back to the seeking or plain road.
    if (plan.pick_sharpest) {
        const auto layout = picking_layout(plan);
        if (const auto* problem = std::get_if<QString>(&layout)) {
            plan.notes << QStringLiteral(
                              "cannot pick the sharpest frames, %1: taking the frame at "
                              "each time")
                              .arg(*problem);
        } else {
            return PickingRoad{seeking ? PickingRoad::Decode::seek : PickingRoad::Decode::whole,
                               std::get<RawFrameLayout>(layout)};
        }
    }
    // Both arms are wrapped in Road because the two road types have no common type for the
    // conditional.
    return seeking ? Road(SeekingRoad{}) : Road(PlainRoad{});
}

}  // namespace

// Fills the plan in an order its later steps rely on: times first, then the corrections, and the
// road last, because choose_road and picking_layout read the plan as filled so far.
VideoPlan make_video_plan(const PlanChoices& choices, const StartNumbers& numbers,
                          const QString& video_path, const VideoProbe& probe,
                          const VideoOutput& output, ProgressSlice slice,
                          const std::optional<std::set<QString>>& filters) {
    VideoPlan plan;
    static_cast<PlanChoices&>(plan) = choices;
    plan.video_path = video_path;
    plan.output = output;
    plan.in_sec = numbers.in_sec;
    plan.out_sec = numbers.out_sec;
    plan.interval = numbers.interval.value_or(1.0);
    plan.start = numbers.in_sec.value_or(0.0);
    plan.fps = probe.fps;
    plan.variable_rate = probe.variable_rate;
    plan.duration = probe.duration;
    plan.timecode = probe.timecode;
    // Out is cut to the video's length: Out 90 on a 60 s video ends at 60. With a known duration
    // `end` is therefore set, which VideoPlan::span() counts on; with neither, it stays empty.
    if (plan.duration) {
        plan.end = plan.out_sec ? std::min(*plan.out_sec, *plan.duration) : *plan.duration;
    } else {
        plan.end = plan.out_sec;
    }
    if (plan.mode == ExtractMode::interval && plan.end) {
        plan.image_count =
            std::max(1LL, interval_image_count(plan.interval, plan.start, *plan.end));
    }
    // A quality of 0 counts as not given, and the default takes its place.
    plan.jpg_quality = numbers.jpg_quality_percent.value_or(0) != 0 ? *numbers.jpg_quality_percent
                                                                    : default_jpg_quality();
    plan.slice = slice;
    plan.picture = source_picture(probe);

    const SourceCorrections corrections = plan_source_corrections(probe, filters);
    plan.corrections = corrections.filters;
    // An assignment, so it must stand before choose_road, which appends its reasons; the other way
    // round they would be lost.
    plan.notes = corrections.log_lines;
    // Any run that seeks (to In, or to each image) aims as far before its first frame as the
    // keyframes ask; the sample is read only where a run may seek (keyframe_sample_for).
    plan.seek_lead = seek_lead(probe.keyframes, plan.fps.value_or(0));
    if (plan.fps) {
        plan.frames_on_grid = packets_on_frame_grid(probe.keyframes, *plan.fps);
    }
    plan.road = choose_road(plan, probe.keyframes);
    return plan;
}

// Gives a text when the run could yield no image, else nothing. The reconstruction check comes
// first because it applies without an In too.
std::optional<QString> empty_span_reason(const VideoPlan& plan) {
    if (plan.mode == ExtractMode::reconstruction && !(plan.fps && *plan.fps > 0)) {
        return QStringLiteral(
                   "Cannot choose frames for 3D reconstruction from %1: its frame rate "
                   "is unknown")
            .arg(plan.file_name());
    }
    if (!plan.in_sec) {
        return std::nullopt;
    }
    // In equal to the duration counts as past the end: nothing is left to read.
    if (plan.duration && *plan.in_sec >= *plan.duration) {
        return QStringLiteral("In %1 is past the end of %2 (%3)")
            .arg(seconds_to_hhmmss(*plan.in_sec), plan.file_name(),
                 seconds_to_hhmmss(*plan.duration));
    }
    // The 1e-6 below stops a product that rounding left just above a whole number from being
    // pushed on to the next frame.
    if (plan.fps && *plan.fps > 0 && plan.out_sec) {
        // The first frame at or after In, on the video's frame grid.
        const double first = std::ceil(*plan.in_sec * *plan.fps - 1e-6) / *plan.fps;
        // Out itself is not part of the span. At 25 frames a second, In 1.01 and Out 1.03 give
        // ceil(25.25) = 26, so a first frame at 1.04 s, which is past Out, and the text is
        // returned.
        if (first >= *plan.out_sec - 1e-9) {
            return QStringLiteral("In %1 and Out %2 hold no frame of %3 (a frame every %4 s)")
                .arg(seconds_to_hhmmss(*plan.in_sec), seconds_to_hhmmss(*plan.out_sec),
                     plan.file_name(), number_text(1.0 / *plan.fps));
        }
    }
    return std::nullopt;
}

}  // namespace vistrel
