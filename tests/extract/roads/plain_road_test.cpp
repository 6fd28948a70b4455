/*
 * Runs the plain road against videos generated on the spot and checks the images, their names, the
 * progress events and the way a run ends. A test normally goes through extract(), which probes the
 * video, makes a plan and its folder, runs the road and then names the temporary images from the
 * timing the run returned. Picture checks compare each image with the same frame picked by a
 * separate FFmpeg run. Other tests replace FFmpeg with a scripted tool, or the command with an
 * endless one, to control exactly what the road reads. Options, events and the cancel control
 * belong to the fixture, so what one step leaves there is seen by the next.
 */
#include "extract/roads/plain_road.h"
#include "extract/roads/ffmpeg_output.h"
#include "extract/video_planner.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <atomic>
#include <cmath>
#include <map>
#include <set>
#include <thread>

#include "core/errors.h"
#include "extract/final_images.h"
#include "ffmpeg_runtime/video_probe.h"
#include "support/engine_fixture.h"
#include "support/event_printers.h"
#include "support/qt_printers.h"
#include "support/tools.h"

namespace vistrel {
namespace {

class Runner : public testing::EngineFixture {
  protected:
    // The plan for `video` with a fresh batch's names, its folder made.
    VideoPlan plan_for(const QString& video, std::optional<double> interval,
                       std::optional<double> in_sec = std::nullopt,
                       std::optional<double> out_sec = std::nullopt,
                       const VideoProbe& metadata = {}, ProgressSlice slice = {}) {
        BatchOutputNames names;
        const VideoPlan plan =
            make_video_plan(read_plan_choices(options), {interval, 92, in_sec, out_sec}, video,
                            metadata, names.assign(output_place(options), video), slice);
        // The folder has to exist before the run, as FFmpeg's image writer does not create
        // directories.
        create_output_dir(plan.output.output_dir);
        return plan;
    }

    // The plain road of `plan` on the CPU, with its own command or `command`.
    RoadResult run(VideoPlan plan, std::optional<ExtractionCommand> command = std::nullopt) {
        // The plan is taken by value, so turning the GPU off here leaves the caller's plan alone.
        // The lambda below ignores the attempt it is given and uses the same command each time.
        plan.use_gpu = false;
        const ExtractionCommand run_command =
            command.value_or(build_ffmpeg_extract_command(context, plan, false));
        return run_road(context, plan,
                        [&](const RoadAttempt&) { return plain_road(plan, run_command); });
    }

    // Extracts `video` and names its images, as the per-video driver will.
    std::vector<ImageRecord> extract(const QString& video, std::optional<double> interval,
                                     std::optional<double> in_sec = std::nullopt,
                                     std::optional<double> out_sec = std::nullopt) {
        // The real frame rate and duration come from the probe. They decide the seek, the frame
        // numbers in the names and the progress, which a plan with default metadata would lack.
        const VideoProbe metadata = get_video_metadata(control, context.ffprobe_path, video);
        const VideoPlan plan = plan_for(video, interval, in_sec, out_sec, metadata);
        const RoadResult ran = run(plan);
        EXPECT_EQ(ran.end, RoadResult::End::done) << ran.error_tail.join('\n').toStdString();
        last_times = ran.timing.selected_times;
        return finalize_filenames(plan.final_naming(), ran.timing);
    }
    // The frame times reported by the latest extract() call, kept because its return value holds
    // just the named images.
    std::vector<double> last_times;
};

TEST_F(Runner, IntervalImagesAtIn90Point5And25Fps) {
    const QString video = dir.filePath("Interview.mp4");
    // 106 s at 25 fps make frames 0 to 2649, so 2638 is still there, while the next time, 110.5 s,
    // lies past the end.
    testing::make_test_video(video, {"-f", "lavfi", "-i", "testsrc=duration=106:size=32x24:rate=25",
                                     "-pix_fmt", "yuv420p", "-g", "25"});
    // Frame numbers in the names make the rounding visible. Halves go to the even neighbour: 90.5
    // s is 2262.5 and becomes 2262, 95.5 s is 2387.5 and becomes 2388.
    options.set_flag(Opt::frame_number_names_var, true);
    options.set_text(Opt::output_format_var, "png");
    // 105.5 s is frame 2637.5, rounded to 2638 as its name says: it exists, so does its image.
    EXPECT_EQ(testing::file_names(extract(video, 5.0, 90.5)),
              "Interview_00-01-30-500_f002262.png Interview_00-01-35-500_f002388.png "
              "Interview_00-01-40-500_f002512.png Interview_00-01-45-500_f002638.png");
    const auto posted = events.take_all();
    ASSERT_FALSE(posted.empty());
    // The time in the status counts from In, not from the start of the video. About 15 s are
    // extracted, so the text stays in 00:00; a position in the source would read 00:01.
    const auto* last = std::get_if<ProgressEvent>(&posted.back());
    ASSERT_NE(last, nullptr);
    EXPECT_TRUE(last->status.startsWith("Interview.mp4: 00:00:")) << last->status.toStdString();
}

// What FFmpeg's own select=eq(n\,K) gives for each frame number K of `frames`, as images.
std::map<long long, QImage> reference_frames(const QString& video, std::set<long long> frames,
                                             const QString& folder) {
    // Each term is 1 for its own frame and 0 otherwise, so the sum lets through just the wanted
    // frames. The comma inside eq() is escaped because a bare one would end the filter.
    QStringList terms;
    for (const long long k : frames) {
        terms << QStringLiteral("eq(n\\,%1)").arg(k);
    }
    QDir().mkpath(folder);
    QProcess ffmpeg;
    ffmpeg.start(testing::ffmpeg9_wrapper(),
                 {"-v", "error", "-y", "-i", video, "-vf", "select=" + terms.join('+'), "-fps_mode",
                  "passthrough", "-pix_fmt", "rgb24", folder + "/ref_%05d.png"});
    EXPECT_TRUE(ffmpeg.waitForFinished(120000));
    EXPECT_EQ(ffmpeg.exitCode(), 0) << ffmpeg.readAllStandardError().toStdString();
    std::map<long long, QImage> images;
    int position = 0;
    // A set is walked in ascending order, the order in which FFmpeg writes the frames, so the
    // position in the set is the file number: for frames 12 and 138, ref_00001 is 12 and ref_00002
    // is 138. Both sides of the later comparison are converted to RGB888, so that a difference in
    // pixel format alone does not count.
    for (const long long k : frames) {
        images[k] = QImage(QStringLiteral("%1/ref_%2.png")
                               .arg(folder)
                               .arg(++position, 5, 10, QLatin1Char('0')))
                        .convertToFormat(QImage::Format_RGB888);
    }
    return images;
}

// Decodes the whole stream and counts the frames, which does not rely on what the container
// claims. Output that is not a number becomes 0.
long long frame_count(const QString& video) {
    QProcess ffprobe;
    ffprobe.start(testing::ffprobe9_wrapper(),
                  {"-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                   "stream=nb_read_frames", "-of", "csv=p=0", video});
    EXPECT_TRUE(ffprobe.waitForFinished(60000));
    return ffprobe.readAllStandardOutput().trimmed().toLongLong();
}

TEST_F(Runner, IntervalImagesAreTheFramesTheirNamesGive) {
    options.set_text(Opt::output_format_var, "png");
    options.set_flag(Opt::frame_number_names_var, true);
    const struct {
        const char* file;
        const char* rate;
        double fps;
        double in_sec;  // makes ties at 25 fps: 0.5 s is frame 12.5, 5.5 s is 137.5
    } videos[] = {{"counter25.mp4", "25", 25.0, 0.5},
                  {"counter2997.mkv", "30000/1001", 30000.0 / 1001.0, 1.3}};
    for (const auto& fixture : videos) {
        const QString video = dir.filePath(fixture.file);
        testing::make_test_video(
            video, {"-f", "lavfi", "-i",
                    QStringLiteral("testsrc=s=160x120:r=%1:d=12:decimals=2").arg(fixture.rate),
                    "-pix_fmt", "yuv420p", "-g", "30"});
        const long long frames = frame_count(video);
        // The intervals cover widely spaced images as well as close ones, at 0.5 s every twelfth
        // or thirteenth frame at 25 fps.
        for (const double interval : {5.0, 2.5, 0.5}) {
            for (const std::optional<double> in_sec :
                 {std::optional<double>(), std::optional(fixture.in_sec)}) {
                SCOPED_TRACE(QStringLiteral("%1 every %2 s from %3")
                                 .arg(fixture.file)
                                 .arg(interval)
                                 .arg(in_sec.value_or(0))
                                 .toStdString());
                const auto records = extract(video, interval, in_sec);
                // An image for every time whose frame exists, not only where the input runs on
                // for half an interval more.
                const double start = in_sec.value_or(0);
                // Counts the times whose rounded frame exists. For 300 frames at 25 fps, from 0.5
                // s every 5 s, the frames are 12, 138 and 262, and 15.5 s would be 388, so three
                // images are expected. The last one, at 10.5 s, has only 1.5 s of video after it,
                // less than half the interval.
                long long expected = 0;
                while (std::nearbyint((start + static_cast<double>(expected) * interval) *
                                      fixture.fps) < frames) {
                    ++expected;
                }
                ASSERT_EQ(static_cast<long long>(records.size()), expected);
                std::set<long long> wanted;
                for (const ImageRecord& record : records) {
                    wanted.insert(record.frame_number);
                }
                const auto reference = reference_frames(video, wanted, dir.filePath("reference"));
                for (std::size_t p = 0; p < records.size(); ++p) {
                    const ImageRecord& record = records[p];
                    // An exact comparison of doubles: each time must be start plus position times
                    // interval, as adding the interval up step by step could drift in the last
                    // digits.
                    EXPECT_EQ(record.seconds, start + static_cast<double>(p) * interval);
                    // nearbyint follows the default rounding mode, halves to even, and so agrees
                    // with the loop above: 12.5 becomes 12 and 137.5 becomes 138.
                    EXPECT_EQ(record.frame_number,
                              static_cast<long long>(std::nearbyint(record.seconds * fixture.fps)));
                    EXPECT_TRUE(QFileInfo(record.path)
                                    .fileName()
                                    .contains(frame_number_string(record.frame_number)));
                    // The decisive check: the pixels must be those of the frame the name claims.
                    // PNG is lossless, so they can be compared for equality.
                    EXPECT_EQ(QImage(record.path).convertToFormat(QImage::Format_RGB888),
                              reference.at(record.frame_number))
                        << QFileInfo(record.path).fileName().toStdString();
                }
                // Cleared for the next round, whose references are numbered from 1 again and would
                // meet old files of the same names. front() needs at least one record, which every
                // combination of these videos, starts and intervals gives.
                QDir(QFileInfo(records.front().path).path()).removeRecursively();
                QDir(dir.filePath("reference")).removeRecursively();
            }
        }
    }
}

TEST_F(Runner, OnVariableRateVideoEachImageIsTheFrameNearestItsTime) {
    // Ten frames a second, every odd one 30 ms late: 0, 0.13, 0.2, 0.33, 0.4, 0.53, ...
    const QString video = dir.filePath("uneven.mkv");
    // A time base of 1/1000 lets a delay of 30 ms be a whole number of ticks, and the encoder's
    // time base is set to the same so that it is not rounded away. The vfr mode keeps the uneven
    // times instead of evening them out to a steady rate.
    testing::make_test_video(
        video, {"-f", "lavfi", "-i", "testsrc=s=160x120:r=10:d=4:decimals=2", "-vf",
                "settb=1/1000,setpts='round((N/10+0.03*mod(N,2))/TB)'", "-fps_mode", "vfr",
                "-enc_time_base", "1/1000", "-pix_fmt", "yuv420p"});
    // The same formula as in the setpts expression above; change both together.
    const auto frame_time = [](long long n) { return n / 10.0 + (n % 2 == 1 ? 0.03 : 0.0); };
    options.set_text(Opt::output_format_var, "png");
    const auto records = extract(video, 0.25);
    // The times run from 0 to 3.75 s in steps of 0.25. The last frame is number 39 at 3.93 s, so
    // 4.0 s gets no image.
    ASSERT_EQ(records.size(), 16u);
    std::vector<long long> nearest;
    for (const ImageRecord& record : records) {
        long long best = 0;
        // Looks through all 40 frames for the one closest in time, without using the frame rate.
        // The strict comparison keeps the earlier frame when two are equally near.
        for (long long n = 1; n < 40; ++n) {
            if (std::abs(frame_time(n) - record.seconds) <
                std::abs(frame_time(best) - record.seconds)) {
                best = n;
            }
        }
        nearest.push_back(best);
    }
    // 0.75 s shows the frame at 0.73, not the one at 0.8 that rounding the frame number picks.
    EXPECT_EQ(nearest[3], 7);
    const auto reference = reference_frames(
        video, std::set<long long>(nearest.begin(), nearest.end()), dir.filePath("reference"));
    for (std::size_t p = 0; p < records.size(); ++p) {
        EXPECT_EQ(QImage(records[p].path).convertToFormat(QImage::Format_RGB888),
                  reference.at(nearest[p]))
            << QFileInfo(records[p].path).fileName().toStdString();
    }
}

TEST_F(Runner, IntervalImagesEndAtOut) {
    const QString video = dir.filePath("Twelve.mp4");
    testing::make_test_video(video, {"-f", "lavfi", "-i", "testsrc=duration=12:size=32x24:rate=25",
                                     "-pix_fmt", "yuv420p"});
    // 0.5, 5.5 and 10.5 s lie before Out; FFmpeg's own duration limit dropped the last.
    EXPECT_EQ(testing::file_names(extract(video, 5.0, 0.5, 10.6)),
              "Twelve_00-00-00-500.jpg Twelve_00-00-05-500.jpg Twelve_00-00-10-500.jpg");
}

TEST(ShowinfoTimes, ExactFromPtsAndTimeBase) {
    // The text after pts_time has few digits, so both late frames would be blurred: 10000040 ticks
    // of 1/1000 s are 10000.04, printed as 10000. Once a time base is known, ticks times base are
    // used; before that the printed 0.007 is taken. A new config line replaces the base, a line
    // without a timestamp adds nothing, and lines of other filters are passed over.
    ShowinfoTimes times;
    for (const char* line : {
             "[Parsed_showinfo_1 @ 0x1] n:   0 pts:      7 pts_time:0.007",  // no base yet
             "[Parsed_showinfo_1 @ 0x1] config in time_base: 1/1000, frame_rate: 25/1",
             "[Parsed_showinfo_1 @ 0x1] n:   1 pts:10000040 pts_time:10000   pos: 1",
             "[Parsed_showinfo_1 @ 0x1] n:   2 pts:10000080 pts_time:10000.1 pos: 2",
             "[Parsed_select_0 @ 0x2] n: 3 pts:5 pts_time:0.005",  // another filter
             "[Parsed_showinfo_1 @ 0x1] n:   3 pts:NOPTS pts_time:NOPTS",
             "[Parsed_showinfo_1 @ 0x1] config in time_base: 1001/30000, frame_rate: 30000/1001",
             "[Parsed_showinfo_1 @ 0x1] n:   4 pts:-1 pts_time:-0.0333667",
         }) {
        times.read(line);
    }
    EXPECT_EQ(times.times(), (std::vector<double>{0.007, 10000.04, 10000.08, -1001.0 / 30000.0}));
}

TEST_F(Runner, FramesPast10000SecondsKeepTheirOwnNames) {
    // MPEG-4 Part 2 cannot hold the fixture's timestamps.
    const QString video = dir.filePath("late.mkv");
    testing::make_test_video(video, {"-f", "lavfi", "-i", "testsrc2=s=320x180:r=25:d=1.2", "-vf",
                                     "setpts='if(eq(N,0),0,PTS+10000/TB)'", "-fps_mode", "vfr"});
    options.set_text(Opt::extract_mode_var, "every frame no duplicates");
    const auto images = extract(video, std::nullopt);
    ASSERT_EQ(images.size(), 30u);
    EXPECT_EQ(QFileInfo(images[0].path).fileName(), "late_00-00-00-000.jpg");
    // Frame 1 lies at 10000.04 s, which is 2 h 46 min 40.040 s, and frame 29 at 10001.16 s. Names
    // made from the printed six digits would lose the milliseconds, and neighbouring frames would
    // share one.
    EXPECT_EQ(QFileInfo(images[1].path).fileName(), "late_02-46-40-040.jpg");
    EXPECT_EQ(QFileInfo(images[29].path).fileName(), "late_02-46-41-160.jpg");
}

TEST_F(Runner, SceneCutsAreNamedByTheirOwnTimes) {
    const QString video = dir.filePath("Cuts.mp4");
    // Three plain colours joined end to end, so the picture changes at 1 s and 2 s and nowhere
    // else. The image at 0 comes from the rule that the first frame is kept.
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
    const auto images = extract(video, std::nullopt);
    // One image of the still, then the 75 changing frames: not 150 with the still's copies.
    EXPECT_GE(images.size(), 74);
    // A range and not exactly 76, because the duplicate filter judges by how much blocks of the
    // picture differ, and encoding alters them slightly.
    EXPECT_LE(images.size(), 77);
    // An ASSERT, since the lines below read the second image and must not run without it.
    ASSERT_GE(images.size(), 2);
    EXPECT_EQ(QFileInfo(images[0].path).fileName(), "Still then motion_00-00-00-000.jpg");
    // The second image carries 3 s, the time of the first changing frame. A name worked out from
    // its position would place it at 0.04 s.
    EXPECT_EQ(QFileInfo(images[1].path).fileName(), "Still then motion_00-00-03-000.jpg");
}

TEST_F(Runner, PercentSignsAndStaleTemporaryImages) {
    const QString video = dir.filePath("100% real.mp4");
    testing::make_test_video(video, {"-f", "lavfi", "-i", "testsrc=duration=2:size=32x24:rate=25",
                                     "-pix_fmt", "yuv420p"});
    const QString folder = dir.filePath("100% real - extracted images");
    QDir().mkpath(folder);
    // This run writes images 1 and 2, so it does not overwrite number 9. Were the old file counted
    // among the run's images, a third name would appear in the result.
    QFile stale(folder + "/100% real_tmp_00009.jpg");  // left by a cancelled run
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();
    EXPECT_EQ(testing::file_names(extract(video, 1.0)),
              "100% real_00-00-00-000.jpg 100% real_00-00-01-000.jpg");
}

TEST_F(Runner, FailuresReturnTheCodeAndTheLastLines) {
    // A duration of 10 s is supplied so that progress could be posted; the empty event list then
    // shows that a run failing at its input posts none.
    const VideoPlan missing =
        plan_for(dir.filePath("missing.mp4"), 5.0, {}, {}, {10.0, std::nullopt});
    const RoadResult failed = run(missing);
    EXPECT_EQ(failed.end, RoadResult::End::failed);
    EXPECT_TRUE(failed.error_tail.join('\n').contains("missing.mp4"))
        << failed.error_tail.join('\n').toStdString();
    EXPECT_TRUE(events.take_all().empty());

    // A program that cannot be started is a different matter from one that exits with an error: it
    // throws, while the run above returns a failed result.
    context.ffmpeg_path = dir.filePath("no-ffmpeg");
    EXPECT_THROW(run(plan_for(dir.filePath("x.mp4"), 5.0)), PipelineError);
}

TEST_F(Runner, ProgressAndShotTimesFollowTheirPatternsExactly) {
    QTemporaryDir tool_dir;
    // The lines end in \n, \r or \r\n, and the last has no end at all, yet each must be read as
    // one line. Despite its name, out_time_ms counts microseconds, so 30000000 is 30 s. N/A and
    // the negative value post nothing. Among the shot times "-" and "1.2.3" are not numbers and
    // are skipped, while -0.04 and the 4.2 with trailing spaces are kept.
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
    options.set_text(Opt::extract_mode_var, "scene cut detector");  // frames carry their times
    // The duration is 60 s and the slice is the second of four videos, which covers 25 to 50 %. At
    // 30 s the bar is at 25 + 25 x 30 / 60 = 37.5, and the 90 s line is held at 60 s, giving 50.
    const RoadResult ran =
        run(plan_for(dir.filePath("Holiday.mp4"), 5.0, {}, {}, {60.0, std::nullopt}, {2, 4}));
    EXPECT_EQ(ran.end, RoadResult::End::done);
    EXPECT_EQ(ran.timing.selected_times, (std::vector<double>{-0.04, 4.2}));
    // The failure text's lines leave out the running account: progress and showinfo lines.
    EXPECT_EQ(ran.error_tail,
              QStringList({"[Parsed_select_0 @ 0x2] pts_time:1.5 from another filter",
                           "tail without line end"}));

    // Past the duration (the last frame's length, a stream longer than the container says)
    // the bar and the text hold at the end.
    EXPECT_EQ(
        events.take_all(),
        (std::deque<EngineEvent>{ProgressEvent{37.5, "Holiday.mp4: 00:00:30.000 / 00:01:00.000"},
                                 ProgressEvent{50.0, "Holiday.mp4: 00:01:00.000 / 00:01:00.000"}}));

    // Without a duration nothing is posted; without collecting, no shot times.
    options.set_text(Opt::extract_mode_var, "interval");
    // The same scripted output is read again, but this plan has no duration to measure against and
    // interval mode does not collect frame times.
    const RoadResult quiet = run(plan_for(dir.filePath("Holiday.mp4"), 5.0));
    EXPECT_TRUE(quiet.timing.selected_times.empty());
    EXPECT_TRUE(events.take_all().empty());
}

// An endless FFmpeg run: only Cancel ends it.
ExtractionCommand endless_command() {
    // The source has no duration, and -re feeds it at its natural speed, so the run neither ends
    // by itself nor races ahead. Progress goes to the error stream every 0.25 s, where the road
    // reads it, and the null output writes no images.
    return {{testing::ffmpeg9_wrapper(), "-hide_banner", "-nostats", "-stats_period", "0.25",
             "-progress", "pipe:2"},
            {"-re", "-f", "lavfi", "-i", "testsrc=size=32x24:rate=25"},
            {"-f", "null", "-"}};
}

TEST_F(Runner, CancelFromAnotherThreadStopsTheRunPromptly) {
    QElapsedTimer clock;
    clock.start();
    // The window thread presses Cancel once the first progress event has come, however long
    // FFmpeg takes to start on a busy machine.
    std::vector<EngineEvent> posted;
    // Lets the window thread leave its loop if the run returns without ever posting progress;
    // otherwise the join below would wait forever. It is atomic because both threads use it.
    std::atomic<bool> returned{false};
    std::thread window_thread([&] {
        while (posted.empty() && !returned) {
            for (auto& event : events.take_all()) {
                posted.push_back(std::move(event));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        control.request_cancel();
    });
    const VideoPlan endless =
        plan_for(dir.filePath("endless"), 1.0, {}, {}, {3600.0, std::nullopt}, {2, 4});
    const RoadResult ran = run(endless, endless_command());
    returned = true;
    // Until the join, posted belongs to the window thread. Waiting for it first is what allows
    // this thread to read and extend the list without a lock.
    window_thread.join();
    EXPECT_EQ(ran.end, RoadResult::End::cancelled);
    EXPECT_LT(clock.elapsed(), 60'000);  // catches a hang only
    // Progress came while it ran: the second of four videos, so 25 % and a little more.
    for (auto& event : events.take_all()) {
        posted.push_back(std::move(event));
    }
    ASSERT_FALSE(posted.empty());
    // Within 25 to 50 % an hour of video moves the bar slowly: one percent takes 144 s of video. A
    // first event close to the start therefore lies below 26.
    const double percent = std::get<ProgressEvent>(posted.front()).percent;
    EXPECT_GE(percent, 25.0);
    EXPECT_LT(percent, 26.0);

    // Cancel pressed before the child even started: the run still ends.
    clock.restart();
    // No new request is made here: the one from the first part still stands in the control, so
    // this run meets it from the beginning. The plan has no duration either, so no progress is
    // posted.
    const RoadResult late = run(plan_for(dir.filePath("endless"), 1.0), endless_command());
    EXPECT_EQ(late.end, RoadResult::End::cancelled);
    EXPECT_LT(clock.elapsed(), 60'000);
    EXPECT_TRUE(events.take_all().empty());
}

}  // namespace
}  // namespace vistrel
