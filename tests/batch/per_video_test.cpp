/*
 * Holds run_one_video to what a user would see of one video's run: its result or error text, its
 * log and events, and the files left on disk. Tests set the fixture's context and options, call it
 * directly or through failure_of, then compare. Tests of wording and control flow use a scripted
 * FFmpeg that prints fixed bytes, so whole messages can be compared; those about images, names and
 * lists run a real FFmpeg on small generated videos. Context and options keep their values within
 * a test, so a test that runs several videos must reset what the earlier run changed.
 */
#include "batch/per_video.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <thread>

#include "core/choices.h"
#include "core/errors.h"
#include "extract/final_images.h"
#include "support/engine_fixture.h"
#include "support/event_printers.h"
#include "support/qt_printers.h"
#include "support/shot_list_readers.h"
#include "support/tools.h"

namespace vistrel {
namespace {

// Shared ground for the tests below. The made-up runtime lists cuda, so a run tries the GPU first
// unless the test turns use_gpu_var off.
class PerVideo : public testing::EngineFixture {
  protected:
    // Apart from the fixture's dir, where videos and output folders go, so the scripted tool and
    // its record of calls do not mix with the files a test looks for.
    QTemporaryDir tool_dir;
    // No FFmpeg until a test gives one; a runtime that offers a GPU.
    PerVideo() {
        context.ffmpeg_path = std::nullopt;
        context.ffprobe_path = std::nullopt;
        context.ffmpeg_runtime = FFmpegRuntime{{9, 0, 0}, "ffmpeg version 9.0", {"cuda"}, {}};
    }

    void failing_ffmpeg(int error_lines) {
        QByteArray text;
        for (int i = 1; i <= error_lines; ++i) {
            text += "error line " + QByteArray::number(i) + "\n";
        }
        context.ffmpeg_path =
            testing::make_scripted_tool(tool_dir.path(), "ffmpeg9", {{"other", {{}, text, 1}}});
    }

    // Gives the text of the PipelineError that ended the run, or a marker when none was thrown. A
    // caller that only wants to know that the run failed must compare with that marker. Other
    // exception types pass through and fail the test.
    QString failure_of(const QString& video) {
        try {
            BatchOutputNames names;
            run_one_video(context, options, video, {5.0, 92, {}, {}}, {2, 3}, false, names);
        } catch (const PipelineError& error) {
            return error.message();
        }
        return "<no failure>";
    }
};

TEST_F(PerVideo, CpuFailureTextNamesTheGpuAttemptAndKeepsTheLast15Lines) {
    failing_ffmpeg(20);
    QStringList tail;
    for (int i = 6; i <= 20; ++i) {
        tail << QStringLiteral("error line %1").arg(i);
    }
    EXPECT_EQ(
        failure_of(dir.filePath("Holiday.mp4")),
        "FFmpeg failed on Holiday.mp4.\nGPU retry was attempted first.\n\n" + tail.join('\n'));
    EXPECT_EQ(logged(), QStringList({"Holiday.mp4: starting with GPU decode",
                                     "Holiday.mp4: GPU failed, retrying on CPU"}));

    // With the GPU off there was no first attempt, so the sentence about it must go, and three
    // lines, being under the limit, come through whole.
    options.set_flag(Opt::use_gpu_var, false);
    failing_ffmpeg(3);
    EXPECT_EQ(failure_of(dir.filePath("Holiday.mp4")),
              "FFmpeg failed on Holiday.mp4.\n\nerror line 1\nerror line 2\nerror line 3");
}

// A full disk would stop a CPU run just as well, so the run must end after the GPU attempt. The
// cause is printed in the middle of FFmpeg's output, buried in progress lines, and has to come out
// last.
TEST_F(PerVideo, AFullDiskIsNotRetriedOnTheCpuAndItsCauseClosesTheText) {
    // What FFmpeg printed with -progress pipe:2 when the image folder's disk filled up.
    const QByteArray progress_block =
        "fps=0.00\nstream_0_0_q=-0.0\nbitrate=N/A\ntotal_size=N/A\n"
        "out_time_us=1500000\nout_time_ms=1500000\n"
        "out_time=00:00:01.500000\ndup_frames=0\ndrop_frames=0\n"
        "speed=  15x\n";
    // The status lines end in a carriage return, not a newline, so a split on newlines alone would
    // join each one to the "frame=" line after it. Status lines, progress keys, the key hint and
    // the closing size summary must all be dropped from the message.
    const QByteArray full_disk =
        "Press [q] to stop, [?] for help\n"
        "frame=    1 fps=0.0 q=0.0 size=N/A time=00:00:00.00 bitrate=N/A speed=N/A    \r"
        "frame=1\n" +
        progress_block +
        "progress=continue\n"
        "av_interleaved_write_frame(): No space left on device\n"
        "    Last message repeated 2 times\n"
        "frame=   15 fps=0.0 q=-0.0 Lsize=N/A time=00:00:01.50 bitrate=N/A speed=  15x    \r"
        "frame=15\n" +
        progress_block +
        "progress=end\n"
        "video:38kB audio:0kB subtitle:0kB other streams:0kB global headers:0kB muxing "
        "overhead: unknown\n"
        "Conversion failed!\n";
    context.ffmpeg_path =
        testing::make_scripted_tool(tool_dir.path(), "ffmpeg9", {{"other", {{}, full_disk, 1}}});
    // Three lines survive. The write error was printed before the other two and is moved behind
    // them; the rest keep their order and their leading spaces.
    const QString words =
        "    Last message repeated 2 times\n"
        "Conversion failed!\n"
        "av_interleaved_write_frame(): No space left on device";
    EXPECT_EQ(failure_of(dir.filePath("Holiday.mp4")),
              "FFmpeg failed on Holiday.mp4.\nNot retried on the CPU: the images could not be "
              "written.\n\n" +
                  words);
    EXPECT_EQ(logged(), QStringList({"Holiday.mp4: starting with GPU decode"}));
    // The log could leave out a second run, so the calls the tool recorded are counted too. Calls
    // without an input file, such as questions about the tool itself, do not count as extraction.
    qsizetype extraction_calls = 0;
    for (const QString& call : testing::scripted_calls(tool_dir.path())) {
        extraction_calls += call.contains("-i ") ? 1 : 0;
    }
    EXPECT_EQ(extraction_calls, 1);

    // Without a GPU attempt there is no retry to decline, so the "Not retried" sentence goes while
    // FFmpeg's words stay the same.
    options.set_flag(Opt::use_gpu_var, false);
    EXPECT_EQ(failure_of(dir.filePath("Holiday.mp4")), "FFmpeg failed on Holiday.mp4.\n\n" + words);
}

TEST_F(PerVideo, CancelDuringTheGpuAttemptSkipsTheCpuRun) {
    failing_ffmpeg(2);
    // The cancel is already pending when the run starts, and the tool would fail as well. The
    // cancel has to win: the result says cancelled, no PipelineError is thrown, and the failed GPU
    // attempt does not lead on to the CPU.
    control.request_cancel();
    BatchOutputNames names;
    EXPECT_EQ(run_one_video(context, options, dir.filePath("Holiday.mp4"), {5.0, 92, {}, {}},
                            {1, 1}, false, names)
                  .end,
              VideoEnd::cancelled);
    QStringList extraction_calls;
    for (const QString& call : testing::scripted_calls(tool_dir.path())) {
        if (call.contains("-i ")) {
            extraction_calls << call;
        }
    }
    EXPECT_LE(extraction_calls.size(), 1);  // the GPU child may be stopped before it says a word
    EXPECT_FALSE(logged().contains("Holiday.mp4: GPU failed, retrying on CPU"));
}

TEST_F(PerVideo, ReuseRoadTakesFinalImagesOfAnyVideoAndRunsNothing) {
    // Reuse needs no FFmpeg. This one is here as a tripwire: a call to it would be recorded, and
    // the last check wants that record empty.
    failing_ffmpeg(1);
    const QString folder = dir.filePath("clip - extracted images");
    QDir().mkpath(folder);
    // Two of the three count as final images: the one named after another video, with its
    // extension in capitals, is taken, while the "_tmp_" one is passed over. The files are empty,
    // so their names alone decide.
    for (const char* name :
         {"clip_00-00-00-000.jpg", "other_00-00-05-000.JPG", "clip_tmp_00001.jpg"}) {
        QFile file(folder + "/" + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    options.set_flag(Opt::bypass_existing_var, true);
    BatchOutputNames names;
    EXPECT_EQ(run_one_video(context, options, dir.filePath("clip.mov"), {5.0, 92, {}, {}}, {2, 4},
                            false, names)
                  .images,
              2);
    // The whole sequence is compared, so order matters: started, log, images, progress, status.
    // Progress counts finished videos: the second of four gives 2 / 4 = 50 percent.
    EXPECT_EQ(events.take_all(),
              (std::deque<EngineEvent>{VideoStartedEvent{2, 4, "clip.mov"},
                                       LogEvent{"clip.mov: reusing 2 existing extracted file(s)"},
                                       ImagesSavedEvent{{folder + "/clip_00-00-00-000.jpg",
                                                         folder + "/other_00-00-05-000.JPG"}},
                                       ProgressEvent{50.0, {}},
                                       StatusEvent{"clip.mov: reused existing JPG files", false}}));
    EXPECT_TRUE(testing::scripted_calls(tool_dir.path()).isEmpty());
}

// With GPU decoding on: no decoder was reached, so no CPU run follows and no GPU is blamed.
TEST_F(PerVideo, VideosFFmpegCannotReadFailWithTheCauseFirst) {
    context.ffmpeg_path = testing::ffmpeg9_wrapper();
    context.ffprobe_path = testing::ffprobe9_wrapper();
    // An mp4 that opens well but has only an audio stream, so the failure comes from the missing
    // picture and not from a damaged file.
    const QString sound = dir.filePath("sound only.mp4");
    testing::make_test_video(sound, {"-f", "lavfi", "-i", "sine=duration=1", "-c:a", "aac"});
    const QString sound_failure = failure_of(sound);
    EXPECT_TRUE(sound_failure.startsWith(
        "FFmpeg could not read sound only.mp4 as a video: it holds no video stream.\n\n"))
        << sound_failure.toStdString();
    // The stream FFmpeg was asked for, in its own words, must still stand below the plain
    // sentence.
    EXPECT_TRUE(sound_failure.contains("0:v:0")) << sound_failure.toStdString();

    // An empty .mp4: FFmpeg's error lines, ending with the cause, without its notes on its
    // own options and on the format it guessed.
    QFile(dir.filePath("empty.mp4")).open(QIODevice::WriteOnly);
    // Four lines: the sentence with the cause, a blank one, then two lines of FFmpeg's own. An
    // extra note let through would change the count.
    QStringList empty_failure = failure_of(dir.filePath("empty.mp4")).split('\n');
    ASSERT_EQ(empty_failure.size(), 4) << empty_failure.join('\n').toStdString();
    EXPECT_EQ(empty_failure[0],
              "FFmpeg could not read empty.mp4 as a video: Invalid data found when processing "
              "input.");
    // Only the ending is compared because the bracketed prefix holds a memory address that differs
    // from run to run.
    EXPECT_TRUE(empty_failure[2].endsWith("] moov atom not found"));
    EXPECT_TRUE(empty_failure[3].endsWith("empty.mp4: Invalid data found when processing input"));

    // This file is never made, which gives a third cause: the path itself is missing.
    const QString vanished = failure_of(dir.filePath("gone.mp4"));
    EXPECT_TRUE(vanished.startsWith(
        "FFmpeg could not read gone.mp4 as a video: No such file or directory."))
        << vanished.toStdString();
    EXPECT_TRUE(logged().filter("GPU failed").isEmpty());
}

// A machine without a GPU: FFmpeg says so and decodes on the CPU, and so does Vistrel.
TEST_F(PerVideo, AMachineWithoutAGpuDecoderSaysTheImagesWereMadeOnTheCpu) {
    // The wrapper is installed in a folder of its own with the "no_gpu_device" behaviour. GPU
    // decoding stays on in the options, so the run asks for it and has to notice that it was not
    // given.
    QTemporaryDir tools;
    testing::install_ffmpeg9(tools.path(), {"no_gpu_device"});
    context.ffmpeg_path = tools.filePath("ffmpeg9");
    context.ffprobe_path = tools.filePath("ffprobe9");
    const QString video = dir.filePath("clip.mp4");
    testing::make_test_video(video, {"-f", "lavfi", "-i", "testsrc=duration=3:size=32x24:rate=25",
                                     "-pix_fmt", "yuv420p"});
    // The video lasts 3 s. An interval of 2 s gives images at 0 and 2 s, hence two; the scene cut
    // detector finds no cut and saves one image for the single shot. Both modes must word the
    // fallback alike.
    for (const auto& [mode, done] : std::vector<std::pair<QString, QString>>{
             {"interval", "saved 2 JPG file(s)"}, {"scene cut detector", "saved 1 JPG file(s)"}}) {
        SCOPED_TRACE(mode.toStdString());
        options.set_text(Opt::extract_mode_var, mode);
        BatchOutputNames names;
        run_one_video(context, options, video, {2.0, 92, {}, {}}, {1, 1}, false, names);
        const QStringList lines = said();
        // The notice must come once for each run. The count holds on the second pass because
        // said() hands over only what came since it was last asked.
        EXPECT_EQ(lines.filter("clip.mp4: no GPU decoder available, decoding on CPU").size(), 1)
            << lines.join('\n').toStdString();
        EXPECT_TRUE(lines.contains("clip.mp4: done on CPU (no GPU decoder available), " + done))
            << lines.join('\n').toStdString();
        EXPECT_TRUE(lines.filter("GPU failed").isEmpty());
        // The second mode has to start without the first one's images, or its results would share
        // a folder with them.
        QDir(dir.filePath("clip - extracted images")).removeRecursively();
    }
}

TEST_F(PerVideo, AFailedVideoLeavesNoFolderItMadeAndKeepsOneThatStood) {
    options.set_flag(Opt::use_gpu_var, false);
    failing_ffmpeg(1);
    // Proves that the run failed; without it the missing folder below could also mean that nothing
    // was tried.
    EXPECT_NE(failure_of(dir.filePath("Broken.mp4")), "<no failure>");
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("Broken - extracted images")));

    const QString kept = dir.filePath("Kept - extracted images");
    // This folder is empty but was there before the run, so emptiness alone must not be a reason
    // to delete it.
    QDir().mkpath(kept);
    EXPECT_NE(failure_of(dir.filePath("Kept.mp4")), "<no failure>");
    EXPECT_TRUE(QFileInfo(kept).isDir());
}

TEST_F(PerVideo, ASpanWithoutAFrameFailsWithBothTimesAndLeavesNothing) {
    context.ffmpeg_path = testing::ffmpeg9_wrapper();
    context.ffprobe_path = testing::ffprobe9_wrapper();
    options.set_flag(Opt::use_gpu_var, false);
    const QString video = dir.filePath("clip.mp4");
    testing::make_test_video(video, {"-f", "lavfi", "-i", "testsrc=duration=2:size=64x48:rate=25"});
    // Like failure_of, but with In and Out, the short real video and a manifest asked for, so that
    // a manifest left behind would show up as a remaining folder.
    const auto failure = [&](std::optional<double> in, std::optional<double> out) {
        try {
            BatchOutputNames names;
            run_one_video(context, options, video, {1.0, 92, in, out}, {1, 1}, true, names);
        } catch (const PipelineError& error) {
            return error.message();
        }
        // Both returns must have the same type for the lambda's return type to be deduced; a bare
        // string literal here would not compile beside the QString above.
        return QStringLiteral("<no failure>");
    };
    // The video has 50 frames, 0.04 s apart, the last at 1.96 s. In at 60 s is far outside, and In
    // at exactly 2 s already counts as past the end. The span 1.01 to 1.02 lies between frame 25
    // at 1.00 s and frame 26 at 1.04 s, so it is inside the video yet holds nothing.
    const struct {
        std::optional<double> in, out;
        const char* text;
    } cases[] = {
        {60, std::nullopt, "In 00:01:00.000 is past the end of clip.mp4 (00:00:02.000)"},
        {2, std::nullopt, "In 00:00:02.000 is past the end of clip.mp4 (00:00:02.000)"},
        {1.01, 1.02,
         "In 00:00:01.010 and Out 00:00:01.020 hold no frame of clip.mp4 (a frame every 0.04 s)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(failure(c.in, c.out), c.text);
        EXPECT_FALSE(QFileInfo::exists(dir.filePath("clip - extracted images")));
    }
    // A span of one frame still gives it.
    EXPECT_EQ(failure(1.01, 1.05), "<no failure>");
}

TEST_F(PerVideo, CancelLeavesNoTemporaryImagesBehind) {
    QTemporaryDir tools;
    // The "realtime" wrapper slows FFmpeg down, and with a video of 60 s this leaves time for the
    // cancel to land while images are still being written.
    testing::install_ffmpeg9(tools.path(), {"realtime"});
    context.ffmpeg_path = tools.filePath("ffmpeg9");
    context.ffprobe_path = tools.filePath("ffprobe9");
    options.set_flag(Opt::use_gpu_var, false);
    const QString video = dir.filePath("Slow.mp4");
    testing::make_test_video(video, {"-f", "lavfi", "-i", "testsrc=duration=60:size=32x24:rate=25",
                                     "-pix_fmt", "yuv420p"});
    const QString folder = dir.filePath("Slow - extracted images");
    // The window thread presses Cancel once the run has written images.
    std::atomic<bool> returned{false};
    std::thread window_thread([&] {
        // Two temporary images prove that there is something to clean up. The returned flag is the
        // way out if the run ends before that many appear; it is atomic because two threads use
        // it.
        while (!returned && list_temp_images(folder, "Slow", "jpg").size() < 2) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        control.request_cancel();
    });
    BatchOutputNames names;
    // An interval of 0.04 s is one image per frame at 25 frames a second, so temporary images
    // build up quickly.
    const VideoResult result =
        run_one_video(context, options, video, {0.04, 92, {}, {}}, {1, 1}, false, names);
    // Must be set before the join: if the run ended early, the other thread would go on waiting
    // for images and the join would not return.
    returned = true;
    window_thread.join();
    EXPECT_EQ(result.end, VideoEnd::cancelled);
    EXPECT_FALSE(QFileInfo::exists(folder)) << "made by this run and left empty";
}

TEST_F(PerVideo, LongNamesAreCutSoTheImagesGetTheirNames) {
    // The lengths below are chosen for a limit of 255 units a name, and the accented cases differ
    // once that limit is counted in bytes on a system that presents itself as Windows.
    if (testing::under_wine()) {
        GTEST_SKIP() << "Wine's files live on a Linux file system: 255 bytes a name";
    }
    context.ffmpeg_path = testing::ffmpeg9_wrapper();
    context.ffprobe_path = testing::ffprobe9_wrapper();
    options.set_flag(Opt::use_gpu_var, false);
    options.set_flag(Opt::frame_number_names_var, true);
    // Three characters of three UTF-8 bytes each, repeated to 78 characters. This tells a limit
    // counted in bytes from one counted in characters.
    const QString japanese = QString::fromUtf8("\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e").repeated(26);
    // In bytes, the names are 236 and 77 x 3 = 231 long. The folder's ending adds 19, giving 255
    // and 250, which still fit. An image's ending, such as "_00-00-00-000_f000000.jpg", adds 25,
    // giving 261 and 256, which do not. The cut therefore has to allow for the image names, not
    // just the folder.
    for (const QString& name : {QString(236, 'L'), japanese.left(77)}) {
        const QString video = dir.filePath(name + ".mp4");
        testing::make_test_video(
            video,
            {"-f", "lavfi", "-i", "testsrc=duration=2:size=32x24:rate=25", "-pix_fmt", "yuv420p"});
        BatchOutputNames names;
        EXPECT_EQ(
            run_one_video(context, options, video, {1.0, 92, {}, {}}, {1, 1}, false, names).images,
            2);
        // The expected names come from the same helpers the program offers, so the test pins that
        // folder, images and log agree on one base name, not where exactly it is cut.
        const QString base = fit_base_name(name);
        const QDir folder(dir.filePath(output_folder_name(base)));
        // The folder must hold these two files and no others; the second image, at 1 s, is frame
        // 25.
        EXPECT_EQ(folder.entryList(QDir::Files), QStringList({base + "_00-00-00-000_f000000.jpg",
                                                              base + "_00-00-01-000_f000025.jpg"}));
        EXPECT_TRUE(logged().contains(QFileInfo(video).fileName() +
                                      ": name too long for the file system; saving to \"" +
                                      output_folder_name(base) + "\""));
    }
}

TEST_F(PerVideo, NamesWithPercentSignsReachEveryTextAsTheyAre) {
    context.ffmpeg_path = testing::ffmpeg9_wrapper();
    context.ffprobe_path = testing::ffprobe9_wrapper();
    options.set_flag(Opt::use_gpu_var, false);
    // QString::arg would take %1, %2, %20 and %L1 in a name for places to fill if the name were
    // put in before a later argument, and printf-style formatting would shrink %% to one sign.
    // Each name here would come out changed by one of these.
    for (const QString name :
         {"clip%1x.mp4", "Interview%2C%20part%201.mp4", "a%%b.mp4", "x%L1y.mp4"}) {
        const QString video = dir.filePath(name);
        testing::make_test_video(
            video,
            {"-f", "lavfi", "-i", "testsrc=duration=2:size=32x24:rate=25", "-pix_fmt", "yuv420p"});
        QStringList texts;
        // The order matters: the second pass has nothing to reuse but the two images the first one
        // saved.
        for (const bool bypass : {false, true}) {  // the extraction road, then the reuse road
            options.set_flag(Opt::bypass_existing_var, bypass);
            BatchOutputNames names;
            EXPECT_EQ(
                run_one_video(context, options, video, {1.0, 92, {}, {}}, {1, 1}, false, names)
                    .images,
                2);
            texts << said();
        }
        for (const QString& expected : {name + ": done on CPU, saved 2 JPG file(s)",
                                        name + ": reusing 2 existing extracted file(s)",
                                        name + ": reused existing JPG files"}) {
            EXPECT_TRUE(texts.contains(expected)) << expected.toStdString() << "\n"
                                                  << texts.join('\n').toStdString();
        }
    }
}

TEST_F(PerVideo, ReviewOutputsAreMadeAndReportedOnBothRoads) {
    context.ffmpeg_path = testing::ffmpeg9_wrapper();
    context.ffprobe_path = testing::ffprobe9_wrapper();
    // Replaces the fixture's made-up runtime with what the real FFmpeg reports, since the review
    // video is really encoded here.
    context.ffmpeg_runtime = probe_runtime(testing::ffmpeg9_wrapper());
    options.set_flag(Opt::use_gpu_var, false);
    options.set_flag(Opt::generate_contact_sheet_var, true);
    options.set_flag(Opt::contact_sheet_pdf_var, true);
    options.set_flag(Opt::generate_review_video_var, true);
    const QString video = dir.filePath("Holiday.mp4");
    testing::make_test_video(video, {"-f", "lavfi", "-i", "testsrc=duration=3:size=64x48:rate=25",
                                     "-pix_fmt", "yuv420p"});
    // The texts are read anew on each pass, so the reuse road has to report the sheet, the PDF and
    // the review video itself and cannot lean on the first pass.
    for (const bool bypass : {false, true}) {  // extracted, then reused
        options.set_flag(Opt::bypass_existing_var, bypass);
        BatchOutputNames names;
        EXPECT_EQ(
            run_one_video(context, options, video, {1.0, 92, {}, {}}, {1, 1}, false, names).images,
            3);
        const QStringList texts = said();
        EXPECT_TRUE(
            texts.contains("Holiday.mp4: contact sheet saved in destination folder with PDF"))
            << texts.join('\n').toStdString();
        // Paths as the system writes them (backslashes on Windows).
        const auto native = [this](const char* name) {
            return QDir::toNativeSeparators(dir.filePath(name));
        };
        EXPECT_TRUE(texts.contains("Contact sheet: " + native("Holiday_contactsheet.jpg")));
        EXPECT_TRUE(texts.contains("PDF: " + native("Holiday_contactsheet.pdf")));
        EXPECT_TRUE(texts.contains("Holiday.mp4: review video created next to source video"));
        EXPECT_TRUE(
            texts.contains("Review video: " + native("Holiday_review_h265_1280px_8fps.mp4")));
    }
    // Three images in one row of three on the medium page, beside the video.
    EXPECT_EQ(QImage(dir.filePath("Holiday_contactsheet.jpg")).size(),
              QSize(2400, 120 + 56 + 419 + 54 + 100));

    // A video whose run wrote no image (an FFmpeg that ends well without one) says so in the
    // log.
    const QString empty = dir.filePath("Empty.mp4");
    // A proper video, made before the FFmpeg in the context is swapped, so the lack of images
    // comes from the extraction alone.
    testing::make_test_video(empty, {"-f", "lavfi", "-i", "testsrc=duration=3:size=64x48:rate=25",
                                     "-pix_fmt", "yuv420p"});
    // The loop above left this on, and the reuse road is not the one meant here.
    options.set_flag(Opt::bypass_existing_var, false);
    // Exits with 0 and prints nothing. That is a success with no images: the run returns a count
    // of 0 where an exit code of 1 would have thrown.
    context.ffmpeg_path =
        testing::make_scripted_tool(tool_dir.path(), "ffmpeg9", {{"other", {{}, {}, 0}}});
    BatchOutputNames names;
    EXPECT_EQ(
        run_one_video(context, options, empty, {1.0, 92, {}, {}}, {1, 1}, false, names).images, 0);
    const QStringList empty_log = logged();
    EXPECT_TRUE(empty_log.contains("Empty.mp4: no final files available for contact sheet"));
    EXPECT_TRUE(empty_log.contains("Empty.mp4: no final files available for review video"));
}

// Out of shot mode the lists hold the span as one clip with a mark at each image, counted from
// the timecode the video is tagged with; a video whose frames come unevenly is counted at its
// average rate, which the log says once; a list that cannot be written fails the video as the
// manifest does, its images kept.
TEST_F(PerVideo, ShotListsMarkEachIntervalImageAndFailAsTheManifestDoes) {
    context.ffmpeg_path = testing::ffmpeg9_wrapper();
    context.ffprobe_path = testing::ffprobe9_wrapper();
    context.ffmpeg_runtime = probe_runtime(testing::ffmpeg9_wrapper());
    options.set_flag(Opt::use_gpu_var, false);
    // An empty optional means the text was accepted; otherwise the lists would not be asked for
    // and the checks below would mislead.
    ASSERT_EQ(set_option_from_text(options, Opt::shot_list_var, "edl,otio"), std::nullopt);
    const QString tagged = dir.filePath("Tagged.mov");
    testing::make_test_video(tagged, {"-f", "lavfi", "-i", "testsrc=duration=3:size=64x48:rate=25",
                                      "-timecode", "01:00:00:00", "-pix_fmt", "yuv420p"});
    const auto run = [this](const QString& video) {
        BatchOutputNames names;
        return run_one_video(context, options, video, {1.0, 92, {}, {}}, {1, 1}, false, names);
    };
    const VideoResult result = run(tagged);
    ASSERT_EQ(result.images, 3);
    ASSERT_EQ(result.review.shot_lists.size(), 2);
    // One hour at 25 frames a second is 90000, where the tagged timecode starts, and 3 s add 75.
    // The end, 90075, is the frame after the last one. The marks are the names of the three
    // images.
    const std::vector<testing::ReadEdit> span{
        {90000, 90075, 0, 0, testing::file_names(result.records).split(" ")}};
    const QDir folder(result.output.output_dir);
    EXPECT_EQ(testing::read_otio(testing::read_text(folder.filePath("Tagged_shots.otio")), {25, 1}),
              span);
    const QString edl = testing::read_text(folder.filePath("Tagged_shots.edl"));
    std::vector<testing::ReadEdit> recorded = span;
    // The two formats differ in one value: the clip's place on the timeline is 0 in the OTIO file,
    // while the EDL records it at the source timecode.
    recorded[0].record_in = 90000;
    EXPECT_EQ(testing::read_edl(edl, 25), recorded);
    // The mark of the image at 2 s is the start timecode plus two seconds, and the line must end
    // in CR LF.
    EXPECT_TRUE(edl.contains("* LOC: 01:00:02:00 YELLOW  Tagged_00-00-02-000.jpg\r\n"));
    // Written although the run was not asked for a manifest: the last flag passed to it is false.
    EXPECT_TRUE(QFileInfo::exists(folder.filePath("Tagged_manifest.csv")));  // what reuse reads

    const QString uneven = dir.filePath("Uneven.mp4");
    // From frame 25 on, times are pushed back by 12 frames: frame 24 stands at 0.96 s and frame 25
    // at 37 / 25 = 1.48 s. The vfr mode keeps that gap; a constant rate would fill it with
    // repeated frames and make the video even again.
    testing::make_test_video(
        uneven, {"-f", "lavfi", "-i", "testsrc=duration=3:size=64x48:rate=25", "-vf",
                 "setpts='(N+12*gte(N\\,25))/25/TB'", "-fps_mode", "vfr", "-pix_fmt", "yuv420p"});
    ASSERT_EQ(run(uneven).review.shot_lists.size(), 2);
    // Two lists are written, but the notice about the rate may come only once.
    EXPECT_EQ(logged()
                  .filter("Uneven.mp4: variable frame rate: the shot lists count frames at "
                          "its average rate")
                  .size(),
              1);

    ASSERT_TRUE(QFile::remove(folder.filePath("Tagged_shots.edl")));
    // A folder with something inside now has the list's name, so the file can neither be opened
    // for writing nor simply take the folder's place.
    ASSERT_TRUE(folder.mkpath("Tagged_shots.edl/in the way"));
    // The images are finished before the list fails, so the failure comes back inside the result,
    // next to the count and the records, instead of as an exception that would lose them.
    const VideoResult failed = run(tagged);
    EXPECT_EQ(failed.images, 3);
    ASSERT_TRUE(failed.failure.has_value());
    EXPECT_TRUE(failed.failure->contains("Tagged_shots.edl")) << failed.failure->toStdString();
    EXPECT_TRUE(QFileInfo::exists(failed.records.at(2).path));
}

TEST_F(PerVideo, AnOutputFolderThatCannotBeMadeFailsWithTheSystemsWords) {
    // A file already stands where the folder would go.
    QFile blocker(dir.filePath("clip - extracted images"));
    // Opening for writing creates the file. No FFmpeg is given in this test, yet the message must
    // be about the folder.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    const QString failure = failure_of(dir.filePath("clip.mp4"));
    EXPECT_TRUE(failure.contains("clip - extracted images")) << failure.toStdString();
    EXPECT_TRUE(QFileInfo(blocker.fileName()).isFile());  // and it is left alone
}

}  // namespace
}  // namespace vistrel

namespace vistrel {
namespace {

TEST_F(PerVideo, TheSeekingRoadRetriesOnTheCpuAndNamesItsImagesAsTheFullDecode) {
    QTemporaryDir tools;
    // This wrapper makes hardware decoding fail, which forces the CPU retry on the seeking road as
    // well.
    testing::install_ffmpeg9(tools.path(), {"fail_hwaccel"});
    context.ffmpeg_path = tools.filePath("ffmpeg9");
    context.ffprobe_path = tools.filePath("ffprobe9");
    context.ffmpeg_runtime = probe_runtime(*context.ffmpeg_path);
    options.set_flag(Opt::use_gpu_var, true);
    options.set_flag(Opt::frame_number_names_var, true);
    const QString video = dir.filePath("Keys.mp4");
    // A keyframe at least every 25 frames means at most 1 s between them at this rate; that is the
    // spacing the log gives as its ground for seeking.
    testing::make_test_video(video, {"-f", "lavfi", "-i", "testsrc=duration=30:size=32x24:rate=25",
                                     "-g", "25", "-pix_fmt", "yuv420p"});
    BatchOutputNames names;
    // Every 2 s from In at 0.5 s gives 0.5, 2.5, 4.5 and 6.5; the next, 8.5, is beyond Out at 7 s.
    EXPECT_EQ(
        run_one_video(context, options, video, {2.0, 92, 0.5, 7.0}, {1, 1}, false, names).images,
        4);
    // The choice of road is logged once, before the GPU attempt, and is not announced again for
    // the retry.
    EXPECT_EQ(logged(), QStringList({"Keys.mp4: keyframes at most 1 s apart: reading each image "
                                     "by seeking",
                                     "Keys.mp4: starting with GPU decode",
                                     "Keys.mp4: GPU failed, retrying on CPU"}));
    // Each time falls halfway between two frames, 0.5 x 25 = 12.5, and the lower number is used:
    // 12, 62, 112, 162. The time in the name stays the one asked for, 0.500 s, though frame 12
    // stands at 0.48 s.
    EXPECT_EQ(QDir(dir.filePath("Keys - extracted images")).entryList(QDir::Files),
              QStringList({"Keys_00-00-00-500_f000012.jpg", "Keys_00-00-02-500_f000062.jpg",
                           "Keys_00-00-04-500_f000112.jpg", "Keys_00-00-06-500_f000162.jpg"}));
}

}  // namespace
}  // namespace vistrel
