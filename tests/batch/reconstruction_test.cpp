// 3D reconstruction mode through a video's whole run with the real FFmpeg, on a window sliding
// across a still picture: slowly for 2 s, at rest for 1 s, then fast for 2 s, every fourth
// moving frame shaken.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <map>

#include "batch/per_video.h"
#include "extract/roads/analysed_road.h"
#include "ffmpeg_runtime/ffmpeg_runtime.h"
#include "support/engine_fixture.h"
#include "support/qt_printers.h"
#include "support/tools.h"

namespace vistrel {
namespace {

constexpr long long FRAMES = 125;
bool still(long long frame) {
    return frame >= 50 && frame < 75;
}
bool shaken(long long frame) {
    return frame % 4 == 1 && !still(frame);
}

class Reconstruction : public testing::EngineFixture {
  protected:
    void SetUp() override {
        options.set_flag(Opt::use_gpu_var, false);
        options.set_flag(Opt::frame_number_names_var, true);
        options.set_text(Opt::output_format_var, QStringLiteral("png"));
        options.set_text(Opt::extract_mode_var, QStringLiteral("3D reconstruction"));
        options.set_text(Opt::reconstruction_images_var, QStringLiteral("20"));
    }

    QString walk(int keyframe_frames = 25) {
        const QString path = dir.filePath("walk.mp4");
        testing::make_test_video(
            path, {"-f", "lavfi", "-i",
                   // A still picture made of what every FFmpeg of the tests has: a pattern of
                   // places only, the same in every frame.
                   // Fine grain over broad waves: a blur shows as it does in real footage.
                   "nullsrc=s=1280x240:r=25:d=5,geq=lum='128+40*sin(X/9)*cos(Y/7)+0.3*(mod(X*"
                   "7919+Y*104729\\,251)-125)':cb='128+30*sin(X/23)':cr='128+30*cos(Y/17)'",
                   "-vf",
                   "crop=320:180:x='if(lt(t\\,2)\\,t*20\\,if(lt(t\\,3)\\,40\\,40+(t-3)*250))':y=30,"
                   "gblur=sigma=4:sigmaV=0.3:enable='eq(mod(n\\,4)\\,1)*not(between(n\\,50\\,74))'",
                   "-frames:v", "125", "-c:v", "libx264", "-qp", "0", "-g",
                   QString::number(keyframe_frames), "-pix_fmt", "yuv420p"});
        return path;
    }

    VideoResult run(const QString& video, bool manifest = false,
                    StartNumbers numbers = {{}, 92, {}, {}}) {
        BatchOutputNames names;
        return run_one_video(context, options, video, numbers, {1, 1}, manifest, names);
    }
};

std::size_t chosen_within(const std::vector<ImageRecord>& records, long long first, long long end) {
    return static_cast<std::size_t>(
        std::count_if(records.begin(), records.end(), [&](const ImageRecord& record) {
            return record.frame_number >= first && record.frame_number < end;
        }));
}

TEST_F(Reconstruction, TheCountFollowsTheCamerasTravelPastBlurAndRest) {
    const QString video = walk();
    const std::map<long long, QByteArray> reference = every_frame(video);
    ASSERT_EQ(reference.size(), static_cast<std::size_t>(FRAMES));
    logged();
    const VideoResult result = run(video, true);
    ASSERT_EQ(result.end, VideoEnd::extracted);
    ASSERT_EQ(result.records.size(), 20U) << testing::file_names(result.records).toStdString();
    for (const ImageRecord& image : result.records) {
        SCOPED_TRACE(QFileInfo(image.path).fileName().toStdString());
        EXPECT_FALSE(shaken(image.frame_number));
        QFile file(image.path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), reference.at(image.frame_number));  // the frame its name says
        EXPECT_FALSE(note_of(image.notes, "sharpness").isEmpty());
        EXPECT_FALSE(note_of(image.notes, "motion").isEmpty());
    }
    EXPECT_LE(chosen_within(result.records, 50, 75), 1U);
    // Twelve times the speed: far denser where the window moved fast.
    EXPECT_GT(chosen_within(result.records, 75, FRAMES), 3 * chosen_within(result.records, 0, 50));
    long long blurred = 0;
    for (long long frame = 0; frame < FRAMES; ++frame) {
        blurred += shaken(frame) ? 1 : 0;
    }
    EXPECT_EQ(logged()
                  .filter(QStringLiteral("walk.mp4: 20 images; %1 frames passed over as "
                                         "blurred, 1 still stretch skipped")
                              .arg(blurred))
                  .size(),
              1);
    QFile manifest(*result.review.manifest);
    ASSERT_TRUE(manifest.open(QIODevice::ReadOnly));
    EXPECT_TRUE(
        manifest.readLine().startsWith("file_name,seconds,timecode,frame_number,sharpness,"
                                       "motion"));
    manifest.close();

    // Reused with Bypass: the same frames, from the manifest.
    options.set_flag(Opt::bypass_existing_var, true);
    const VideoResult reused = run(video, true);
    EXPECT_EQ(reused.end, VideoEnd::reused);
    ASSERT_EQ(reused.records.size(), result.records.size());
    for (std::size_t i = 0; i < reused.records.size(); ++i) {
        EXPECT_EQ(reused.records[i].frame_number, result.records[i].frame_number);
    }
    options.set_flag(Opt::bypass_existing_var, false);
    QDir(result.output.output_dir).removeRecursively();

    // More than the motion holds: fewer images, and the log says why.
    options.set_text(Opt::reconstruction_images_var, QStringLiteral("5000"));
    const VideoResult most = run(video);
    EXPECT_LT(most.records.size(), static_cast<std::size_t>(FRAMES));
    // Images a frame or two apart, more than one run of them reads: still each the frame its
    // name says.
    ASSERT_GT(most.records.size(), STRETCH_IMAGES);
    for (const ImageRecord& image : most.records) {
        QFile file(image.path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), reference.at(image.frame_number))
            << QFileInfo(image.path).fileName().toStdString();
    }
    EXPECT_EQ(logged()
                  .filter(QStringLiteral("walk.mp4: %1 images: the camera moved too little for "
                                         "5000")
                              .arg(most.records.size()))
                  .size(),
              1);
}

TEST_F(Reconstruction, GpuFailureRetriesOnTheCpuAndCancelLeavesNothing) {
    QTemporaryDir tools;
    testing::install_ffmpeg9(tools.path(), {"fail_hwaccel"});
    context.ffmpeg_path = tools.filePath("ffmpeg9");
    context.ffmpeg_runtime = probe_runtime(*context.ffmpeg_path);
    options.set_flag(Opt::use_gpu_var, true);
    const QString video = walk(250);
    const VideoResult retried = run(video);
    EXPECT_EQ(retried.records.size(), 20U);
    EXPECT_EQ(logged().filter("walk.mp4: GPU failed, retrying on CPU").size(), 1);
    QDir(retried.output.output_dir).removeRecursively();

    // Cancel as the analysis runs: nothing of the run stays.
    QTemporaryDir slow_tools;
    testing::install_ffmpeg9(slow_tools.path(), {"realtime"});
    context.ffmpeg_path = slow_tools.filePath("ffmpeg9");
    options.set_flag(Opt::use_gpu_var, false);
    const VideoResult cancelled = cancelled_once_moving([&] { return run(video); });
    EXPECT_EQ(cancelled.end, VideoEnd::cancelled);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("walk - extracted images")));
}

}  // namespace
}  // namespace vistrel
