// Roads that analyse the span, then write the chosen images: those close together by a run over
// their stretch, the others each by a seek.
#include "extract/roads/analysed_road.h"

#include <optional>

#include "core/number_text.h"
#include "extract/interval_math.h"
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

// The runs that write the chosen images: a stretch of images close together by one run that
// decodes through it, the images apart from the others side by side, each from its own seek.
struct ImageRun {
    std::size_t first = 0;
    std::size_t count = 0;
    bool stretch = false;
};

std::vector<ImageRun> image_runs(const std::vector<AnalysedImage>& images,
                                 std::size_t seeks_per_run) {
    std::vector<ImageRun> runs;
    std::size_t first = 0;
    while (first < images.size()) {
        std::size_t end = first + 1;
        while (end < images.size() && end - first < STRETCH_IMAGES &&
               images[end].seconds - images[end - 1].seconds <= STRETCH_GAP_SECONDS) {
            ++end;
        }
        if (end - first > 1) {
            runs.push_back({first, end - first, true});
        } else if (!runs.empty() && !runs.back().stretch && runs.back().count < seeks_per_run) {
            ++runs.back().count;
        } else {
            runs.push_back({first, 1, false});
        }
        first = end;
    }
    return runs;
}

// One run that decodes from the first of `times` (seconds from the source's start) to the last
// and writes the frame at each, numbered from `first_number`.
ExtractionCommand stretch_command(const RoadAttempt& attempt, const std::vector<double>& times,
                                  long long first_number) {
    const VideoPlan& plan = attempt.plan;
    const double fps = *plan.fps;
    const double seek = image_seek_point(plan, times.front());
    const double from = seek - keyframe_lead(plan, seek);
    const double seconds = times.back() - from + (SEEK_MARGIN_FRAMES + 0.5) / fps;
    // Places in frame numbers, counted from where decoding starts as the interval filter counts.
    // The times are the analysed frames' own, so each image takes the frame within a quarter of
    // a frame of its place, and only once: the place of the frame selected before tells.
    QStringList terms;
    for (const double time : times) {
        terms << QStringLiteral("lt(abs(ld(0)-%1),0.25)*gte(abs(ld(1)-%1),0.25)")
                     .arg(number_text(time * fps));
    }
    const QString select =
        QStringLiteral(
            "select='st(0,(t+%1)*%2);st(1,if(isnan(prev_selected_t),-1,(prev_selected_t+%1)*%2));"
            "%3'")
            .arg(number_text(from), number_text(fps), terms.join(QLatin1Char('+')));
    ExtractionCommand command;
    command.head = run_head(attempt.context, plan);
    command.input = input_arguments(attempt.context, plan, attempt.use_gpu, from, seconds);
    command.output << QStringLiteral("-map") << QStringLiteral("0:v:0")
                   << QStringList{"-an", "-sn", "-dn", "-fps_mode", "passthrough", "-vf"}
                   << plan.corrections.before_picking + select + plan.corrections.after_picking +
                          QStringLiteral(",showinfo")
                   << QStringLiteral("-frames:v") << QString::number(times.size())
                   << image_output_end(plan, first_number);
    return command;
}

class AnalysedSteps final : public RoadSteps {
  public:
    AnalysedSteps(const RoadAttempt& attempt, std::unique_ptr<FrameAnalysis> analysis)
        : on_(attempt),
          analysis_(std::move(analysis)),
          frames_(SHOT_ANALYSIS_BYTES, [this](std::size_t, double seconds, QByteArray pixels) {
              analysis_->add(seconds, pixels);
          }) {}

    std::optional<RoadRun> next_run() override {
        if (!runs_) {
            if (!analysing_) {
                analysing_ = true;
                return analysis();
            }
            decide();  // the analysis ended well
        }
        if (next_run_ == runs_->size()) {
            return std::nullopt;
        }
        const ImageRun& share = (*runs_)[next_run_++];
        std::vector<double> times;
        for (std::size_t i = share.first; i < share.first + share.count; ++i) {
            times.push_back(on_.plan.start + chosen_[i].seconds);
        }
        RoadRun run{share.stretch
                        ? stretch_command(on_, times, static_cast<long long>(share.first) + 1)
                        : seek_images_command(on_, seek_images(times, share.first))};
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

    QString summary() const override { return runs_ ? analysis_->summary() : QString(); }

  private:
    // Each image as the one image of an interval grid that starts at its time: the interval
    // filter then takes exactly the frame that time names.
    static std::vector<SeekImage> seek_images(const std::vector<double>& times, std::size_t first) {
        std::vector<SeekImage> images;
        for (std::size_t i = 0; i < times.size(); ++i) {
            images.push_back({{1.0, times[i], 0}, static_cast<long long>(first + i) + 1});
        }
        return images;
    }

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
        runs_ = image_runs(chosen_, analysed_images_per_run(on_.plan.picture.size));
        written_.emplace(on_.progress, static_cast<long long>(chosen_.size()), ANALYSIS_SHARE, 1.0);
    }

    RoadAttempt on_;
    std::unique_ptr<FrameAnalysis> analysis_;
    TimedFrames frames_;
    bool analysing_ = false;
    std::vector<AnalysedImage> chosen_;
    std::optional<std::vector<ImageRun>> runs_;  // once the analysis has ended well
    std::size_t next_run_ = 0;
    std::optional<WrittenImages> written_;
};

}  // namespace

std::unique_ptr<RoadSteps> analysed_road(const RoadAttempt& attempt,
                                         std::unique_ptr<FrameAnalysis> analysis) {
    return std::make_unique<AnalysedSteps>(attempt, std::move(analysis));
}

}  // namespace vistrel
