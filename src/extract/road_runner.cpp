// The road runner.
#include "extract/road_runner.h"

#include "extract/ffmpeg_output.h"
#include "extract/final_images.h"

namespace vistrel {

namespace {

// The system's words for a fault in writing the images: no decoder changes them, so a run that
// ends with one is not retried on the CPU, and its line closes the failure text.
const QStringList OUTPUT_FAULTS = {
    QStringLiteral("No space left on device"), QStringLiteral("Disk quota exceeded"),
    QStringLiteral("Read-only file system"), QStringLiteral("Permission denied")};

void remove_plan_temp_images(const VideoPlan& plan) {
    remove_temp_images(plan.output.output_dir, plan.output.base_name, plan.extension());
}

// One attempt of the road: every run in order until one does not end well.
RoadResult attempt(const EngineContext& context, const VideoPlan& plan,
                   const RoadFactory& make_road, bool use_gpu) {
    // Images an earlier stopped run of this name left would be named with this run's.
    remove_plan_temp_images(plan);
    const RoadProgress progress(context.events, plan);
    RoadResult result;
    result.on_gpu = use_gpu;
    try {
        const std::unique_ptr<RoadSteps> road = make_road(use_gpu, progress);
        while (std::optional<RoadRun> run = road->next_run()) {
            const auto on_line = [&](const QString& line) {
                if (run->on_line) {
                    run->on_line(line);
                }
                if (run->clocked) {
                    progress.clock(line);
                }
            };
            JobOptions options;
            options.on_output = run->on_output;
            const QStringList arguments = run->command.arguments();
            const JobResult job = run_ffmpeg_job(context.run_control, arguments.value(0),
                                                 arguments.mid(1), on_line, options);
            result.error_tail = job.tail;
            if (!job.succeeded()) {
                result.end = RoadResult::End::failed;
                break;
            }
        }
        if (result.end == RoadResult::End::done) {
            result.timing = road->timing();
        }
    } catch (...) {
        remove_plan_temp_images(plan);
        throw;
    }
    if (context.run_control.cancel_requested()) {
        result.end = RoadResult::End::stopped;  // a run that ended as Cancel came counts too
    }
    if (result.end != RoadResult::End::done) {
        // A stopped or failed road's images are never finalised: they would only be litter.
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
    if (plan.use_gpu) {
        post_logged_status(context.events,
                           QStringLiteral("%1: starting with GPU decode").arg(file_name));
        RoadResult gpu = attempt(context, plan, make_road, true);
        if (gpu.end != RoadResult::End::failed) {
            return gpu;
        }
        gpu.gpu_failed = true;
        gpu.write_fault = output_fault_line(gpu.error_tail).has_value();
        if (gpu.write_fault) {
            return gpu;
        }
        post_logged_status(context.events,
                           QStringLiteral("%1: GPU failed, retrying on CPU").arg(file_name));
    }
    RoadResult cpu = attempt(context, plan, make_road, false);
    cpu.gpu_failed = plan.use_gpu;
    return cpu;
}

}  // namespace vistrel
