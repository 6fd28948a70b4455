/*
 * Runs FFmpeg through run_ffmpeg_once and checks what comes back: exit code, stderr lines, shot
 * times and posted progress. Several tests make a small video first and pass it through the
 * fixture's extract helper, which chains command building, probing, the run and the final
 * renaming. Others swap in a missing or scripted program, or call the runner directly. Tests and
 * runner share the fixture's options, progress channel and run control through one context, so
 * options have to be set before a command is built and messages are read after the run returns.
 */
#include "extract/ffmpeg_runner.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <thread>

#include "core/errors.h"
#include "extract/output_naming.h"
#include "ffmpeg_runtime/media_metadata.h"
#include "support/qt_printers.h"
#include "support/tools.h"

namespace vistrel {
namespace {

// GoogleTest builds a new fixture for each test, so changed options, a replaced ffmpeg_path or a
// requested cancel do not reach the next test.
class Runner : public ::testing::Test {
  protected:
    QTemporaryDir dir;
    OptionStore options;
    ProgressChannel progress;
    RunControl control;
    // Must stay below options, progress and control: members are initialized in declaration order,
    // and the context is built from those three.
    EngineContext context{options,
                          progress,
                          control,
                          testing::ffmpeg9_wrapper(),
                          testing::ffprobe9_wrapper(),
                          probe_runtime(testing::ffmpeg9_wrapper())};

    // Extracts `video` and names its images, as the per-video driver will.
    QStringList extract(const QString& video, std::optional<double> interval,
                        std::optional<double> in_sec = std::nullopt,
                        std::optional<double> out_sec = std::nullopt) {
        const auto command =
            build_ffmpeg_extract_command(context, video, interval, 92, false, in_sec, out_sec);
        const VideoMetadata metadata = get_video_metadata(context.ffprobe_path, video);
        const QString mode = options.text(Opt::extract_mode_var);
        // The pair 1, 1 places this video as the first of one, so its progress spans the whole 0
        // to 100 range.
        const RunResult run =
            run_ffmpeg_once(context, command, QFileInfo(video).fileName(), metadata.duration, 1, 1,
                            mode_collects_frame_times(mode));
        // EXPECT is needed here because GoogleTest's ASSERT macros can't be used in a function
        // that returns a value. A failed run therefore still goes on to the renaming.
        EXPECT_EQ(run.exit_code, 0) << run.stderr_lines.join('\n').toStdString();
        last_times = run.selected_times;
        return finalize_filenames(options, command.output_dir, command.base_name,
                                  command.output_format,
                                  {in_sec.value_or(0), run.selected_times,
                                   mode == "interval" ? interval : std::nullopt, metadata.fps});
    }
    // Shot times of the latest extract call, kept here because extract itself returns just the
    // image names.
    std::vector<double> last_times;
};

TEST_F(Runner, IntervalImagesAtIn90Point5And25Fps) {
    const QString video = dir.filePath("Interview.mp4");
    testing::make_test_video(video, {"-f", "lavfi", "-i", "testsrc=duration=106:size=32x24:rate=25",
                                     "-pix_fmt", "yuv420p", "-g", "25"});
    options.set_flag(Opt::frame_number_names_var, true);
    options.set_text(Opt::output_format_var, "png");
    // At 25 fps the times fall on half frames, and ties go to the even number: 90.5 s is 2262.5
    // and becomes 2262, 95.5 s is 2387.5 and becomes 2388, 100.5 s is 2512.5 and becomes 2512.
    EXPECT_EQ(testing::file_names(extract(video, 5.0, 90.5)),
              "Interview_00-01-30-500_f002262.png Interview_00-01-35-500_f002388.png "
              "Interview_00-01-40-500_f002512.png");
    const auto messages = progress.take_all();
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.front().action, "progress");
    EXPECT_EQ(messages.back().action, "status");
    EXPECT_TRUE(std::get<QString>(messages.back().value).startsWith("Interview.mp4: 00:00:"));
}

TEST_F(Runner, SceneCutsAreNamedByTheirOwnTimes) {
    const QString video = dir.filePath("Cuts.mp4");
    // Black for 1 s, white for 1 s, then gray: the cuts lie at 1.0 s and 2.0 s, and the opening
    // frame counts as a shot too, which makes three images.
    testing::make_test_video(video, {"-f", "lavfi", "-i", "color=c=black:s=32x24:r=25:d=1", "-f",
                                     "lavfi", "-i", "color=c=white:s=32x24:r=25:d=1", "-f", "lavfi",
                                     "-i", "color=c=gray:s=32x24:r=25:d=1.2", "-filter_complex",
                                     "[0][1][2]concat=n=3:v=1:a=0,format=yuv420p"});
    options.set_text(Opt::extract_mode_var, "scene cut detector");
    EXPECT_EQ(testing::file_names(extract(video, std::nullopt)),
              "Cuts_00-00-00-000.jpg Cuts_00-00-01-000.jpg Cuts_00-00-02-000.jpg");
    EXPECT_EQ(last_times, (std::vector<double>{0.0, 1.0, 2.0}));
}

TEST_F(Runner, EveryFrameModeKeepsOneImagePerDistinctFrameAtItsRealTime) {
    const QString video = dir.filePath("Still then motion.mp4");
    testing::make_test_video(
        video, {"-f", "lavfi", "-i", "color=c=gray:s=64x48:r=25:d=3", "-f", "lavfi", "-i",
                "nullsrc=s=64x48:r=25:d=3,geq=lum='random(1)*255':cb=128:cr=128", "-filter_complex",
                "[0][1]concat=n=2:v=1:a=0,format=yuv420p"});
    options.set_text(Opt::extract_mode_var, "every frame no duplicates");
    const QStringList images = extract(video, std::nullopt);
    // One image of the still, then the 75 changing frames: not 150 with the still's copies.
    EXPECT_GE(images.size(), 74);
    // The bounds leave a little room around 1 + 75 = 76, yet are far below the 150 frames of the
    // whole video.
    EXPECT_LE(images.size(), 77);
    ASSERT_GE(images.size(), 2);
    EXPECT_EQ(QFileInfo(images[0]).fileName(), "Still then motion_00-00-00-000.jpg");
    // Naming by position would give the second image 1/25 s, or 00-00-00-040. The name must
    // instead carry 3 s, where the motion begins.
    EXPECT_EQ(QFileInfo(images[1]).fileName(), "Still then motion_00-00-03-000.jpg");
}

TEST_F(Runner, PercentSignsAndStaleTemporaryImages) {
    // FFmpeg's numbered image output reads a percent sign as the start of a number pattern, so a
    // literal one in the video's name has to survive into folder and file names.
    const QString video = dir.filePath("100% real.mp4");
    testing::make_test_video(video, {"-f", "lavfi", "-i", "testsrc=duration=2:size=32x24:rate=25",
                                     "-pix_fmt", "yuv420p"});
    // Has to equal the folder the built command writes to, otherwise the stale image would not be
    // in the way and the test would prove nothing.
    const QString folder = dir.filePath("100% real - extracted images");
    QDir().mkpath(folder);
    QFile stale(folder + "/100% real_tmp_00009.jpg");  // left by a cancelled run
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();
    // Two seconds at a 1 s interval give two images. The stale one must not turn up as a third.
    EXPECT_EQ(testing::file_names(extract(video, 1.0)),
              "100% real_00-00-00-000.jpg 100% real_00-00-01-000.jpg");
}

TEST_F(Runner, FailuresReturnTheCodeAndEveryLine) {
    const auto command =
        build_ffmpeg_extract_command(context, dir.filePath("missing.mp4"), 5.0, 92, false, {}, {});
    // A program that starts and then fails is reported through the result, not by an exception,
    // and posts no progress even though a duration of 10 s is given.
    const RunResult run = run_ffmpeg_once(context, command, "missing.mp4", 10.0, 1, 1, false);
    EXPECT_NE(run.exit_code, 0);
    EXPECT_TRUE(run.stderr_lines.join('\n').contains("missing.mp4"))
        << run.stderr_lines.join('\n').toStdString();
    EXPECT_TRUE(progress.take_all().empty());

    // Set before the command is built, since the command carries the program path. A program that
    // can't be started throws, unlike one that exits with an error.
    context.ffmpeg_path = dir.filePath("no-ffmpeg");
    const auto unstartable =
        build_ffmpeg_extract_command(context, dir.filePath("x.mp4"), 5.0, 92, false, {}, {});
    EXPECT_THROW(run_ffmpeg_once(context, unstartable, "x.mp4", 1.0, 1, 1, false), PipelineError);
}

TEST_F(Runner, ProgressAndShotTimesFollowTheirPatternsExactly) {
    QTemporaryDir tool_dir;
    // Mixes the three line endings with values that must be passed over: N/A, a negative progress
    // time, a pts_time from a filter other than showinfo, and two malformed numbers. A negative
    // shot time is valid, though, and is kept.
    const QByteArray stderr_text =
        "out_time_ms=N/A\n"
        "out_time_ms=-5000\r"
        "out_time_ms=30000000\r\n"
        "[Parsed_showinfo_1 @ 0x1] n:   0 pts:  0 pts_time:-0.04 duration:1\n"
        "[Parsed_select_0 @ 0x2] pts_time:1.5 from another filter\n"
        "[Parsed_showinfo_1 @ 0x1] n:   1 pts_time:- odd\n"
        "[Parsed_showinfo_1 @ 0x1] n:   2 pts_time:1.2.3 odd\n"
        "[Parsed_showinfo_1 @ 0x1] n:   3 pts_time:4.2   \n"
        "out_time_ms=90000000\n"
        "tail without line end";
    context.ffmpeg_path =
        testing::make_scripted_tool(tool_dir.path(), "ffmpeg9", {{"other", {{}, stderr_text, 0}}});
    const auto command =
        build_ffmpeg_extract_command(context, dir.filePath("Holiday.mp4"), 5.0, 92, false, {}, {});
    const RunResult run = run_ffmpeg_once(context, command, "Holiday.mp4", 60.0, 2, 4, true);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.selected_times, (std::vector<double>{-0.04, 4.2}));
    // Ten lines: a lone carriage return ends a line, while the CR LF pair ends one line and adds
    // no empty one. Trailing spaces are cut, and the last line counts without a line end.
    ASSERT_EQ(run.stderr_lines.size(), 10);
    EXPECT_EQ(run.stderr_lines[7], "[Parsed_showinfo_1 @ 0x1] n:   3 pts_time:4.2");
    EXPECT_EQ(run.stderr_lines[9], "tail without line end");

    const auto messages = progress.take_all();
    ASSERT_EQ(messages.size(), 4u);
    // FFmpeg's out_time_ms counts microseconds, so 30000000 is 30 s, half of the 60 s video. As
    // the second of four videos that gives (1 + 0.5) / 4 = 37.5 %.
    EXPECT_EQ(messages[0], (ProgressMessage{"progress", 37.5, {}, {}}));
    EXPECT_EQ(
        messages[1],
        (ProgressMessage{"status", QString("Holiday.mp4: 00:00:30.000 / 00:01:00.000"), {}, {}}));
    EXPECT_EQ(messages[2], (ProgressMessage{"progress", 50.0, {}, {}}));  // held at its share
    // The percentage is capped but the status text is not: it shows the reported 90 s against the
    // 60 s duration.
    EXPECT_EQ(
        messages[3],
        (ProgressMessage{"status", QString("Holiday.mp4: 00:01:30.000 / 00:01:00.000"), {}, {}}));

    // Without a duration nothing is posted; without collecting, no shot times.
    const RunResult quiet =
        run_ffmpeg_once(context, command, "Holiday.mp4", std::nullopt, 1, 1, false);
    EXPECT_TRUE(quiet.selected_times.empty());
    EXPECT_TRUE(progress.take_all().empty());
}

// An endless FFmpeg run: only Cancel ends it.
ExtractionCommand endless_command(const QString& folder) {
    // The test source has no duration, and -re holds it to real time. Progress goes to stderr four
    // times a second, so some arrives before the cancel at 800 ms.
    return {{testing::ffmpeg9_wrapper(), "-hide_banner", "-nostats", "-stats_period", "0.25",
             "-progress", "pipe:2", "-re", "-f", "lavfi", "-i", "testsrc=size=32x24:rate=25", "-f",
             "null", "-"},
            folder,
            "jpg",
            "endless"};
}

TEST_F(Runner, CancelFromAnotherThreadStopsTheRunPromptly) {
    QElapsedTimer clock;
    clock.start();
    std::thread window_thread([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        control.request_cancel();
    });
    const RunResult run =
        run_ffmpeg_once(context, endless_command(dir.path()), "endless", 3600.0, 2, 4, false);
    // Joined before the first ASSERT: a failing ASSERT returns from the test, and destroying a
    // thread that is still joinable terminates the program.
    window_thread.join();
    EXPECT_NE(run.exit_code, 0);
    EXPECT_LT(clock.elapsed(), 8000);  // catches a hang, not a speed figure
    // Progress came while it ran: the second of four videos, so 25 % and a little more.
    const auto messages = progress.take_all();
    ASSERT_FALSE(messages.empty());
    // Progress is posted ahead of its status text, so the first message holds a double. One second
    // of 3600 adds merely 0.007 % to the 25 % base.
    const double percent = std::get<double>(messages.front().value);
    EXPECT_GE(percent, 25.0);
    EXPECT_LT(percent, 26.0);

    // Cancel pressed before the child even started: the run still ends.
    clock.restart();
    // The control still holds the cancel request from the first run, so this run begins already
    // cancelled.
    const RunResult late =
        run_ffmpeg_once(context, endless_command(dir.path()), "endless", std::nullopt, 1, 1, false);
    EXPECT_NE(late.exit_code, 0);
    EXPECT_LT(clock.elapsed(), 8000);
    EXPECT_TRUE(progress.take_all().empty());
}

}  // namespace
}  // namespace vistrel
