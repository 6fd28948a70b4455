// The picking road of interval mode.
#include "extract/roads/picking_road.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <cmath>

#include "core/errors.h"
#include "core/number_text.h"
#include "extract/output_names.h"
#include "extract/roads/picking_commands.h"
#include "extract/roads/picking_reader.h"
#include "extract/roads/road_kit.h"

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
    explicit PickingSteps(const RoadAttempt& attempt)
        : on_(attempt),
          road_(std::get<PickingRoad>(attempt.plan.road)),
          windows_(pick_windows(on_.plan.interval, on_.plan.start, *on_.plan.image_count,
                                on_.plan.out_sec, *on_.plan.duration, *on_.plan.fps)),
          runs_(windows_.size(),
                road_.decode == PickingRoad::Decode::seek ? SEEK_IMAGES_PER_RUN : windows_.size()),
          chosen_frames_(QDir(on_.plan.output.output_dir)
                             .filePath(chosen_frames_file_name(on_.plan.output.base_name))),
          reader_(on_.plan, windows_, road_.layout, chosen_frames_.file) {
        if (!chosen_frames_.file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            throw PipelineError(QStringLiteral("%1: %2").arg(
                QDir::toNativeSeparators(chosen_frames_.file.fileName()),
                chosen_frames_.file.errorString()));
        }
    }

    std::optional<RoadRun> next_run() override {
        if (reading_) {
            // The run before ended well: its frames scored and its windows settled.
            reading_ = false;
            reader_.finish_run(next_window_);
            post(static_cast<double>(reader_.settled()) / static_cast<double>(windows_.size()));
        }
        if (const auto share = runs_.next()) {
            reading_ = true;
            return candidates(*share);
        }
        if (!chosen_frames_.file.isOpen()) {
            return std::nullopt;  // the chosen frames are encoded
        }
        chosen_frames_.file.close();
        return RoadRun{
            encode_command(on_.context, on_.plan, chosen_frames_.file.fileName(), road_.layout)};
    }

    ImageTiming timing() const override {
        std::vector<double> times;
        std::vector<ImageNotes> notes;
        for (const ImagePick& pick : reader_.picks()) {
            times.push_back(pick.seconds - on_.plan.start);
            notes.push_back(pick_notes(pick));
        }
        return on_.plan.image_timing(std::move(times), std::move(notes));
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
    RoadRun candidates(const PerRun::Share& share) {
        next_window_ = share.first + share.count;
        CandidateRun candidate =
            candidate_run(on_.context, on_.plan, on_.use_gpu, windows_, share.first, share.count);
        reader_.begin_run(share.first, candidate.input_starts);
        last_posted_ = -1;
        RoadRun run{std::move(candidate.command)};
        run.on_output = [this](const QByteArray& bytes) { reader_.read_output(bytes); };
        run.on_line = [this, whole = share.count == windows_.size(),
                       decoded_seconds = candidate.decoded_seconds](const QString& line) {
            reader_.read_error_line(line);
            if (const auto decoded = RoadProgress::clock_fraction(line, decoded_seconds)) {
                // Seeking runs each read a few windows: the windows settled tell more.
                const double fraction = whole ? *decoded
                                              : static_cast<double>(reader_.settled()) /
                                                    static_cast<double>(windows_.size());
                if (fraction > last_posted_) {
                    last_posted_ = fraction;
                    post(fraction);
                }
            }
        };
        return run;
    }

    void post(double fraction) const {
        on_.progress.image(SCORING_SHARE * fraction, static_cast<long long>(std::min(
                                                         reader_.settled() + 1, windows_.size())));
    }

    RoadAttempt on_;
    const PickingRoad& road_;
    std::vector<PickWindow> windows_;
    PerRun runs_;
    std::size_t next_window_ = 0;
    double last_posted_ = -1;
    bool reading_ = false;  // a run of candidates was handed out
    // Before the reader, which writes to it: the reader's thread ends before the file goes.
    ChosenFramesFile chosen_frames_;
    CandidateReader reader_;  // last: its scoring thread uses the members above
};

}  // namespace

std::variant<RawFrameLayout, QString> picking_layout(const VideoPlan& plan) {
    if (!plan.fps || !(*plan.fps > 0)) {
        return QStringLiteral("its frame rate is unknown");
    }
    if (!plan.duration) {
        return QStringLiteral("its duration is unknown");
    }
    if (const auto layout = raw_frame_layout(plan.picture.pixel_format, plan.picture.size)) {
        return *layout;
    }
    return QStringLiteral("its pixel format (%1) is not one Vistrel can score")
        .arg(plan.picture.pixel_format.isEmpty() ? QStringLiteral("unknown")
                                                 : plan.picture.pixel_format);
}

std::unique_ptr<RoadSteps> picking_road(const RoadAttempt& attempt) {
    return std::make_unique<PickingSteps>(attempt);
}

}  // namespace vistrel
