// The picking road of interval mode.
#include "extract/roads/picking_road.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <cmath>

#include "core/errors.h"
#include "core/number_text.h"
#include "extract/output_names.h"
#include "extract/roads/ffmpeg_output.h"
#include "extract/roads/picking_commands.h"
#include "extract/roads/picking_reader.h"
#include "extract/roads/seeking_road.h"

namespace vistrel {

// Picks a frame for each interval image in two stages: FFmpeg runs hand raw frames to the reader,
// which scores them and settles the windows, then a last run encodes the chosen frames from a
// file. The runner drives this through next_run, where the window index and the open state of that
// file tell which stage comes next. Timing and summary are drawn from the reader's picks, so they
// hold once the runs ended well.
ImageNotes pick_notes(const ImagePick& pick) {
    return {{QStringLiteral("asked_seconds"), microsecond_text(pick.asked_seconds),
             QStringLiteral("AskedTime"), number_text(pick.asked_seconds)},
            {QStringLiteral("sharpness"), QString::number(pick.sharpness, 'f', 1),
             QStringLiteral("Sharpness"), number_text(pick.sharpness)}};
}

namespace {

// The share of the video's slice of the bar that reading and scoring the windows take; the
// chosen frames' encoding is the rest.
constexpr double SCORING_SHARE = 0.95;

// The chosen frames' file beside the images, gone on every road out.
struct ChosenFramesFile {
    QFile file;
    explicit ChosenFramesFile(const QString& path) : file(path) {}
    // Runs as the road is destroyed, so a failed or cancelled attempt and a constructor that
    // throws remove the file too.
    ~ChosenFramesFile() {
        file.close();
        file.remove();
    }
    ChosenFramesFile(const ChosenFramesFile&) = delete;
    ChosenFramesFile& operator=(const ChosenFramesFile&) = delete;
};

class PickingSteps final : public RoadSteps {
  public:
    // The plan must have passed picking_problem and carry an image count, since the optionals are
    // dereferenced unchecked. Members are built in declaration order: windows_ comes before
    // per_run_, which takes its size when the road does not seek, so that one run covers every
    // window.
    PickingSteps(const EngineContext& context, const VideoPlan& plan, bool use_gpu,
                 const RoadProgress& progress)
        : context_(context),
          plan_(plan),
          use_gpu_(use_gpu),
          progress_(progress),
          layout_(*raw_frame_layout(plan.picture.pixel_format, plan.picture.size)),
          windows_(pick_windows(plan.interval, plan.start, *plan.image_count, plan.out_sec,
                                *plan.duration, *plan.fps)),
          per_run_(std::get<PickingRoad>(plan.road).decode == PickingRoad::Decode::seek
                       ? static_cast<std::size_t>(SEEK_IMAGES_PER_RUN)
                       : windows_.size()),
          chosen_frames_(QDir(plan.output.output_dir)
                             .filePath(chosen_frames_file_name(plan.output.base_name))),
          reader_(plan, windows_, layout_, chosen_frames_.file) {
        if (!chosen_frames_.file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            throw PipelineError(QStringLiteral("%1: %2").arg(
                QDir::toNativeSeparators(chosen_frames_.file.fileName()),
                chosen_frames_.file.errorString()));
        }
    }

    // With 10 windows and 4 per run, successive calls give runs of 4, 4 and 2 windows, then the
    // encoding run, then nothing.
    std::optional<RoadRun> next_run() override {
        if (reading_) {
            // The run before ended well: its frames scored and its windows settled.
            reading_ = false;
            // next_window_ is still the end of the run that just finished, so this must come
            // before candidates() moves it on.
            reader_.finish_run(next_window_);
            post(static_cast<double>(reader_.settled()) / static_cast<double>(windows_.size()));
        }
        if (next_window_ < windows_.size()) {
            reading_ = true;
            return candidates();
        }
        if (!chosen_frames_.file.isOpen()) {
            return std::nullopt;  // the chosen frames are encoded
        }
        // Closing flushes what is buffered, so FFmpeg reads the whole file, and tells the next
        // call that the encoding was handed out.
        chosen_frames_.file.close();
        return RoadRun{encode_command(context_, plan_, chosen_frames_.file.fileName(), layout_)};
    }

    ImageTiming timing() const override {
        std::vector<double> times;
        std::vector<ImageNotes> notes;
        for (const ImagePick& pick : reader_.picks()) {
            // Times count from the plan's start: a frame at 12.5 s with a start of 10 s gives 2.5.
            times.push_back(pick.seconds - plan_.start);
            notes.push_back(pick_notes(pick));
        }
        return plan_.image_timing(std::move(times), std::move(notes));
    }

    // How many images moved to a sharper frame, and how far.
    QString summary() const override {
        std::vector<double> moves;
        for (const ImagePick& pick : reader_.picks()) {
            moves.push_back(std::abs(pick.seconds - pick.asked_seconds));
        }
        return picking_summary(moves);
    }

  private:
    // The run that hands over the frames of the next windows.
    RoadRun candidates() {
        const std::size_t first = next_window_;
        const std::size_t count = std::min(per_run_, windows_.size() - first);
        next_window_ = first + count;
        CandidateRun candidate = candidate_run(context_, plan_, use_gpu_, windows_, first, count);
        // The reader has to know the run's windows before the first bytes reach on_output.
        reader_.begin_run(first, candidate.input_starts);
        // Below any real fraction, so the run's first progress line posts even at 0.
        last_posted_ = -1;
        RoadRun run{std::move(candidate.command)};
        run.on_output = [this](const QByteArray& bytes) { reader_.read_output(bytes); };
        // decoded_seconds is copied in because candidate is gone by the time the run starts.
        run.on_line = [this, decoded_seconds = candidate.decoded_seconds](const QString& line) {
            reader_.read_error_line(line);
            if (const auto decoded =
                    read_progress_line(line, plan_.file_name(), decoded_seconds, ProgressSlice{})) {
                // With several runs FFmpeg's clock tells only of the current one, so settled
                // windows are counted instead. A single run uses its decoded share: 50 percent
                // gives 0.5, which post() places at 0.475 of the video's slice.
                const double fraction = per_run_ < windows_.size()
                                            ? static_cast<double>(reader_.settled()) /
                                                  static_cast<double>(windows_.size())
                                            : decoded->percent / 100.0;
                if (fraction > last_posted_) {
                    last_posted_ = fraction;
                    post(fraction);
                }
            }
        };
        return run;
    }

    void post(double fraction) const {
        // The image shown is the one being worked on: 3 settled of 10 shows image 4, and the min
        // keeps 10 settled at 10.
        progress_.image(SCORING_SHARE * fraction,
                        static_cast<long long>(std::min(reader_.settled() + 1, windows_.size())));
    }

    const EngineContext& context_;
    const VideoPlan& plan_;
    bool use_gpu_;
    const RoadProgress& progress_;
    RawFrameLayout layout_;
    std::vector<PickWindow> windows_;
    std::size_t per_run_;
    std::size_t next_window_ = 0;
    double last_posted_ = -1;
    bool reading_ = false;  // a run of candidates was handed out
    // Before the reader, which writes to it: the reader's thread ends before the file goes.
    ChosenFramesFile chosen_frames_;
    CandidateReader reader_;  // last: its scoring thread uses the members above
};

}  // namespace

// Covers the frame rate, duration and layout that the PickingSteps constructor dereferences. A
// rate of zero, below zero or NaN is refused, while a duration only has to be present.
std::optional<QString> picking_problem(const VideoPlan& plan) {
    if (!plan.fps || !(*plan.fps > 0)) {
        return QStringLiteral("its frame rate is unknown");
    }
    if (!plan.duration) {
        return QStringLiteral("its duration is unknown");
    }
    if (!raw_frame_layout(plan.picture.pixel_format, plan.picture.size)) {
        return QStringLiteral("its pixel format (%1) is not one Vistrel can score")
            .arg(plan.picture.pixel_format.isEmpty() ? QStringLiteral("unknown")
                                                     : plan.picture.pixel_format);
    }
    return std::nullopt;
}

std::unique_ptr<RoadSteps> picking_road(const EngineContext& context, const VideoPlan& plan,
                                        bool use_gpu, const RoadProgress& progress) {
    return std::make_unique<PickingSteps>(context, plan, use_gpu, progress);
}

}  // namespace vistrel
