// Extraction command builder.
#include "extract/extract_command.h"

#include <QDir>
#include <algorithm>
#include <cmath>

#include "core/number_text.h"
#include "extract/interval_math.h"
#include "extract/output_names.h"
#include "extract/time_values.h"

namespace vistrel {

QString interval_filter(double interval, double start, std::optional<double> fps, double seek,
                        long long first_image) {
    const QString n = number_text(interval);
    if (!fps || !(*fps > 0)) {
        // Rounding up puts each frame in the first slot not before it, so a slot keeps the last
        // frame at or before its time.
        return QStringLiteral("fps=fps=1/%1:start_time=0:round=up").arg(n);
    }
    const QString f = number_text(*fps);
    const QString i = number_text(start);
    // A frame's place in frame numbers, u = (T + seek) x fps. Within a tenth of a frame of a
    // whole number it is that number: container time bases round constant-rate frame times.
    const auto frame_place = [&](const QString& time, int slot) {
        return QStringLiteral(
                   "st(%1,(%2+%3)*%4);"
                   "st(%1,if(lt(abs(ld(%1)-round(ld(%1))),0.1),round(ld(%1)),ld(%1)));")
            .arg(slot)
            .arg(time, number_text(seek), f);
    };
    // Slot s is image s + first_image: an integer sum, exact, so the image times below are the
    // same doubles as in a run over all images.
    const QString offset = first_image > 0 ? QStringLiteral("+%1").arg(first_image) : QString();
    // Whether image p belongs to this frame rather than the one before: its place
    // x = (start + p x interval) x fps lies past the midpoint c of the two frames, and at
    // exactly the midpoint, when c + 0.5 is even. For frames one apart that is x rounded half
    // to even >= this frame's number, the very rule of the frame number in the image's name.
    const auto claims = [&](const QString& p) {
        return QStringLiteral(
                   "st(3,(%1+(%2)*%3)*%4);"
                   "gt(ld(3),ld(2))+eq(ld(3),ld(2))*eq(mod(ld(2)+0.5,2),0)")
            .arg(i, p, n, f);
    };
    // setpts moves each frame to the slot of the first image it claims; the fps filter then
    // fills each slot with the last frame placed at or before it: the nearest frame, which on
    // constant-rate video is the frame its name gives. Slots whose frame repeats (an interval
    // shorter than a frame) get copies. The first frame has no midpoint before it: slot 0.
    const QString slot =
        frame_place(QStringLiteral("T"), 0) + frame_place(QStringLiteral("PREV_INT"), 1) +
        QStringLiteral(
            "st(2,(ld(0)+ld(1))/2);"
            "st(4,if(isnan(ld(2)),0,max(0,ceil((ld(2)/%1-%2)/%3)%6)));"
            "while(gt(ld(4),0)*(%4),st(4,ld(4)-1));"
            "while(not(%5)*not(isnan(ld(2))),st(4,ld(4)+1));"
            "round(ld(4)*%3/TB)")
            .arg(f, i, n, claims(QStringLiteral("ld(4)-1") + offset),
                 claims(QStringLiteral("ld(4)") + offset),
                 offset.isEmpty() ? QString() : QStringLiteral("-%1").arg(first_image));
    return QStringLiteral("setpts='%1',fps=fps=1/%2:start_time=0").arg(slot, n);
}

namespace {

// Where the run's input seeks to, before any keyframe lead: In, a frame before it, or a little
// before the range's first image.
double seek_point(const VideoPlan& plan, long long first_image, bool exact_frames) {
    const double interval = plan.interval;
    const double start = plan.start;
    // The frame nearest In may lie just before it: seek one frame earlier so it is decoded. A
    // run that begins at a later image seeks a little further back, for uneven frame times.
    if (first_image > 0) {
        return interval_seek_point(interval_image_time(interval, start, first_image), *plan.fps,
                                   SEEK_MARGIN_FRAMES);
    }
    if (plan.in_sec && exact_frames) {
        return interval_seek_point(*plan.in_sec, *plan.fps);
    }
    return start;
}

// The filter that picks the mode's frames, with the frame-rate mode it needs, for a run whose
// decoding starts at `decode_start` and whose first frames up to `lead` seconds are not wanted.
std::pair<QStringList, QString> mode_filter(const VideoPlan& plan, double decode_start, double lead,
                                            long long first_image) {
    QStringList arguments;
    QString filter;
    if (plan.mode == ExtractMode::interval) {
        // Every slot the filter makes is one image: no frame may be dropped or repeated after it.
        arguments << QStringLiteral("-fps_mode") << QStringLiteral("passthrough");
        filter = interval_filter(plan.interval, plan.start, plan.fps, decode_start, first_image);
        return {arguments, filter};
    }
    // Without vfr the image writer would fill every dropped frame with a copy, and "showinfo"
    // gives each kept frame its real time for naming.
    arguments << QStringLiteral("-fps_mode") << QStringLiteral("vfr");
    filter = plan.mode == ExtractMode::scene_cut
                 ? QStringLiteral("select='eq(n,0)+gt(scene,%1)',showinfo")
                       .arg(number_text(plan.scene_threshold))
                 : QStringLiteral("mpdecimate,showinfo");
    if (lead > 0) {
        // The frames before the point first worked out go, and the rest keep the times they
        // would have had from it: shot and frame times stay counted from In.
        filter = QStringLiteral("trim=start=%1,setpts=PTS-%1/TB,").arg(number_text(lead)) + filter;
    }
    return {arguments, filter};
}

}  // namespace

double keyframe_lead(const VideoPlan& plan, double seek) {
    return std::min(std::max(0.0, plan.seek_lead), seek);
}

int quality_percent_to_ffmpeg_q(int percent) {
    const int clamped = std::clamp(percent, 1, 100);
    const double scaled = (100 - clamped) * 30.0 / 99.0;
    const int q = static_cast<int>(std::nearbyint(scaled)) + 1;  // halves to even
    return std::clamp(q, 1, 31);
}

QStringList image_format_arguments(const VideoPlan& plan) {
    switch (plan.format) {
        case ImageFormat::jpg:
            return QStringList{"-pix_fmt", "rgb24", "-q:v"}
                   << QString::number(quality_percent_to_ffmpeg_q(plan.jpg_quality));
        case ImageFormat::png:
            return {"-pix_fmt", "rgb24", "-compression_level", "6"};
        case ImageFormat::exr:
            return {"-pix_fmt", "gbrpf32le"};
        case ImageFormat::dpx:
            return {"-pix_fmt", "rgb24"};
        case ImageFormat::other:  // FFmpeg's own choice for the extension
            break;
    }
    return {};
}

QString temp_image_pattern(const VideoPlan& plan) {
    // FFmpeg reads every "%" of the output path as a placeholder: a folder or name such as
    // "100% real" must reach it as "100%% real" so the files carry the name itself.
    QString pattern =
        QDir(plan.output.output_dir).filePath(temp_image_prefix(plan.output.base_name));
    pattern.replace(QLatin1Char('%'), QStringLiteral("%%"));
    QString extension = plan.extension();
    return pattern + QStringLiteral("%05d.") +
           extension.replace(QLatin1Char('%'), QStringLiteral("%%"));
}

QStringList run_head(const EngineContext& context, const VideoPlan& plan) {
    QStringList head{context.ffmpeg_path.value_or(QString())};
    if (!plan.keep_existing) {
        head << QStringLiteral("-y");
    }
    return head << QStringList{"-hide_banner",  "-nostats", "-loglevel", "info",
                               "-stats_period", "0.25",     "-progress", "pipe:2"};
}

bool asks_hardware_decoding(const EngineContext& context) {
    return context.ffmpeg_runtime && !auto_hwaccel_args(*context.ffmpeg_runtime).isEmpty();
}

QStringList input_arguments(const EngineContext& context, const VideoPlan& plan, bool use_gpu,
                            std::optional<double> seek, std::optional<double> seconds) {
    QStringList input;
    if (use_gpu && context.ffmpeg_runtime) {
        input << auto_hwaccel_args(*context.ffmpeg_runtime);
    }
    if (seek) {
        input << QStringLiteral("-ss") << number_text(*seek);
    }
    if (seconds) {
        input << QStringLiteral("-t") << number_text(*seconds);
    }
    return input << QStringLiteral("-i") << plan.video_path;
}

ExtractionCommand side_by_side(const std::vector<ExtractionCommand>& commands) {
    ExtractionCommand merged;
    for (const ExtractionCommand& single : commands) {
        if (merged.head.isEmpty()) {
            merged.head = single.head;
        }
        merged.input << QStringLiteral("-threads") << QStringLiteral("1") << single.input;
        merged.output << single.output;
    }
    return merged;
}

QStringList span_end_arguments(const VideoPlan& plan) {
    if (plan.out_sec && plan.in_sec) {
        return {QStringLiteral("-t"), number_text(*plan.out_sec - *plan.in_sec)};
    }
    if (plan.out_sec) {
        return {QStringLiteral("-to"), number_text(*plan.out_sec)};
    }
    return {};
}

QStringList image_output_end(const VideoPlan& plan, long long number) {
    return image_format_arguments(plan) << QStringList{"-threads", "0", "-start_number"}
                                        << QString::number(number) << temp_image_pattern(plan);
}

namespace {

// The output's part of an extraction command that reads from `seek` (aimed `lead` earlier) and
// numbers its images from `first_image`.
QStringList extract_output(const VideoPlan& plan, double seek, double lead, long long first_image) {
    const bool interval_mode = plan.mode == ExtractMode::interval;
    QStringList args;
    args << QStringLiteral("-map") << QStringLiteral("0:v:0") << QStringList{"-an", "-sn", "-dn"};
    // Interval images end by count instead: FFmpeg's duration limit drops a last slot that
    // starts before Out.
    if (!interval_mode) {
        args << span_end_arguments(plan);
    }
    auto [fps_mode, filter] = mode_filter(plan, seek - lead, lead, first_image);
    args << fps_mode << QStringLiteral("-vf")
         << plan.corrections.before_picking + filter + plan.corrections.after_picking;
    if (interval_mode && plan.out_sec) {
        const long long before_out =
            interval_image_count(plan.interval, plan.start, *plan.out_sec) - first_image;
        args << QStringLiteral("-frames:v") << QString::number(std::max(0LL, before_out));
    }
    return args << image_output_end(plan, first_image + 1);
}

}  // namespace

ExtractionCommand build_ffmpeg_extract_command(const EngineContext& context, const VideoPlan& plan,
                                               bool use_gpu, const ImageRange& range) {
    ExtractionCommand command;
    const bool interval_mode = plan.mode == ExtractMode::interval;
    const bool exact_frames = interval_mode && plan.fps && *plan.fps > 0;
    const long long first_image = exact_frames ? std::max(0LL, range.first_image) : 0;
    const double seek = seek_point(plan, first_image, exact_frames);
    command.head = run_head(context, plan);
    const bool seeks = plan.in_sec || first_image > 0;
    // A seek that must reach back to an earlier keyframe aims before the frames wanted; images
    // keep their times from the point first worked out.
    const double lead = seeks ? keyframe_lead(plan, seek) : 0.0;
    command.input = input_arguments(
        context, plan, use_gpu, seeks ? std::optional(seek - lead) : std::nullopt, std::nullopt);
    command.output = extract_output(plan, seek, lead, first_image);
    return command;
}

ExtractionCommand build_ffmpeg_image_command(const EngineContext& context, const VideoPlan& plan,
                                             bool use_gpu, const GridImage& image, double seek,
                                             double seconds, int input_index, long long number) {
    ExtractionCommand command;
    command.head = run_head(context, plan);
    // Aimed as far earlier as the keyframes ask, and reading as much more; the interval filter
    // counts from where decoding starts, so the image is still the frame its time names.
    const double lead = keyframe_lead(plan, seek);
    command.input = input_arguments(context, plan, use_gpu, seek - lead, seconds + lead);
    command.output << QStringLiteral("-map") << QStringLiteral("%1:v:0").arg(input_index)
                   << QStringList{"-an", "-sn", "-dn", "-fps_mode", "passthrough", "-vf"}
                   << plan.corrections.before_picking +
                          interval_filter(image.interval, image.start, plan.fps, seek - lead,
                                          image.index) +
                          plan.corrections.after_picking + QStringLiteral(",showinfo")
                   << QStringList{"-frames:v", "1"} << image_output_end(plan, number);
    return command;
}

}  // namespace vistrel
