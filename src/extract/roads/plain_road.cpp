// The plain road.
#include "extract/roads/plain_road.h"

#include "extract/roads/ffmpeg_output.h"

namespace vistrel {

namespace {

// Hands out the one command it was given, then nothing, and gathers frame times from that run's
// error lines for timing() to pass on.
class PlainSteps final : public RoadSteps {
  public:
    PlainSteps(const VideoPlan& plan, ExtractionCommand command)
        : plan_(plan), command_(std::move(command)) {}

    std::optional<RoadRun> next_run() override {
        if (handed_out_) {
            return std::nullopt;
        }
        handed_out_ = true;
        RoadRun run{command_};
        // The handler writes to a member through `this`, so the road must outlive the run. In the
        // other modes no line is read and frame_times_ stays as constructed.
        if (collects_frame_times(plan_.mode)) {
            run.on_line = [this](const QString& line) { frame_times_.read(line); };
        }
        run.clocked = true;
        return run;
    }

    ImageTiming timing() const override { return plan_.image_timing(frame_times_.times()); }

  private:
    const VideoPlan& plan_;
    ExtractionCommand command_;
    bool handed_out_ = false;
    ShowinfoTimes frame_times_;
};

}  // namespace

std::unique_ptr<RoadSteps> plain_road(const VideoPlan& plan, ExtractionCommand command) {
    return std::make_unique<PlainSteps>(plan, std::move(command));
}

}  // namespace vistrel
