// Roads that analyse the span, then read each chosen image by a seek.
#include "extract/roads/analysed_road.h"

#include <optional>

#include "extract/roads/road_kit.h"
#include "extract/roads/shot_detection.h"
#include "extract/roads/timed_frames.h"

namespace vistrel {

ExtractionCommand analysis_command(const RoadAttempt& attempt) {
    const VideoPlan& plan = attempt.plan;
    ExtractionCommand command;
    command.head = run_head(attempt.context, plan);
    command.input =
        input_arguments(attempt.context, plan, attempt.use_gpu,
                        plan.in_sec ? std::optional(plan.start) : std::nullopt, std::nullopt);
    // Deinterlaced as the images are, so each analysed frame is an image's frame; area scaling
    // averages the picture, so noise and fine motion weigh little.
    command.output << QStringLiteral("-map") << QStringLiteral("0:v:0")
                   << QStringList{"-an", "-sn", "-dn"} << span_end_arguments(plan)
                   << QStringLiteral("-vf")
                   << plan.corrections.before_picking +
                          QStringLiteral("scale=%1:%2:flags=area,setsar=1,")
                              .arg(SHOT_ANALYSIS_WIDTH)
                              .arg(SHOT_ANALYSIS_HEIGHT) +
                          timed_frame_filter(0)
                   << timed_frames_output(QStringLiteral("rgb24"));
    return command;
}

std::size_t analysed_images_per_run(const QSize& picture) {
    const bool up_to_hd =
        picture.isValid() &&
        static_cast<long long>(picture.width()) * picture.height() <= 1920LL * 1080;
    return up_to_hd ? ANALYSED_IMAGES_PER_RUN_UP_TO_HD : ANALYSED_IMAGES_PER_RUN;
}

namespace {

class AnalysedSteps final : public RoadSteps {
  public:
    AnalysedSteps(const RoadAttempt& attempt, std::unique_ptr<FrameAnalysis> analysis)
        : on_(attempt),
          analysis_(std::move(analysis)),
          frames_(SHOT_ANALYSIS_BYTES, [this](std::size_t, double seconds, QByteArray pixels) {
              analysis_->add(seconds, pixels);
          }) {}

    std::optional<RoadRun> next_run() override {
        if (!images_) {
            if (!analysing_) {
                analysing_ = true;
                return analysis();
            }
            decide();  // the analysis ended well
        }
        const auto share = images_->next();
        if (!share) {
            return std::nullopt;
        }
        // Each image as the one image of an interval grid that starts at its time: the interval
        // filter then takes exactly the frame that time names.
        std::vector<SeekImage> images;
        for (std::size_t i = share->first; i < share->first + share->count; ++i) {
            images.push_back(
                {{1.0, on_.plan.start + chosen_[i].seconds, 0}, static_cast<long long>(i) + 1});
        }
        RoadRun run{seek_images_command(on_, images)};
        run.on_line = [this](const QString& line) { written_->read(line); };
        return run;
    }

    ImageTiming timing() const override {
        std::vector<double> times;
        std::vector<ImageNotes> notes;
        for (const AnalysedImage& image : chosen_) {
            times.push_back(image.seconds);
            notes.push_back(image.notes);
        }
        return on_.plan.image_timing(std::move(times), std::move(notes));
    }

    QString summary() const override { return images_ ? analysis_->summary() : QString(); }

  private:
    RoadRun analysis() {
        frames_.begin_run(1);
        RoadRun run{analysis_command(on_)};
        run.on_output = [this](const QByteArray& bytes) { frames_.read_output(bytes); };
        run.on_line = [this](const QString& line) {
            frames_.read_error_line(line);
            on_.progress.clock(line, 0, ANALYSIS_SHARE);
        };
        return run;
    }

    void decide() {
        chosen_ = analysis_->choose();
        images_.emplace(chosen_.size(), analysed_images_per_run(on_.plan.picture.size));
        written_.emplace(on_.progress, static_cast<long long>(chosen_.size()), ANALYSIS_SHARE, 1.0);
    }

    RoadAttempt on_;
    std::unique_ptr<FrameAnalysis> analysis_;
    TimedFrames frames_;
    bool analysing_ = false;
    std::vector<AnalysedImage> chosen_;
    std::optional<PerRun> images_;  // once the analysis has ended well
    std::optional<WrittenImages> written_;
};

}  // namespace

std::unique_ptr<RoadSteps> analysed_road(const RoadAttempt& attempt,
                                         std::unique_ptr<FrameAnalysis> analysis) {
    return std::make_unique<AnalysedSteps>(attempt, std::move(analysis));
}

}  // namespace vistrel
