// The seeking road of interval mode against the full decode, on counter videos whose frames
// show their own times.
#include "extract/roads/seeking_road.h"
#include "extract/roads/roads.h"
#include "extract/video_planner.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <map>
#include <thread>

#include "extract/final_images.h"
#include "ffmpeg_runtime/video_probe.h"
#include "support/engine_fixture.h"
#include "support/qt_printers.h"
#include "support/tools.h"

namespace vistrel {
namespace {

using Files = std::map<QString, QByteArray>;

class IntervalSeek : public testing::EngineFixture {
  protected:
    void SetUp() override { options.set_text(Opt::output_format_var, "png"); }

    // A counter video: each frame shows its time; `keyframes` frames from one keyframe to the
    // next; `uneven` moves every odd frame 30 ms late (ten frames a second); `encoder` adds
    // the encoder's own options.
    QString counter(const QString& name, const QString& rate, int seconds, int keyframes,
                    bool uneven = false, const QStringList& encoder = {}) {
        const QString video = dir.filePath(name);
        QStringList options = {
            "-f", "lavfi", "-i",
            QStringLiteral("testsrc=s=96x72:r=%1:d=%2:decimals=2").arg(rate).arg(seconds)};
        if (uneven) {
            options << "-vf"
                    << "settb=1/1000,setpts='round((N/10+0.03*mod(N,2))/TB)'"
                    << "-fps_mode"
                    << "vfr"
                    << "-enc_time_base"
                    << "1/1000";
        }
        options << "-c:v"
                << "libx264"
                << "-g" << QString::number(keyframes) << "-pix_fmt"
                << "yuv420p" << encoder;
        testing::make_test_video(video, options);
        return video;
    }

    KeyframeSample keyframes_of(const QString& video) {
        return get_video_metadata(control, context.ffprobe_path, video, 60).keyframes;
    }

    VideoPlan plan_for(const QString& video, const QString& folder, double interval,
                       std::optional<double> in_sec, std::optional<double> out_sec) {
        const VideoProbe metadata = get_video_metadata(control, context.ffprobe_path, video, 60);
        EXPECT_TRUE(metadata.fps && metadata.duration);
        const VideoOutput output{"clip", dir.filePath(folder), false, {}};
        create_output_dir(output.output_dir);
        return make_video_plan(read_plan_choices(options), {interval, 92, in_sec, out_sec}, video,
                               metadata, output);
    }

    // `plan`'s images by `road`, on the CPU.
    RoadResult run_on(VideoPlan plan, Road road) {
        plan.use_gpu = false;
        plan.road = road;
        return run_road(context, plan, road_for(plan));
    }

    // The images of the full decode, by temporary name.
    Files full_decode(const QString& video, double interval, std::optional<double> in_sec,
                      std::optional<double> out_sec = std::nullopt) {
        const QString folder = QStringLiteral("full%1").arg(++runs);
        const VideoPlan plan = plan_for(video, folder, interval, in_sec, out_sec);
        const RoadResult decoded = run_on(plan, PlainRoad{});
        EXPECT_EQ(decoded.end, RoadResult::End::done)
            << decoded.error_tail.join('\n').toStdString();
        return files_in(folder);
    }

    // Every frame of a video as the images are written, in order, decoded from its start
    // without a seek: what each image is held to.
    std::vector<QByteArray> every_frame(const QString& video) {
        const QString folder = dir.filePath("every_frame");
        EXPECT_TRUE(QDir().mkpath(folder));
        testing::make_test_video(folder + "/f_%05d.png",
                                 {"-i", video, "-map", "0:v:0", "-fps_mode", "passthrough",
                                  "-pix_fmt", "rgb24", "-compression_level", "6"});
        std::vector<QByteArray> frames;
        for (const auto& [name, bytes] : files_in("every_frame")) {
            frames.push_back(bytes);
        }
        return frames;
    }

    Files files_in(const QString& folder) {
        Files files;
        for (const QString& name : QDir(dir.filePath(folder)).entryList(QDir::Files)) {
            QFile file(QDir(dir.filePath(folder)).filePath(name));
            EXPECT_TRUE(file.open(QIODevice::ReadOnly));
            files[name] = file.readAll();
        }
        return files;
    }

    // The images of both roads, by temporary name.
    std::pair<Files, Files> both_roads(const QString& video, double interval,
                                       std::optional<double> in_sec = std::nullopt,
                                       std::optional<double> out_sec = std::nullopt) {
        const QString full = QStringLiteral("full%1").arg(++runs);
        const QString seek = QStringLiteral("seek%1").arg(runs);
        const VideoPlan whole = plan_for(video, full, interval, in_sec, out_sec);
        const RoadResult decoded = run_on(whole, PlainRoad{});
        EXPECT_EQ(decoded.end, RoadResult::End::done)
            << decoded.error_tail.join('\n').toStdString();
        const VideoPlan sought = plan_for(video, seek, interval, in_sec, out_sec);
        const RoadResult seeking = run_on(sought, SeekingRoad{});
        EXPECT_EQ(seeking.end, RoadResult::End::done)
            << seeking.error_tail.join('\n').toStdString();
        return {files_in(full), files_in(seek)};
    }

    int runs = 0;
};

TEST_F(IntervalSeek, SeekingGivesTheFullDecodesImagesPixelForPixel) {
    struct Video {
        QString path;
        const char* what;
    };
    const std::vector<Video> videos = {
        {counter("pal.mp4", "25", 20, 25), "25 fps"},
        {counter("ntsc.mkv", "30000/1001", 20, 30), "30000/1001 fps"},
        {counter("uneven.mp4", "10", 20, 10, true), "uneven frame times"},
        // As cameras encode: open GOPs (keyframes that are recovery points, with frames shown
        // before them that need the group before) and three B-frames.
        {counter("open_gop.mp4", "30000/1001", 20, 12, false,
                 {"-bf", "3", "-x264-params", "open-gop=1:scenecut=0:min-keyint=12:b-adapt=0"}),
         "open GOPs with B-frames"},
    };
    // Both ways of seeking are covered: onto an image's own frame where frame times are exact,
    // a little before it elsewhere.
    const auto on_grid = [&](const QString& video, double fps) {
        return packets_on_frame_grid(keyframes_of(video), fps);
    };
    EXPECT_TRUE(on_grid(videos[0].path, 25));
    EXPECT_FALSE(on_grid(videos[1].path, 30000.0 / 1001));
    EXPECT_FALSE(on_grid(videos[2].path, 10));
    struct Case {
        double interval;
        std::optional<double> in_sec;
        std::optional<double> out_sec;
    };
    const std::vector<Case> cases = {
        {2.5, {}, {}},      // every image by seeking
        {0.5, 0.5, 10.6},   // In and Out; ties of the rounding at 12.5 and 137.5 frames
        {5.0, 1.3, {}},     // In between frames
        {1.95, {}, {}},     // the last images by the run that decodes to the end
        {3.0, 2.0, 19.99},  // Out just before the end
        {1.3, 0.7, {}},     // images a frame or two before open-GOP keyframes
    };
    for (const Video& video : videos) {
        for (const Case& c : cases) {
            const auto [full, seek] = both_roads(video.path, c.interval, c.in_sec, c.out_sec);
            const std::string label =
                std::string(video.what) + ", every " + std::to_string(c.interval) + " s";
            EXPECT_GT(full.size(), 1u) << label;
            std::vector<QString> full_names, seek_names;
            for (const auto& [name, bytes] : full) {
                full_names.push_back(name);
            }
            for (const auto& [name, bytes] : seek) {
                seek_names.push_back(name);
            }
            ASSERT_EQ(seek_names, full_names) << label;
            for (const auto& [name, bytes] : full) {
                EXPECT_TRUE(seek.at(name) == bytes) << label << ": " << name.toStdString();
            }
        }
    }
}

TEST_F(IntervalSeek, OpenGopsAndTransportStreamsGiveTheNamedFrames) {
    // As a camera records: 12-frame open GOPs with three B-frames at 29.97 fps; frames 9 to 11
    // of each group are shown before the keyframe that is decoded ahead of them. The same
    // stream in MPEG-TS has no seek index and timestamps from 1.4 s.
    const QString mp4 =
        counter("camera.mp4", "30000/1001", 20, 12, false,
                {"-bf", "3", "-x264-params", "open-gop=1:scenecut=0:min-keyint=12:b-adapt=0"});
    const QString m2ts = dir.filePath("camera.m2ts");
    testing::make_test_video(m2ts, {"-i", mp4, "-c", "copy", "-f", "mpegts"});
    const std::vector<QByteArray> truth = every_frame(mp4);
    ASSERT_EQ(truth.size(), 600u);
    const double fps = 30000.0 / 1001;
    // Every 1.3 s from In 0.7: frames 21, 59, 215 and 527 are such frames.
    const auto check = [&](const Files& images, const std::string& label) {
        ASSERT_EQ(images.size(), 15u) << label;
        long long k = 0;
        for (const auto& [name, bytes] : images) {
            const long long frame = std::llround((0.7 + 1.3 * static_cast<double>(k)) * fps);
            EXPECT_TRUE(bytes == truth.at(frame))
                << label << ": " << name.toStdString() << " is not frame " << frame;
            ++k;
        }
    };
    const auto [full, seek] = both_roads(mp4, 1.3, 0.7);
    check(full, "MP4, full decode");
    check(seek, "MP4, seeking");
    check(full_decode(m2ts, 1.3, 0.7), "MPEG-TS, full decode");

    // The other modes start at the frame at In as well.
    options.set_text(Opt::extract_mode_var, "every frame no duplicates");
    const Files every = full_decode(m2ts, 1.0, 0.7, 1.2);
    ASSERT_FALSE(every.empty());
    EXPECT_TRUE(every.begin()->second == truth.at(21)) << "every frame: the first is not frame 21";
}

TEST_F(IntervalSeek, TheRoadFollowsTheKeyframesTheContainerAndWhatIsKnown) {
    const QString close = counter("close.mp4", "25", 12, 25);
    const QString far = counter("far.mp4", "25", 12, 250);
    const QString stream = dir.filePath("close.ts");
    testing::make_test_video(stream, {"-i", close, "-c", "copy"});
    const auto road = [&](const QString& video, double interval) {
        return decide_seeking(keyframes_of(video), interval, 25.0, 60.0);
    };
    EXPECT_TRUE(road(close, 5).seeking);
    EXPECT_EQ(road(close, 5).reason, "keyframes at most 1 s apart: reading each image by seeking");
    EXPECT_FALSE(road(close, 1.5).seeking);  // a keyframe every second is too far for 1.5 s
    EXPECT_EQ(road(far, 5).reason, "keyframes up to 10 s apart: decoding every frame");
    EXPECT_FALSE(road(far, 5).seeking);
    EXPECT_EQ(road(stream, 5).reason, "no seek index in this container: decoding every frame");
    const KeyframeSample sample = keyframes_of(close);
    EXPECT_EQ(sample.keyframes.size(), 12u);
    // B-frames show each keyframe later than it is decoded: an indexed seek aims that much
    // earlier; in MPEG-TS a keyframe distance and a frame further.
    EXPECT_GT(sample.keyframe_delay, 0.0);
    EXPECT_EQ(seek_lead(sample, 25), sample.keyframe_delay);
    const KeyframeSample ts = keyframes_of(stream);
    EXPECT_NEAR(seek_lead(ts, 25), ts.keyframe_delay + 1.0 + 0.04, 1e-6);
    EXPECT_EQ(seek_lead(KeyframeSample{}, 25), 0.0);
    KeyframeSample lone;
    lone.format_name = "mov,mp4";
    EXPECT_EQ(decide_seeking(lone, 5, 25.0, 60.0).reason,
              "keyframes not found: decoding every frame");
    lone.keyframes = {0.0};
    lone.seconds_read = 9.96;
    EXPECT_EQ(decide_seeking(lone, 5, 25.0, 60.0).reason,
              "one keyframe in the first 9.96 s: decoding every frame");
    EXPECT_FALSE(decide_seeking(sample, 5, std::nullopt, 60.0).seeking);
    EXPECT_FALSE(decide_seeking(sample, 5, 25.0, std::nullopt).seeking);
    EXPECT_EQ(decide_seeking(sample, 5, 25.0, 12.0).reason, "a short video: decoding every frame");
    EXPECT_EQ(keyframes_of(dir.filePath("missing.mp4")), KeyframeSample{});
}

TEST_F(IntervalSeek, CancelStopsTheRoadAndLeavesNoTemporaryImage) {
    testing::install_ffmpeg9(dir.path(), {"realtime"});
    context.ffmpeg_path = dir.filePath("ffmpeg9");
    const QString video = counter("long.mp4", "25", 60, 25);
    const VideoPlan plan = plan_for(video, "out", 0.25, {}, {});
    RoadResult result;
    std::thread road([&] { result = run_on(plan, SeekingRoad{}); });
    // Cancel once the first image is written.
    bool first_image = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!first_image && std::chrono::steady_clock::now() < deadline) {
        for (const EngineEvent& event : events.take_all()) {
            const auto* progress = std::get_if<ProgressEvent>(&event);
            first_image = first_image ||
                          (progress && progress->status.startsWith("long.mp4: image 1 of 240"));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    control.request_cancel();
    road.join();
    ASSERT_TRUE(first_image);
    EXPECT_EQ(result.end, RoadResult::End::cancelled);
    EXPECT_TRUE(QDir(plan.output.output_dir).isEmpty());
}

}  // namespace
}  // namespace vistrel
