// The picking road's commands.
#include "extract/roads/picking_commands.h"

#include <algorithm>

#include "core/number_text.h"
#include "extract/interval_math.h"
#include "extract/roads/timed_frames.h"

namespace vistrel {

namespace {

// Builds the FFmpeg commands for both ends of picking: candidate frames sent out raw, then the
// chosen raw frames encoded into images. A candidate run reads either the whole span through one
// input or each window through an input of its own. Filter times count from where an input starts,
// so each start is recorded for turning them back into source times. The candidate commands
// convert between frames and seconds with plan.fps, which must be set.
double frame_time(const VideoPlan& plan, long long frame) {
    return static_cast<double>(frame) / *plan.fps;
}

// Where a run aims its seek to see frames from `from` on: the keyframes' lead before it.
double seek_for(const VideoPlan& plan, double from) {
    // The margin taken off a window near the beginning can make the time negative, so it is held
    // at zero.
    const double seek = std::max(0.0, from);
    return seek - keyframe_lead(plan, seek);
}

void add_input(const EngineContext& context, const VideoPlan& plan, bool use_gpu, double start,
               double seconds, CandidateRun& run) {
    run.command.input << input_arguments(context, plan, use_gpu,
                                         start > 0 ? std::optional(start) : std::nullopt, seconds);
    // Recorded even when no seek is given, because the reader finds a frame's start by its input's
    // index: one entry per input, in the same order.
    run.input_starts.push_back(start);
}

// The whole video once, from In (a frame before it, and the keyframes' lead) to the last window;
// the frames near each time are handed over.
void read_whole(const EngineContext& context, const VideoPlan& plan, bool use_gpu,
                const std::vector<PickWindow>& windows, CandidateRun& run) {
    const double margin = SEEK_MARGIN_FRAMES / *plan.fps;
    const double half_frame = 0.5 / *plan.fps;
    const double from = plan.in_sec ? seek_for(plan, plan.start - margin) : 0.0;
    // Reads the last window's end, so the windows must be in order and not empty.
    const double to = frame_time(plan, windows.back().last_frame) + margin;
    add_input(context, plan, use_gpu, from, to - from, run);
    run.decoded_seconds = std::max(0.001, to - from);
    const double interval = plan.interval;
    // Capped at half the interval, so neighbouring times share no more than the frames about their
    // midpoint; the half frame keeps edge frames despite rounded times.
    const double reach = std::min(PICK_REACH, interval / 2.0) + half_frame;
    const QString start = number_text(plan.start - from);
    // The distance from t to the nearest asked time. With the first at 2 s and an interval of 10
    // s, t = 13 gives round(1.1) = 1, so the distance is |13 - 2 - 10| = 1 s.
    const QString near_a_time = QStringLiteral("lte(abs(t-%1-%2*round((t-%1)/%2)),%3)")
                                    .arg(start, number_text(interval), number_text(reach));
    // The repeating test above would also match before the first window and after the last, where
    // the lead and margins are decoded; this bounds it to the windows.
    const QString inside =
        QStringLiteral("gte(t,%1)*lte(t,%2)")
            .arg(number_text(frame_time(plan, windows.front().first_frame) - from - half_frame),
                 number_text(frame_time(plan, windows.back().last_frame) - from + half_frame));
    // The quotes inside select keep the expression's commas from being read as the end of the
    // filter.
    run.command.output << QStringLiteral("-map") << QStringLiteral("0:v:0")
                       << QStringList{"-an", "-sn", "-dn"} << QStringLiteral("-vf")
                       << plan.corrections.before_picking +
                              QStringLiteral("select='%1*%2',").arg(near_a_time, inside) +
                              timed_frame_filter(0);
}

// Each window read by a seek of its own; the windows then follow each other.
void read_windows(const EngineContext& context, const VideoPlan& plan, bool use_gpu,
                  const std::vector<PickWindow>& windows, std::size_t first, std::size_t count,
                  CandidateRun& run) {
    const double margin = SEEK_MARGIN_FRAMES / *plan.fps;
    const double half_frame = 0.5 / *plan.fps;
    QStringList chains;
    QString joined;
    for (std::size_t i = 0; i < count; ++i) {
        const PickWindow& window = windows[first + i];
        const double from = seek_for(plan, frame_time(plan, window.first_frame) - margin);
        const double to = frame_time(plan, window.last_frame) + margin;
        add_input(context, plan, use_gpu, from, to - from, run);
        run.decoded_seconds += to - from;
        // Taking the margin back off leaves the last frame's time within this input. At 25 fps,
        // with that frame at 4 s and the input starting at 2 s, the bound is 2.02 s, so the next
        // frame at 2.04 s is dropped.
        chains << QStringLiteral("[%1:v]%2select='gte(t,%3)*lte(t,%4)',%5[c%1]")
                      .arg(QString::number(i), plan.corrections.before_picking,
                           number_text(frame_time(plan, window.first_frame) - from - half_frame),
                           number_text(to - from - margin + half_frame), timed_frame_filter(i));
        joined += QStringLiteral("[c%1]").arg(i);
    }
    // Joined in window order, which the picker relies on: it ignores frames of a window already
    // settled.
    chains << joined + QStringLiteral("concat=n=%1:v=1:a=0[picked]").arg(count);
    run.command.output << QStringLiteral("-filter_complex") << chains.join(QLatin1Char(';'))
                       << QStringLiteral("-map") << QStringLiteral("[picked]");
}

}  // namespace

CandidateRun candidate_run(const EngineContext& context, const VideoPlan& plan, bool use_gpu,
                           const std::vector<PickWindow>& windows, std::size_t first,
                           std::size_t count) {
    CandidateRun run;
    run.command.head = run_head(context, plan);
    // Decoding the whole span covers every window at once, so first and count matter only to the
    // seeking branch. The plan's road must be a PickingRoad, or std::get throws.
    if (std::get<PickingRoad>(plan.road).decode == PickingRoad::Decode::whole) {
        read_whole(context, plan, use_gpu, windows, run);
    } else {
        read_windows(context, plan, use_gpu, windows, first, count, run);
    }
    // Frames leave in the source's own pixel format, the one encode_command names when it reads
    // them back.
    run.command.output << timed_frames_output(plan.picture.pixel_format);
    return run;
}

ExtractionCommand encode_command(const EngineContext& context, const VideoPlan& plan,
                                 const QString& frames_file, const RawFrameLayout& layout) {
    ExtractionCommand command;
    command.head = run_head(context, plan);
    const SourcePicture& picture = plan.picture;
    // Raw video has no header, so format and size must be given before the input; a wrong value
    // would split the file at the wrong bytes. The rate only spaces the frames, as passthrough
    // neither drops nor repeats any.
    command.input << QStringList{"-f", "rawvideo", "-pix_fmt"} << picture.pixel_format
                  << QStringLiteral("-video_size")
                  << QStringLiteral("%1x%2").arg(layout.size.width()).arg(layout.size.height())
                  << QStringLiteral("-framerate") << QStringLiteral("25");
    // The decoded frames' own description: converters and encoders read it from each frame.
    const std::pair<const char*, const QString*> described[] = {
        {"-color_range", &picture.color_range},
        {"-colorspace", &picture.color_space},
        {"-color_primaries", &picture.color_primaries},
        {"-color_trc", &picture.color_transfer}};
    for (const auto& [option, value] : described) {
        if (!value->isEmpty() && *value != QLatin1String("unknown") &&
            *value != QLatin1String("reserved")) {
            command.input << QLatin1String(option) << *value;
        }
    }
    command.input << QStringLiteral("-i") << frames_file;
    QStringList filters;
    // Raw frames carry no pixel shape either. The colon becomes a slash because a colon separates
    // a filter's options: 16:11 is passed as 16/11.
    if (!picture.sample_aspect_ratio.isEmpty()) {
        filters << QStringLiteral("setsar=%1")
                       .arg(QString(picture.sample_aspect_ratio)
                                .replace(QLatin1Char(':'), QLatin1Char('/')));
    }
    const QString after = plan.corrections.after_picking;
    if (!after.isEmpty()) {
        filters << after.mid(1);  // it begins with the comma that joins it to the picking filter
    }
    command.output << QStringLiteral("-map") << QStringLiteral("0:v:0")
                   << QStringList{"-fps_mode", "passthrough"};
    // With no filter to apply the option is left out, as it would otherwise stand with an empty
    // filter chain.
    if (!filters.isEmpty()) {
        command.output << QStringLiteral("-vf") << filters.join(QLatin1Char(','));
    }
    command.output << image_output_end(plan, 1);
    return command;
}

}  // namespace vistrel
