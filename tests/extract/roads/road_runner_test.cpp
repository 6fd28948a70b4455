#include "extract/roads/road_runner.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <chrono>
#include <thread>

#include "core/errors.h"
#include "support/engine_fixture.h"
#include "support/tools.h"

namespace vistrel {
namespace {

// A road whose runs are the stand-in's scripted steps: each run first leaves a temporary image
// as FFmpeg would, then does as told (write, fail, hang); the road can also throw between runs.
class ScriptedRoad final : public RoadSteps {
  public:
    ScriptedRoad(const VideoPlan& plan, std::vector<QStringList> runs, int throw_at = -1)
        : plan_(plan), runs_(std::move(runs)), throw_at_(throw_at) {}

    // Runs count from 0, so the default throw_at of -1 never matches. The throw is checked before
    // the end of the list: with one scripted run and throw_at 1, the first call returns that run
    // and the second throws where the road would otherwise have ended.
    std::optional<RoadRun> next_run() override {
        const int run = next_++;
        if (run == throw_at_) {
            throw PipelineError(QStringLiteral("the road's reader gave up"));
        }
        if (run >= static_cast<int>(runs_.size())) {
            return std::nullopt;
        }
        // The number is run + 1 padded to five digits, so run 0 makes clip_tmp_00001.jpg. The file
        // exists before the command is even returned, so a run that fails or hangs still has an
        // image in the folder.
        QFile image(
            QDir(plan_.output.output_dir)
                .filePath(QStringLiteral("clip_tmp_%1.jpg").arg(run + 1, 5, 10, QChar('0'))));
        EXPECT_TRUE(image.open(QIODevice::WriteOnly));
        RoadRun road_run;
        road_run.command.head = {testing::stand_in_program(), "run"};
        road_run.command.input = {"-i", plan_.video_path};  // steps the stand-in passes over
        road_run.command.output = runs_[static_cast<std::size_t>(run)];
        // The callback holds a pointer to this road, so the road has to outlive any reading of the
        // run's lines.
        road_run.on_line = [this](const QString& line) { lines_read << line; };
        return road_run;
    }

    // The same for every attempt; the 1.5 is what the first test looks for in the result's timing.
    ImageTiming timing() const override { return {0, {1.5}, std::nullopt, 25.0}; }

    QStringList lines_read;

  private:
    // A reference: the plan has to outlive the road. Here it belongs to the fixture.
    const VideoPlan& plan_;
    std::vector<QStringList> runs_;
    int throw_at_;
    int next_ = 0;
};

class RoadRunner : public testing::EngineFixture {
  protected:
    // The defaults give a GPU attempt first, with one hardware method listed; a test changes the
    // plan or the runtime before calling run(). The output folder has to exist, as ScriptedRoad
    // opens its images in it directly.
    RoadRunner() {
        plan.video_path = dir.filePath("clip.mp4");
        plan.output = {"clip", dir.filePath("out"), false, {}, dir.path()};
        QDir().mkpath(plan.output.output_dir);
        plan.use_gpu = true;
        context.ffmpeg_runtime = FFmpegRuntime{{9, 0, 0}, "ffmpeg version 9.0", {"cuda"}, {}};
    }

    // Runs the road, the GPU attempt's runs and the CPU attempt's as given; counts attempts.
    RoadResult run(const std::vector<QStringList>& gpu_runs,
                   const std::vector<QStringList>& cpu_runs, int throw_at = -1) {
        // Called once per attempt. A new road starts again at run 0, so the CPU attempt's images
        // are numbered from 00001 again, whatever the GPU attempt got to.
        return run_road(context, plan, [&](const RoadAttempt& attempt) {
            ++attempts;
            return std::make_unique<ScriptedRoad>(plan, attempt.use_gpu ? gpu_runs : cpu_runs,
                                                  throw_at);
        });
    }

    // Hidden files are listed too, so a leftover cannot escape the checks by its name.
    QStringList left() const {
        return QDir(plan.output.output_dir).entryList(QDir::Files | QDir::Hidden);
    }

    VideoPlan plan;
    // Only ever added to by run(), so a test that calls run() more than once sets it back to 0 in
    // between.
    int attempts = 0;
};

TEST_F(RoadRunner, AFailedGpuAttemptIsTriedAgainOnTheCpuFromAClearFolder) {
    // No scripted run here reaches number 7, so this file can only disappear by being cleared, not
    // by being overwritten.
    QFile stale(QDir(plan.output.output_dir).filePath("clip_tmp_00007.jpg"));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));  // an earlier stopped run's
    stale.close();
    // The CPU's first run prints an error line but exits with 0, and the attempt still counts as
    // done.
    const RoadResult result =
        run({{"err:decoder gave up\\n", "exit:1"}}, {{"err:first\\n", "exit:0"}, {"exit:0"}});
    EXPECT_EQ(result.end, RoadResult::End::done);
    EXPECT_FALSE(result.on_gpu);
    EXPECT_TRUE(result.gpu_failed);
    EXPECT_FALSE(result.write_fault);
    EXPECT_EQ(result.timing.selected_times, std::vector<double>{1.5});
    EXPECT_EQ(attempts, 2);
    // The GPU attempt's image and the stale one went before the CPU wrote its own two.
    EXPECT_EQ(left(), QStringList({"clip_tmp_00001.jpg", "clip_tmp_00002.jpg"}));
    EXPECT_EQ(logged(), QStringList({"clip.mp4: starting with GPU decode",
                                     "clip.mp4: GPU failed, retrying on CPU"}));
}

TEST_F(RoadRunner, FailuresLeaveNothingAndAWriteFaultIsNotRetried) {
    // The CPU attempt fails in its second run, after a first that succeeded, so the empty folder
    // shows that the good run's image goes as well.
    const RoadResult failed =
        run({{"exit:1"}}, {{"exit:0"}, {"err:Conversion failed!\\n", "exit:1"}});
    EXPECT_EQ(failed.end, RoadResult::End::failed);
    EXPECT_TRUE(failed.gpu_failed);
    EXPECT_EQ(failed.error_tail, QStringList({"Conversion failed!"}));
    EXPECT_EQ(attempts, 2);
    EXPECT_TRUE(left().isEmpty());

    attempts = 0;
    // No CPU runs are scripted: a retry would show in the attempt count.
    const RoadResult full = run({{"err:out_00001.jpg: No space left on device\\n", "exit:1"}}, {});
    EXPECT_EQ(full.end, RoadResult::End::failed);
    EXPECT_TRUE(full.write_fault);
    EXPECT_EQ(attempts, 1) << "no decoder helps a full disk";
    EXPECT_TRUE(left().isEmpty());
}

// Only the GPU's own decoding failing earns a CPU run; the log says where decoding ran.
TEST_F(RoadRunner, OnlyAGpuDecoderAtFaultIsRetriedAndTheLogSaysWhereDecodingRan) {
    const QString no_device = "err:[h264 @ 0x55] Auto hwaccel disabled: no device found.\\n";
    const QString no_device_line = "clip.mp4: no GPU decoder available, decoding on CPU";
    const QString retry_line = "clip.mp4: GPU failed, retrying on CPU";
    // In the case that uses this line the input does open, yet open_fault still carries a reason.
    const QString opened = "err:Input #0, mov,mp4,m4a,3gp,3g2,mj2, from 'clip.mp4':\\n";
    struct Case {
        const char* what;
        QStringList methods;  // what the FFmpeg lists
        std::vector<QStringList> gpu_runs;
        RoadResult::End end;
        // 2 means that the GPU attempt failed and the CPU one followed; gpu_failed is checked
        // against this number.
        int attempts;
        std::optional<QString> open_fault;
        QStringList logged_after_start;
    };
    const std::vector<Case> cases = {
        {"FFmpeg finds no device, every run decodes on the CPU",
         {"cuda"},
         {{no_device, "exit:0"}, {no_device, "exit:0"}},
         RoadResult::End::done,
         1,
         {},
         {no_device_line}},
        {"a run that already decoded on the CPU fails",
         {"cuda"},
         {{no_device, "err:Conversion failed!\\n", "exit:1"}},
         RoadResult::End::failed,
         1,
         {},
         {no_device_line}},
        {"no hardware method listed: the GPU command is the CPU's",
         {},
         {{"exit:1"}},
         RoadResult::End::failed,
         1,
         {},
         {no_device_line}},
        {"the input cannot be opened",
         {"cuda"},
         {{"err:" + plan.video_path + ": Invalid data found when processing input\\n", "exit:1"}},
         RoadResult::End::failed,
         1,
         "Invalid data found when processing input",
         {}},
        {"the input has no video",
         {"cuda"},
         {{opened, "err:Stream map '0:v:0' matches no streams.\\n", "exit:1"}},
         RoadResult::End::failed,
         1,
         "it holds no video stream",
         {}},
        {"the GPU device fails before the input is opened",
         {"cuda"},
         {{"err:Device creation failed: -22.\\n", "exit:1"}},
         RoadResult::End::done,
         2,
         {},
         {retry_line}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The fixture is shared by all the cases, so the method list is replaced for each one.
        context.ffmpeg_runtime->hwaccels = {c.methods.begin(), c.methods.end()};
        attempts = 0;
        // Every case has a CPU run ready that would succeed, so an unwanted retry would turn an
        // expected failure into done with two attempts.
        const RoadResult result = run(c.gpu_runs, {{"exit:0"}});
        EXPECT_EQ(result.end, c.end);
        EXPECT_EQ(attempts, c.attempts);
        // False even for the first case, which finishes within its GPU attempt: its runs reported
        // that they found no device.
        EXPECT_FALSE(result.on_gpu);
        EXPECT_EQ(result.gpu_failed, c.attempts == 2);
        EXPECT_EQ(result.open_fault, c.open_fault);
        // Each case expects just its own lines although the fixture is reused, so logged() must
        // not repeat those of earlier cases.
        EXPECT_EQ(logged(),
                  QStringList{"clip.mp4: starting with GPU decode"} + c.logged_after_start);
    }
}

TEST_F(RoadRunner, ARoadThatThrowsLeavesNothingAndTheErrorGoesUp) {
    plan.use_gpu = false;
    // Run 0 leaves an image and exits with 0, then the second next_run throws, so there is an
    // image to remove when the error passes through.
    EXPECT_THROW(run({}, {{"exit:0"}}, 1), PipelineError);
    EXPECT_EQ(attempts, 1);
    EXPECT_TRUE(left().isEmpty());
}

TEST_F(RoadRunner, CancelStopsTheRunningChildAndNoOtherAttemptFollows) {
    // Lets the waiting thread out of its loop if the road ends without reaching its second run;
    // otherwise join() would wait forever.
    std::atomic<bool> returned{false};
    std::thread window_thread([&] {
        // Cancel once the hanging run has started: its image is there and it said so.
        while (!returned && !QFileInfo::exists(plan.output.output_dir + "/clip_tmp_00002.jpg")) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        control.request_cancel();
    });
    // The second image appears only when the second run is asked for, so the cancel comes after
    // one run has completed. The CPU script would succeed, so a retry after the cancel would show
    // as a second attempt.
    const RoadResult result = run({{"exit:0"}, {"err:started\\n", "hang"}}, {{"exit:0"}});
    returned = true;
    window_thread.join();
    EXPECT_EQ(result.end, RoadResult::End::cancelled);
    EXPECT_EQ(attempts, 1);
    EXPECT_TRUE(left().isEmpty());
}

}  // namespace
}  // namespace vistrel
