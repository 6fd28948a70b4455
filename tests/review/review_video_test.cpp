/*
 * Checks how still images become an H.265 review video, from the concat list given to FFmpeg up to
 * the messages a batch shows. review_concat_list writes the list, generate_review_video runs the
 * encoders over it, and make_review_outputs wraps that call and reports the result as log lines
 * instead of exceptions. Success, failure of the encoders and a stop are each driven with real,
 * scripted or hanging tools. In the direct runs the hidden list file must be gone afterwards, and
 * after a failure or a stop so must the partly written video.
 */
#include "review/review_video.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <chrono>
#include <thread>

#include "core/errors.h"
#include "core/platform.h"
#include "review/review_outputs.h"
#include "support/engine_fixture.h"
#include "support/qt_printers.h"
#include "support/tools.h"

namespace vistrel {
namespace {

TEST(ReviewVideoList, ExactlyAsFFmpegsConcatFormatWants) {
    QTemporaryDir dir;
    const QString plain = dir.filePath("clip_00-00-00-000.jpg");
    const QString quoted = dir.filePath("it's here.jpg");
    for (const QString& path : {plain, quoted}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // Native paths and line ends, as FFmpeg of the platform reads them.
    const QByteArray root =
        QDir::toNativeSeparators(QFileInfo(dir.path()).canonicalFilePath()).toUtf8();
    const QByteArray sep = QDir::toNativeSeparators("/").toUtf8();
    const QByteArray eol = platform_line_end();
    // One frame at 8 fps lasts 1/8 = 0.125000 s. The last image is named a second time without a
    // duration, because FFmpeg's concat format may otherwise not honour the duration of the final
    // entry. The expected root is the canonical path, so a temporary folder reached through a link
    // still matches.
    EXPECT_EQ(review_concat_list({plain}, 8), "file '" + root + sep + "clip_00-00-00-000.jpg'" +
                                                  eol + "duration 0.125000" + eol + "file '" +
                                                  root + sep + "clip_00-00-00-000.jpg'" + eol);
    // At 12 fps a frame lasts 1/12 = 0.083333 s. An apostrophe cannot be escaped inside single
    // quotes, so the name closes the quote, adds \' and opens it again. With two images, the
    // second alone is repeated at the end.
    EXPECT_EQ(review_concat_list({plain, quoted}, 12),
              "file '" + root + sep + "clip_00-00-00-000.jpg'" + eol + "duration 0.083333" + eol +
                  "file '" + root + sep + "it'\\''s here.jpg'" + eol + "duration 0.083333" + eol +
                  "file '" + root + sep + "it'\\''s here.jpg'" + eol);
    EXPECT_TRUE(review_concat_list({plain}, 24).contains("duration 0.041667" + eol));
    // A line break would let the rest of the name become a directive of its own.
    EXPECT_THROW(review_concat_list({dir.filePath("a\nfile '/etc/passwd'.jpg")}, 8), PipelineError);
}

class ReviewVideo : public testing::EngineFixture {
  protected:
    // Makes 640x360 stills from FFmpeg's test pattern. At one frame a second, seeking to second i
    // gives each still a different frame, and the limit of one frame ends a source that would
    // otherwise run on without end.
    QStringList images(int count) {
        QStringList paths;
        for (int i = 0; i < count; ++i) {
            paths << dir.filePath(QStringLiteral("clip_%1.jpg").arg(i));
            testing::make_test_video(paths.last(),
                                     {"-f", "lavfi", "-i", "testsrc=size=640x360:rate=1", "-ss",
                                      QString::number(i), "-frames:v", "1"});
        }
        return paths;
    }

    // Returns codec, width and height of the first video stream as one line, such as
    // "hevc,1280,720"; p=0 leaves out the section name. If ffprobe prints nothing the result is
    // empty, and the caller's comparison fails.
    QString probe(const QString& video) {
        QProcess ffprobe;
        ffprobe.start(testing::ffprobe9_wrapper(),
                      {"-v", "error", "-select_streams", "v:0", "-show_entries",
                       "stream=codec_name,width,height", "-of", "csv=p=0", video});
        ffprobe.waitForFinished(60000);
        return QString::fromUtf8(ffprobe.readAllStandardOutput()).trimmed();
    }
};

TEST_F(ReviewVideo, HardwareEncodersFailHereAndLibx265MakesTheVideo) {
    const auto runtime = probe_runtime(testing::ffmpeg9_wrapper());
    const QString video = dir.filePath("clip.mp4");
    const QStringList stills = images(3);
    // With the options untouched the video is 1280 pixels wide at 8 fps, so the 640x360 stills are
    // scaled up to 1280x720 with their shape kept.
    const QString landscape = generate_review_video(review_video_choices(options), events, control,
                                                    testing::ffmpeg9_wrapper(), runtime, video,
                                                    "clip", stills, dir.path());
    EXPECT_EQ(landscape, dir.filePath("clip_review_h265_1280px_8fps.mp4"));
    EXPECT_EQ(probe(landscape), "hevc,1280,720");
    EXPECT_TRUE(said().contains("Review encoder selected: libx265"));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(".clip_concat.txt")));

    options.set_text(Opt::review_video_width_var, "vertical 1080x1920 autocrop");
    options.set_text(Opt::review_video_crop_mode_var, "face detect");
    options.set_text(Opt::review_video_fps_var, "24");
    const QString vertical = generate_review_video(review_video_choices(options), events, control,
                                                   testing::ffmpeg9_wrapper(), runtime, video,
                                                   "clip", stills, dir.path());
    // The name carries the crop that was really used, not the one asked for: face detection was
    // chosen, but the fallback makes it "centercrop".
    EXPECT_EQ(vertical, dir.filePath("clip_review_h265_vertical_centercrop_24fps.mp4"));
    EXPECT_EQ(probe(vertical), "hevc,1080,1920");
    // testsrc has no face: the centre crop, said in the log.
    EXPECT_TRUE(said().contains(
        opencv_available()
            ? "Face detect found no usable face, falling back to center crop for vertical "
              "review video."
            : "OpenCV not installed, falling back to center crop for vertical review video."));
}

TEST_F(ReviewVideo, EveryEncoderFailingLeavesNothingBehind) {
    QTemporaryDir tools;
    const QString failing = testing::make_scripted_tool(
        tools.path(), "ffmpeg9", {{"other", {{}, "Unknown encoder\nsecond line\n", 1}}});
    // The runtime is written by hand so that two encoders are on offer whatever the machine has.
    // Their order here is the order in which the error message lists them.
    const FFmpegRuntime runtime{{9, 0, 0}, "ffmpeg version 9.0", {}, {"hevc_nvenc", "libx265"}};
    const QStringList stills = images(1);
    try {
        generate_review_video(review_video_choices(options), events, control, failing, runtime,
                              dir.filePath("clip.mp4"), "clip", stills, dir.path());
        // Reached when nothing was thrown. A try block is used because the message is compared
        // too, not just the type.
        FAIL();
    } catch (const PipelineError& error) {
        // Each encoder adds its name and its error output, inner line breaks kept and the trailing
        // one trimmed.
        EXPECT_EQ(error.message(),
                  "All H.265 encoders failed.\n"
                  "hevc_nvenc: Unknown encoder\nsecond line\n"
                  "libx265: Unknown encoder\nsecond line");
    }
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("clip_review_h265_1280px_8fps.mp4")));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(".clip_concat.txt")));
    // Two calls for two encoders: a failure moves on to the next one without a second try.
    EXPECT_EQ(testing::scripted_calls(tools.path()).size(), 2);
}

TEST_F(ReviewVideo, ClosingTheWindowStopsAnEncodeAndLeavesNothing) {
    // An encoder that hangs: Cancel would let it run, closing the window stops it.
    const QString hanging = testing::make_hanging_tool(dir.path(), "ffmpeg9", true);
    RunControl batch;
    // The encoder gets a control of its own that follows the batch's exit request, so the stop
    // below has to travel from batch to encoder.
    ExitFollowingControl encoder(batch);
    const QStringList stills = images(1);
    // generate_review_video blocks this thread until the encoder ends, so the exit has to be
    // requested from another one. Waiting for the output file makes sure the stop arrives in the
    // middle of an encode and not before it.
    std::thread window_thread([&] {
        // Once the encoder has begun its output file, the window closes.
        while (!QFileInfo::exists(dir.filePath("clip_review_h265_1280px_8fps.mp4"))) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        batch.request_exit();
    });
    // A stop has its own exception type, which lets callers tell it from an encoder failure.
    EXPECT_THROW(generate_review_video(review_video_choices(options), events, encoder.control(),
                                       hanging, FFmpegRuntime{{9, 0, 0}, "x", {}, {"libx265"}},
                                       dir.filePath("clip.mp4"), "clip", stills, dir.path()),
                 StoppedError);
    // The thread uses locals of this test by reference, and destroying a std::thread that was not
    // joined ends the program.
    window_thread.join();
    // The window thread saw this file before it asked for the exit, so its absence now shows that
    // it was deleted.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("clip_review_h265_1280px_8fps.mp4")));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(".clip_concat.txt")));
}

TEST_F(ReviewVideo, ReportedAsTheBatchShowsIt) {
    context.ffprobe_path = std::nullopt;
    context.ffmpeg_runtime = std::nullopt;
    options.set_flag(Opt::generate_review_video_var, true);
    ReviewInputs inputs{dir.filePath("clip.mp4"), "clip", {}, "clip.mp4", dir.path()};
    inputs.review_video = review_video_choices(options);
    // The inputs hold no images yet, so this call logs one line and makes no video; the same
    // inputs are filled and used again below.
    make_review_outputs(context, inputs);
    EXPECT_EQ(said(), QStringList({"clip.mp4: no final files available for review video"}));

    for (const QString& image : images(2)) {
        inputs.images.push_back({image, 0, 0});
    }
    make_review_outputs(context, inputs);
    const QStringList texts = said();
    EXPECT_TRUE(texts.contains("clip.mp4: review video created next to source video"));
    EXPECT_TRUE(texts.contains("Review video: " + QDir::toNativeSeparators(dir.filePath(
                                                      "clip_review_h265_1280px_8fps.mp4"))));

    // Stopped by the user (the window closing, a second Ctrl-C): stopped, not failed.
    QFile::remove(dir.filePath("clip_review_h265_1280px_8fps.mp4"));
    // From here the encoder hangs, so the call can return only if the exit request is obeyed.
    context.ffmpeg_path = testing::make_hanging_tool(dir.path(), "ffmpeg9", true);
    context.ffmpeg_runtime = FFmpegRuntime{{9, 0, 0}, "x", {}, {"libx265"}};
    // Requested before the call, so no second thread is needed here.
    control.request_exit();
    make_review_outputs(context, inputs);
    const QStringList stopped = said();
    EXPECT_TRUE(stopped.contains("clip.mp4: review video stopped"))
        << stopped.join('\n').toStdString();
    // Looks through all the lines, so a stop that was also reported as a failure would be caught.
    EXPECT_TRUE(stopped.filter("failed").isEmpty()) << stopped.join('\n').toStdString();
}

}  // namespace
}  // namespace vistrel
