// The shot road.
#include "extract/roads/shot_road.h"

#include <algorithm>
#include <cmath>

#include "extract/interval_math.h"
#include "extract/roads/ffmpeg_output.h"
#include "extract/roads/shot_detection.h"
#include "extract/roads/timed_frames.h"

namespace vistrel {

// One pass over the chosen span with two outputs: the scaled frames go to standard output as raw
// bytes, 192 x 108 x 3 = 62208 to a frame, and showinfo prints a line with each frame's time.
// Passthrough neither repeats nor drops frames, which keeps the two streams in step; an output
// that resampled the rate would pair pixels with the wrong times.
ExtractionCommand analysis_command(const EngineContext& context, const VideoPlan& plan,
                                   bool use_gpu) {
    ExtractionCommand command;
    command.head = run_head(context, plan);
    command.input =
        input_arguments(context, plan, use_gpu,
                        plan.in_sec ? std::optional(plan.start) : std::nullopt, std::nullopt);
    // Deinterlaced as the stills are, so each analysed frame is a still's frame; area scaling
    // averages the picture, so noise and fine motion weigh little.
    command.output << QStringLiteral("-map") << QStringLiteral("0:v:0")
                   << QStringList{"-an", "-sn", "-dn"} << span_end_arguments(plan)
                   << QStringLiteral("-vf")
                   << plan.corrections.before_picking +
                          QStringLiteral("scale=%1:%2:flags=area,setsar=1,showinfo@w0=checksum=0")
                              .arg(SHOT_ANALYSIS_WIDTH)
                              .arg(SHOT_ANALYSIS_HEIGHT)
                   << QStringList{"-fps_mode", "passthrough", "-f",    "rawvideo",
                                  "-pix_fmt",  "rgb24",       "pipe:1"};
    return command;
}

// Takes times on the video's own clock, builds one complete extract command for each and joins
// them with side_by_side, so one run writes several stills. The plan must hold an fps, as it is
// read unchecked. Numbers follow the order of the times: with first_number 9, the third still is
// number 11.
ExtractionCommand frames_command(const EngineContext& context, const VideoPlan& plan,
                                 const std::vector<double>& times, long long first_number,
                                 bool use_gpu) {
    const double fps = *plan.fps;
    std::vector<ExtractionCommand> singles;
    for (std::size_t i = 0; i < times.size(); ++i) {
        // The still as the one interval image of a plan that starts at its time: the interval
        // filter then takes exactly the frame that time names.
        VideoPlan one_plan = plan;
        one_plan.mode = ExtractMode::interval;
        one_plan.interval = 1.0;
        one_plan.start = times[i];
        // The copied In and Out belong to the whole span; each still is placed by its own start
        // and seek point instead.
        one_plan.in_sec = std::nullopt;
        one_plan.out_sec = std::nullopt;
        ImageRange one;
        one.image_limit = 1;
        // A seek lands on the keyframe at or before its point: on the frame grid a frame's own
        // time is safe; elsewhere a couple of frames before it.
        const double place = times[i] * fps;
        // The tolerance is tight on purpose. At 25 fps, 4.0 s gives place 100 and is sought
        // directly; at 30000/1001 fps, a time rounded to 3.33667 s gives about 100.0001 and takes
        // the earlier seek point, as does any time in a plan off the grid. The result never falls
        // below 0.
        one.seek_point =
            plan.frames_on_grid && std::abs(place - std::round(place)) < 1e-9
                ? times[i]
                : std::max(0.0, interval_seek_point(times[i], fps, SEEK_MARGIN_FRAMES));
        // Measured from the seek point, so an earlier seek lengthens the read by the same amount.
        // The extra half frame ends the read between two frames, where rounding can't decide
        // whether a frame counts.
        one.input_seconds = times[i] - *one.seek_point + (SEEK_MARGIN_FRAMES + 0.5) / fps;
        singles.push_back(build_ffmpeg_extract_command(
            context, one_plan, use_gpu, one,
            {static_cast<int>(i), true, first_number + static_cast<long long>(i)}));
    }
    return side_by_side(singles);
}

// Compares the pixel count, not the sides, so an upright 1080 x 1920 picture counts as HD, while
// 1920 x 1088 does not. An unknown size takes the other limit.
std::size_t shot_stills_per_run(const QSize& picture) {
    const bool up_to_hd =
        picture.isValid() &&
        static_cast<long long>(picture.width()) * picture.height() <= 1920LL * 1080;
    return up_to_hd ? SHOT_STILLS_PER_RUN_UP_TO_HD : SHOT_STILLS_PER_RUN;
}

ImageNotes shot_notes(const ShotMark& mark) {
    const QString transition = transition_name(mark.transition);
    return {{QStringLiteral("transition"), transition, QStringLiteral("Transition"), transition},
            {QStringLiteral("shot_score"), QString::number(mark.score, 'f', 3)}};
}

// Starts and cuts show only in the total: twelve shots, three of them gradual, give "12 shots: 3
// after a dissolve or fade".
QString shots_summary(const std::vector<ShotMark>& shots) {
    const auto gradual = std::count_if(shots.begin(), shots.end(), [](const ShotMark& shot) {
        return shot.transition == ShotTransition::gradual;
    });
    return QStringLiteral("%1 shot%2: %3 after a dissolve or fade")
        .arg(QString::number(shots.size()), shots.size() == 1 ? QString() : QStringLiteral("s"),
             QString::number(gradual));
}

namespace {

class ShotSteps final : public RoadSteps {
  public:
    // The plan must hold an fps. The frame callback captures this object, and context, plan and
    // progress are kept as references, so all three must outlive it.
    ShotSteps(const EngineContext& context, const VideoPlan& plan, bool use_gpu,
              const RoadProgress& progress)
        : context_(context),
          plan_(plan),
          use_gpu_(use_gpu),
          progress_(progress),
          scorer_(*plan.fps),
          frames_(SHOT_ANALYSIS_BYTES, [this](std::size_t, double seconds, QByteArray pixels) {
              scorer_.add(seconds, pixels);
          }) {}

    // Expects each run to have ended before the next call. The first call returns the analysis,
    // the second decides the shots and returns the first stills, and later calls go on from next_
    // until none are left. With no shots, the second call already ends the road.
    std::optional<RoadRun> next_run() override {
        if (!analysed_) {
            if (!analysing_) {
                analysing_ = true;
                return analysis();
            }
            decide();  // the analysis ended well
        }
        if (next_ >= shots_.size()) {
            return std::nullopt;
        }
        const std::size_t count =
            std::min(shot_stills_per_run(plan_.picture.size), shots_.size() - next_);
        std::vector<double> times;
        for (std::size_t i = next_; i < next_ + count; ++i) {
            // Shot times count from the start of the span, while frames_command wants them on the
            // video's clock.
            times.push_back(plan_.start + shots_[i].seconds);
        }
        RoadRun run{
            frames_command(context_, plan_, times, static_cast<long long>(next_) + 1, use_gpu_)};
        next_ += count;
        run.on_line = [this](const QString& line) {
            if (is_written_image_line(line)) {
                ++written_;
                const auto total = static_cast<long long>(shots_.size());
                // The stills share what the analysis left of the bar: 5 of 20 written puts it a
                // quarter of the way through that part. The number shown is the image in progress,
                // capped so that the last line doesn't give 21 of 20.
                progress_.image(SHOT_ANALYSIS_SHARE + (1 - SHOT_ANALYSIS_SHARE) *
                                                          static_cast<double>(written_) /
                                                          static_cast<double>(total),
                                std::min(written_ + 1, total), total);
            }
        };
        return run;
    }

    // Passes the times as scored, without adding the plan's start. Times and notes keep the order
    // of shots_, which is also the order the stills are numbered in. Empty until the shots are
    // decided.
    ImageTiming timing() const override {
        std::vector<double> times;
        std::vector<ImageNotes> notes;
        for (const ShotStart& shot : shots_) {
            times.push_back(shot.seconds);
            notes.push_back(shot_notes(shot.mark));
        }
        return plan_.image_timing(std::move(times), std::move(notes));
    }

    QString summary() const override {
        std::vector<ShotMark> marks;
        for (const ShotStart& shot : shots_) {
            marks.push_back(shot.mark);
        }
        return shots_summary(marks);
    }

  private:
    RoadRun analysis() {
        frames_.begin_run(1);
        RoadRun run{analysis_command(context_, plan_, use_gpu_)};
        // Pixels and times arrive separately, and both go to frames_, which hands the scorer each
        // frame with its time.
        run.on_output = [this](const QByteArray& bytes) { frames_.read_output(bytes); };
        run.on_line = [this](const QString& line) {
            frames_.read_error_line(line);
            progress_.clock(line, 0, SHOT_ANALYSIS_SHARE);
        };
        return run;
    }

    void decide() {
        // Set even when no shot is found, so the decision is made once.
        analysed_ = true;
        // No frame (In past the end): no shot, as the scene score finds none there either.
        shots_ = find_shots(scorer_.scores(), *plan_.fps, shot_rules_for(plan_.scene_sensitivity));
    }

    const EngineContext& context_;
    const VideoPlan& plan_;
    bool use_gpu_;
    const RoadProgress& progress_;
    FrameScorer scorer_;
    // Declared after scorer_, which its callback uses, so it is destroyed first.
    TimedFrames frames_;
    bool analysing_ = false;
    bool analysed_ = false;
    std::vector<ShotStart> shots_;
    std::size_t next_ = 0;   // the first shot of the next run of stills
    long long written_ = 0;  // stills written, by the lines FFmpeg prints for them
};

}  // namespace

std::unique_ptr<RoadSteps> shot_road(const EngineContext& context, const VideoPlan& plan,
                                     bool use_gpu, const RoadProgress& progress) {
    return std::make_unique<ShotSteps>(context, plan, use_gpu, progress);
}

}  // namespace vistrel
