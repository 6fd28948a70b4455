// The road runner.
#include "extract/roads/road_runner.h"

#include <algorithm>
#include <functional>
#include <vector>

#include "core/try_in_order.h"

#include "extract/final_images.h"
#include "extract/roads/ffmpeg_output.h"

namespace vistrel {

namespace {

// The system's words for a fault in writing the images: no decoder changes them, so a run that
// ends with one is not retried on the CPU, and its line closes the failure text.
const QStringList OUTPUT_FAULTS = {
    QStringLiteral("No space left on device"), QStringLiteral("Disk quota exceeded"),
    QStringLiteral("Read-only file system"), QStringLiteral("Permission denied")};

// What FFmpeg says, in one run's error lines, of its input and of its decoder.
class RunWords {
  public:
    void read(const QString& line) {
        // Printed once the input is open, at "-loglevel info".
        opened_ = opened_ || line.startsWith(QLatin1String("Input #"));
        no_video_ =
            no_video_ || line.contains(QLatin1String("Stream map '0:v:0' matches no streams"));
        no_gpu_decoder_ = no_gpu_decoder_ ||
                          line.contains(QLatin1String("Auto hwaccel disabled: no device found"));
    }

    // "-hwaccel auto" found no GPU decoder: the video decodes on the CPU.
    bool no_gpu_decoder() const { return no_gpu_decoder_; }

    // Why a failed run could not read its input as a video, in a few words, when that is why.
    std::optional<QString> open_fault(const QStringList& error_tail,
                                      const QStringList& arguments) const {
        if (!opened_ && names_input(error_tail, arguments)) {
            return open_cause(error_tail);
        }
        if (no_video_) {
            return QStringLiteral("it holds no video stream");
        }
        return std::nullopt;
    }

  private:
    // Whether the lines name the run's input, as FFmpeg's words on an input it could not open
    // do ("{path}: {cause}", "Error opening input file {path}."); a GPU device that fails
    // before the input is opened does not.
    static bool names_input(const QStringList& error_tail, const QStringList& arguments) {
        const qsizetype at = arguments.indexOf(QStringLiteral("-i"));
        if (at < 0 || at + 1 >= arguments.size()) {
            return false;
        }
        const QString& input = arguments[at + 1];
        return std::any_of(error_tail.cbegin(), error_tail.cend(),
                           [&](const QString& line) { return line.contains(input); });
    }

    // The cause in the last line, without the log tag and the path before it: "Invalid data
    // found when processing input".
    static QString open_cause(const QStringList& error_tail) {
        for (auto line = error_tail.crbegin(); line != error_tail.crend(); ++line) {
            QString text = line->trimmed();
            if (text.isEmpty()) {
                continue;
            }
            text = text.mid(text.lastIndexOf(QStringLiteral(": ")) + 1).trimmed();
            return text.endsWith(QLatin1Char('.')) ? text.chopped(1) : text;
        }
        return QStringLiteral("FFmpeg gave no reason");
    }

    bool opened_ = false;
    bool no_video_ = false;
    bool no_gpu_decoder_ = false;
};

void remove_plan_temp_images(const VideoPlan& plan) {
    remove_temp_images(plan.output.output_dir, plan.output.base_name, plan.extension());
}

// Runs one of the road's runs, reading FFmpeg's words on the way: false, with why in `result`,
// when it did not end well.
bool run_once(const EngineContext& context, const RoadProgress& progress, const RoadRun& run,
              const std::function<void()>& on_no_gpu_decoder, RoadResult& result) {
    RunWords words;  // each run opens the video again
    const auto on_line = [&](const QString& line) {
        words.read(line);
        if (words.no_gpu_decoder()) {
            on_no_gpu_decoder();
        }
        if (run.on_line) {
            run.on_line(line);
        }
        if (run.clocked) {
            progress.clock(line);
        }
    };
    JobOptions options;
    options.on_output = run.on_output;
    const QStringList arguments = run.command.arguments();
    const JobResult job =
        run_ffmpeg_job(context.run_control, arguments.value(0), arguments.mid(1), on_line, options);
    result.error_tail = job.tail;
    if (job.succeeded()) {
        return true;
    }
    result.end = RoadResult::End::failed;
    result.open_fault = words.open_fault(job.tail, arguments);
    return false;
}

// One attempt of the road: every run in order until one does not end well.
RoadResult attempt(const EngineContext& context, const VideoPlan& plan,
                   const RoadFactory& make_road, bool use_gpu) {
    // Images an earlier cancelled run of this name left would be named with this run's.
    remove_plan_temp_images(plan);
    const RoadProgress progress(context.events, plan);
    RoadResult result;
    const auto note_no_gpu_decoder = [&] {
        if (use_gpu && !result.no_gpu_decoder) {
            result.no_gpu_decoder = true;
            post_log(context.events, QStringLiteral("%1: no GPU decoder available, decoding on CPU")
                                         .arg(plan.file_name()));
        }
    };
    if (!asks_hardware_decoding(context)) {
        note_no_gpu_decoder();  // the GPU command is the CPU's
    }
    try {
        const std::unique_ptr<RoadSteps> road = make_road({context, plan, use_gpu, progress});
        while (const std::optional<RoadRun> run = road->next_run()) {
            if (!run_once(context, progress, *run, note_no_gpu_decoder, result)) {
                break;
            }
        }
        if (result.end == RoadResult::End::done) {
            result.timing = road->timing();
            result.summary = road->summary();
        }
    } catch (...) {
        remove_plan_temp_images(plan);
        throw;
    }
    if (context.run_control.cancel_requested()) {
        result.end = RoadResult::End::cancelled;  // a run that ended as Cancel came counts too
    }
    result.on_gpu = use_gpu && !result.no_gpu_decoder && result.end == RoadResult::End::done;
    if (result.end != RoadResult::End::done) {
        // A cancelled or failed road's images are never finalised: they would only be litter.
        remove_plan_temp_images(plan);
    }
    return result;
}

}  // namespace

void RoadProgress::image(double fraction, long long image, std::optional<long long> count) const {
    post_progress(events_, plan_.slice.percent(fraction),
                  QStringLiteral("%1: image %2 of %3")
                      .arg(plan_.file_name(), QString::number(image),
                           QString::number(count.value_or(plan_.image_count.value_or(image)))));
}

void RoadProgress::clock(const QString& line, double from, double to) const {
    // A share of the bar is read as the whole of a slice of one, then placed in this video's.
    const bool whole = from == 0 && to == 1;
    auto progress = read_progress_line(line, plan_.file_name(), plan_.span(),
                                       whole ? plan_.slice : ProgressSlice{});
    if (!progress) {
        return;
    }
    if (!whole) {
        progress->percent = plan_.slice.percent(from + (to - from) * progress->percent / 100.0);
    }
    events_.post(std::move(*progress));
}

std::optional<double> RoadProgress::clock_fraction(const QString& line, double seconds) {
    const auto progress = read_progress_line(line, QString(), seconds, ProgressSlice{});
    if (!progress) {
        return std::nullopt;
    }
    return progress->percent / 100.0;
}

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

RoadResult run_road(const EngineContext& context, const VideoPlan& plan,
                    const RoadFactory& make_road) {
    const QString file_name = plan.file_name();
    const std::vector<bool> ways =
        plan.use_gpu ? std::vector<bool>{true, false} : std::vector<bool>{false};
    RoadResult result;
    try_in_order(ways, [&](bool use_gpu) {
        if (use_gpu) {
            post_logged_status(context.events,
                               QStringLiteral("%1: starting with GPU decode").arg(file_name));
        } else if (plan.use_gpu) {
            post_logged_status(context.events,
                               QStringLiteral("%1: GPU failed, retrying on CPU").arg(file_name));
        }
        result = attempt(context, plan, make_road, use_gpu);
        if (!use_gpu) {
            result.gpu_failed = plan.use_gpu;
            return Tried::done;
        }
        if (result.end != RoadResult::End::failed) {
            return Tried::done;
        }
        result.write_fault = output_fault_line(result.error_tail).has_value();
        if (result.open_fault || result.no_gpu_decoder) {
            return Tried::stop;  // the CPU already decoded, or nothing did: a CPU run would end the
                                 // same
        }
        result.gpu_failed = true;
        return result.write_fault ? Tried::stop : Tried::next;
    });
    return result;
}

}  // namespace vistrel
