// The road runner: what every road of a video needs, in one place. Stale temporary images are
// cleared, the road's FFmpeg runs go in order through run_ffmpeg_job, progress reaches the bar,
// a GPU attempt that fails is tried again on the CPU, and a road that is cancelled, fails or
// throws leaves no temporary image behind. A road supplies only its runs and, where it reads
// FFmpeg's output, its reader.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "core/ffmpeg_job.h"
#include "extract/engine_context.h"
#include "extract/extract_command.h"
#include "extract/video_plan.h"

namespace vistrel {

// One FFmpeg run of a road.
struct RoadRun {
    ExtractionCommand command;
    LineHandler on_line = {};  // the road's reading of FFmpeg's error lines
    std::function<void(const QByteArray&)> on_output = {};  // standard output, if the road reads it
    // The bar follows FFmpeg's clock over the plan's span (a run over the whole span).
    bool clocked = false;
};

// What a road tells the batch's progress bar about its video.
class RoadProgress {
  public:
    RoadProgress(EngineEvents& events, const VideoPlan& plan) : events_(events), plan_(plan) {}
    // `fraction` of the video done, working on image `image` of `count` (the plan's images
    // when not given): "{file name}: image {image} of {count}".
    void image(double fraction, long long image, std::optional<long long> count = {}) const;
    // The bar and status from one of FFmpeg's progress lines over the plan's span, the span
    // filling the share of the video's bar from `from` to `to`.
    void clock(const QString& line, double from = 0, double to = 1) const;
    // How far one of FFmpeg's progress lines says a run that reads `seconds` of the video has
    // come, 0 to 1; nothing for another line.
    static std::optional<double> clock_fraction(const QString& line, double seconds);

  private:
    EngineEvents& events_;
    const VideoPlan& plan_;
};

// What a road is made for: one attempt at the plan, on the GPU or not, reporting through
// `progress`.
struct RoadAttempt {
    const EngineContext& context;
    const VideoPlan& plan;
    bool use_gpu;
    const RoadProgress& progress;
};

// One attempt's road: hands out its runs one at a time.
class RoadSteps {
  public:
    virtual ~RoadSteps() = default;
    // The next run, or nothing once the road's images are written. Called again only after
    // the run before ended well.
    virtual std::optional<RoadRun> next_run() = 0;
    // How the images written are timed, with the road's notes on each, once every run ended
    // well.
    virtual ImageTiming timing() const = 0;
    // The road's account of its images for the log, once every run ended well; none when empty.
    virtual QString summary() const { return {}; }
};

// A road for one attempt.
using RoadFactory = std::function<std::unique_ptr<RoadSteps>(const RoadAttempt& attempt)>;

struct RoadResult {
    enum class End { done, cancelled, failed };
    End end = End::done;
    bool on_gpu = false;          // done: a GPU decoded the images
    bool no_gpu_decoder = false;  // the GPU attempt found no GPU decoder and ran on the CPU
    bool gpu_failed = false;      // a GPU attempt failed before the last one
    bool write_fault = false;     // failed writing the images: no other decoder would help
    // FFmpeg could not open the video or found no video in it, before any decoding: the
    // cause in a few words. No other decoder would help.
    std::optional<QString> open_fault;
    QStringList error_tail;  // the last run's last lines (but its running account)
    ImageTiming timing;      // done: how each image written is timed, with its notes
    QString summary;         // done: the road's account of its images for the log, if any
};

// The system's words for a fault in writing images, if FFmpeg's last lines hold them.
std::optional<QString> output_fault_line(const QStringList& error_lines);

// Runs the road `make_road` gives for `plan`: on the GPU first when the plan asks (with the
// status lines that say so), then on the CPU unless the GPU attempt ended well, was cancelled,
// could not open the video or could not write its images. When FFmpeg finds no GPU decoder the
// log says so once, and the result is not on the GPU. Cancel stops the running FFmpeg; a road that
// ends other than done leaves none of the plan's temporary images. Throws what the road throws
// (with nothing left behind), and PipelineError when FFmpeg cannot be started.
RoadResult run_road(const EngineContext& context, const VideoPlan& plan,
                    const RoadFactory& make_road);

}  // namespace vistrel
