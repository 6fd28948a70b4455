// The sharpest frame near each time, through a video's whole run with the real FFmpeg: fixtures
// whose sharp frames are known, each picked image held byte for byte to the plain road's image
// of the same frame.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <map>
#include <thread>

#include "batch/batch_walk.h"
#include "batch/per_video.h"
#include "core/errors.h"
#include "core/number_text.h"
#include "ffmpeg_runtime/ffmpeg_runtime.h"
#include "review/contact_sheet.h"
#include "review/manifest.h"
#include "support/engine_fixture.h"
#include "support/qt_printers.h"
#include "support/tools.h"

namespace vistrel {
namespace {

class Sharpest : public testing::EngineFixture {
  protected:
    void SetUp() override {
        options.set_flag(Opt::use_gpu_var, false);
        options.set_flag(Opt::frame_number_names_var, true);
    }

    // Bars under a grain that changes every frame, so each frame's image is its own, blurred on
    // every frame but every third: the sharp frames are the multiples of three, all about as
    // sharp as each other.
    QString every_third_sharp(const QString& name, int seconds, int keyframe_frames) {
        const QString path = dir.filePath(name);
        testing::make_test_video(
            path, {"-f", "lavfi", "-i",
                   QStringLiteral("smptebars=size=160x120:rate=25:duration=%1").arg(seconds), "-vf",
                   "noise=alls=6:allf=t,gblur=sigma=5:enable='mod(n\\,3)'", "-g",
                   QString::number(keyframe_frames), "-pix_fmt", "yuv420p", "-c:v", "libx264",
                   "-qp", "0"});
        return path;
    }

    VideoResult run(const QString& video, const StartNumbers& numbers) {
        BatchOutputNames names;
        return run_one_video(context, options, video, numbers, {1, 1}, false, names);
    }

    static QByteArray bytes_of(const QString& path) {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }
};

// The nearest multiple of three, the earlier of two as near.
long long nearest_sharp(long long frame) {
    const long long below = frame - frame % 3;
    return frame - below <= below + 3 - frame ? below : below + 3;
}

TEST_F(Sharpest, EachImageIsTheSharpFrameNearItsTimeOnBothRoads) {
    const struct {
        const char* name;
        int keyframe_frames;
        const char* format;
        const char* road;
    } roads[] = {{"decoded.mp4", 250, "png", "decoding every frame"},
                 {"sought.mp4", 25, "png", "reading each image by seeking"},
                 {"decoded_jpg.mp4", 250, "jpg", "decoding every frame"}};
    for (const auto& road : roads) {
        options.set_text(Opt::output_format_var, road.format);
        const QString video = every_third_sharp(road.name, 32, road.keyframe_frames);
        const std::map<long long, QByteArray> reference = every_frame(video);
        options.set_flag(Opt::pick_sharpest_var, true);
        options.set_flag(Opt::pick_sharpest_var, true);
        logged();
        const VideoResult picked = run(video, {1.3, 92, {}, {}});
        const QStringList log = logged();
        ASSERT_EQ(picked.records.size(), 25u) << road.name;
        EXPECT_FALSE(log.filter(road.road).isEmpty()) << log.join('\n').toStdString();
        int moved = 0;
        double farthest = 0;
        for (std::size_t k = 0; k < picked.records.size(); ++k) {
            const ImageRecord& image = picked.records[k];
            const double asked = 1.3 * static_cast<double>(k);
            const auto at_time = static_cast<long long>(std::nearbyint(asked * 25));
            const long long expected = nearest_sharp(at_time);
            moved += expected != at_time ? 1 : 0;
            farthest =
                std::max(farthest, expected != at_time ? std::abs(expected / 25.0 - asked) : 0);
            EXPECT_EQ(image.frame_number, expected) << road.name << " at " << asked;
            EXPECT_NEAR(parse_plain_number(note_of(image.notes, "asked_seconds")).value_or(-1),
                        asked, 1e-6);
            // Named by the frame chosen: its time and its number.
            EXPECT_NEAR(image.seconds, expected == at_time ? asked : expected / 25.0, 1e-9);
            EXPECT_TRUE(QFileInfo(image.path)
                            .fileName()
                            .endsWith(QStringLiteral("_f%1.%2")
                                          .arg(expected, 6, 10, QLatin1Char('0'))
                                          .arg(road.format)))
                << image.path.toStdString();
            EXPECT_EQ(bytes_of(image.path), reference.at(image.frame_number))
                << road.name << " frame " << image.frame_number;
        }
        const QString summary =
            QStringLiteral("%1: 25 images: %2 moved to a sharper frame, at most %3 s")
                .arg(road.name)
                .arg(moved)
                .arg(farthest, 0, 'f', 2);
        EXPECT_EQ(log.filter(summary).size(), 1) << log.join('\n').toStdString();
        EXPECT_FALSE(QFileInfo::exists(picked.output.output_dir + "/." + picked.output.base_name +
                                       "_frames.raw"));
        QDir(picked.output.output_dir).removeRecursively();
    }
}

TEST_F(Sharpest, WindowsKeepWithinInOutAndTheEndAndBlankFramesAreNeverChosen) {
    options.set_text(Opt::output_format_var, "png");
    // Two seconds of picture, then a fade to black over one second and two seconds of black.
    const QString video = dir.filePath("fade.mp4");
    testing::make_test_video(
        video, {"-f", "lavfi", "-i", "smptebars=size=160x120:rate=25:duration=5", "-vf",
                "noise=alls=6:allf=t,gblur=sigma=5:enable='mod(n\\,3)',fade=out:st=2:d=1",
                "-pix_fmt", "yuv420p", "-c:v", "libx264", "-qp", "0"});
    const std::map<long long, QByteArray> reference = every_frame(video);
    options.set_flag(Opt::pick_sharpest_var, true);
    // Images at 0.5, 1.5, 2.5, 3.5 and 4.5 s, In at 0.5 and Out at 4.52: the first window starts
    // at In, the last ends before Out.
    const VideoResult picked = run(video, {1.0, 92, 0.5, 4.52});
    ASSERT_EQ(picked.records.size(), 5u);
    std::vector<long long> frames;
    for (const ImageRecord& image : picked.records) {
        frames.push_back(image.frame_number);
        EXPECT_EQ(bytes_of(image.path), reference.at(image.frame_number));
    }
    // 12 (sharp) stays and 38 moves to 39; in the fade the frames darken, so its first sharp
    // frame, 51, is the sharpest; at 3.5 and 4.5 s every frame is black: the asked ones stay.
    EXPECT_EQ(frames, (std::vector<long long>{12, 39, 51, 88, 112}));
}

TEST_F(Sharpest, GpuFailureRetriesOnTheCpuAndCancelLeavesNothing) {
    QTemporaryDir tools;
    testing::install_ffmpeg9(tools.path(), {"fail_hwaccel"});
    context.ffmpeg_path = tools.filePath("ffmpeg9");
    context.ffmpeg_runtime = probe_runtime(*context.ffmpeg_path);
    options.set_flag(Opt::use_gpu_var, true);
    options.set_flag(Opt::pick_sharpest_var, true);
    const QString video = every_third_sharp("gpu.mp4", 4, 250);
    const VideoResult retried = run(video, {1.0, 92, {}, {}});
    EXPECT_EQ(retried.images, 4);
    EXPECT_EQ(retried.records.at(1).frame_number, 24);
    const QStringList log = logged();
    EXPECT_EQ(log.filter("gpu.mp4: GPU failed, retrying on CPU").size(), 1);
    EXPECT_EQ(log.filter("gpu.mp4: 4 images: 2 moved to a sharper frame, at most 0.04 s").size(), 1)
        << log.join('\n').toStdString();

    // Cancel once the first chosen frame waits for its encoding: nothing of the run stays.
    QTemporaryDir slow_tools;
    testing::install_ffmpeg9(slow_tools.path(), {"realtime"});
    context.ffmpeg_path = slow_tools.filePath("ffmpeg9");
    options.set_flag(Opt::use_gpu_var, false);
    const QString slow = every_third_sharp("slow.mp4", 30, 250);
    const QString folder = dir.filePath("slow - extracted images");
    std::atomic<bool> returned{false};
    std::thread window_thread([&] {
        while (!returned && QFileInfo(folder + "/.slow_frames.raw").size() == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        control.request_cancel();
    });
    const VideoResult cancelled = run(slow, {1.0, 92, {}, {}});
    returned = true;
    window_thread.join();
    EXPECT_EQ(cancelled.end, VideoEnd::cancelled);
    EXPECT_FALSE(QFileInfo::exists(folder)) << "made by this run and left empty";
}

TEST_F(Sharpest, AWindowFFmpegLeftEmptyFailsTheVideoWithItsCause) {
    // Frames are scored on a thread of their own: a failure there must end the video with its
    // cause and nothing left behind, not end the program or leave the run waiting. This
    // FFmpeg's one frame comes from the second window (1 s), so the first has none to give.
    const QString video = every_third_sharp("gap.mp4", 3, 250);
    QTemporaryDir tools;
    const QByteArray frame(160 * 120 * 3 / 2, '\x80');
    const QByteArray times =
        "[showinfo@w0 @ 0x5581] n:   0 pts:     25 pts_time:1       duration:      1\n";
    context.ffmpeg_path =
        testing::make_scripted_tool(tools.path(), "ffmpeg9", {{"other", {frame, times, 0}}});
    options.set_flag(Opt::pick_sharpest_var, true);
    try {
        run(video, {1.0, 92, {}, {}});
        ADD_FAILURE() << "the video succeeded";
    } catch (const PipelineError& error) {
        EXPECT_EQ(error.message(), "FFmpeg gave no frame near 0 s");
    }
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("gap - extracted images")));
}

TEST_F(Sharpest, ReusedPickedImagesKeepTheFramesTheyShow) {
    // Run again with "Bypass existing files", a picked batch's images keep the records of the
    // frames they show: the contact sheet's labels and the manifest are the first run's. With
    // the manifest beside them it gives the exact records; without, each image's name does.
    options.set_flag(Opt::pick_sharpest_var, true);
    const QString video = every_third_sharp("reuse.mp4", 6, 250);
    VideoList list;
    list.add({video});
    const ContactSheetChoices sheet{true, 1600, true, true, false};
    const auto labels = [&](const BatchReport& report) {
        std::vector<QString> texts;
        for (const ContactSheetItem& item :
             build_contact_sheet_items(sheet, report.videos.at(0).result.records)) {
            texts.push_back(item.label);
        }
        return texts;
    };
    for (const bool frame_numbers : {true, false}) {
        for (const bool manifest : {true, false}) {
            SCOPED_TRACE(::testing::Message()
                         << "frame numbers " << frame_numbers << ", manifest " << manifest);
            options.set_flag(Opt::frame_number_names_var, frame_numbers);
            options.set_flag(Opt::bypass_existing_var, false);
            BatchScope scope;
            scope.manifest = true;
            const BatchReport first =
                process_batch(context, options, list, {1.3, 92, {}, {}}, scope);
            const VideoResult& extracted = first.videos.at(0).result;
            ASSERT_EQ(extracted.end, VideoEnd::extracted);
            const QByteArray written = bytes_of(*extracted.review.manifest);
            // 1.3 s asks for frame 32 (blurred); frame 33 is shown.
            ASSERT_TRUE(written.contains("1.32,00:00:01.320,33,1.3,")) << written.toStdString();
            if (!manifest) {
                QFile::remove(*extracted.review.manifest);
            }

            options.set_flag(Opt::bypass_existing_var, true);
            const BatchReport again =
                process_batch(context, options, list, {1.3, 92, {}, {}}, scope);
            ASSERT_EQ(again.videos.at(0).result.end, VideoEnd::reused);
            EXPECT_EQ(labels(again), labels(first));
            const std::vector<ImageRecord>& reused = again.videos.at(0).result.records;
            for (std::size_t i = 0; i < reused.size(); ++i) {
                EXPECT_EQ(reused[i].frame_number, extracted.records[i].frame_number);
            }
            if (manifest) {
                EXPECT_EQ(bytes_of(*again.videos.at(0).result.review.manifest), written);
            }
            QDir(extracted.output.output_dir).removeRecursively();
        }
    }
}

TEST_F(Sharpest, OffByDefaultAndOnlyInIntervalMode) {
    const QString video = every_third_sharp("clip.mp4", 3, 250);
    EXPECT_FALSE(options.flag(Opt::pick_sharpest_var));
    const VideoResult plain = run(video, {1.0, 92, {}, {}});
    ASSERT_EQ(plain.records.size(), 3u);
    EXPECT_EQ(plain.records[1].frame_number, 25);  // the frame at the time, blurred or not
    EXPECT_TRUE(plain.records[1].notes.empty());
    EXPECT_TRUE(logged().filter("moved to a sharper frame").isEmpty());
    QDir(plain.output.output_dir).removeRecursively();

    // The other modes keep every frame they find, picked or not.
    options.set_flag(Opt::pick_sharpest_var, true);
    options.set_text(Opt::extract_mode_var, "scene cut detector");
    const VideoResult shots = run(video, {std::nullopt, 92, {}, {}});
    EXPECT_EQ(shots.records.size(), 1u);
    EXPECT_TRUE(logged().filter("sharper").isEmpty());
}

}  // namespace
}  // namespace vistrel
