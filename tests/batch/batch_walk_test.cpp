#include "batch/batch_walk.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include "support/engine_fixture.h"
#include "support/qt_printers.h"
#include "support/tools.h"

namespace vistrel {
namespace {

class BatchWalk : public testing::EngineFixture {
  protected:
    // No hardware decoding offered: every video goes straight to the CPU.
    BatchWalk() { context.ffmpeg_runtime = FFmpegRuntime{{9, 0, 0}, "ffmpeg version 9.0", {}, {}}; }

    // Runs one batch; its summary and log lines.
    std::pair<QString, QStringList> run(const QStringList& videos) {
        VideoList list;
        list.add(videos);
        const BatchReport report = process_batch(context, options, list, {1.0, 92, {}, {}});
        return {report.summary, logged()};
    }

    QStringList images_in(const QString& folder) const {
        return QDir(dir.filePath(folder)).entryList(QDir::Files, QDir::Name);
    }
};

TEST_F(BatchWalk, VideosOfOneNameNeverOverwriteEachOther) {
    options.set_flag(Opt::use_gpu_var, false);
    // A camera original and its proxy, side by side: two seconds and three seconds long.
    const QString original = dir.filePath("clip.mov");
    const QString proxy = dir.filePath("clip.mp4");
    testing::make_test_video(
        original,
        {"-f", "lavfi", "-i", "testsrc=duration=2:size=32x24:rate=25", "-pix_fmt", "yuv420p"});
    testing::make_test_video(proxy, {"-f", "lavfi", "-i", "testsrc=duration=3:size=32x24:rate=25",
                                     "-pix_fmt", "yuv420p"});

    const auto [summary, log] = run({original, proxy});
    EXPECT_EQ(summary, "Done. Saved 5 JPG file(s) from 2 video(s).");
    EXPECT_EQ(images_in("clip - extracted images"),
              QStringList({"clip_00-00-00-000.jpg", "clip_00-00-01-000.jpg"}));
    EXPECT_EQ(images_in("clip (2) - extracted images"),
              QStringList({"clip (2)_00-00-00-000.jpg", "clip (2)_00-00-01-000.jpg",
                           "clip (2)_00-00-02-000.jpg"}));
    EXPECT_TRUE(
        log.contains("clip.mp4: \"clip - extracted images\" is used by an earlier video "
                     "of this batch; saving to \"clip (2) - extracted images\""))
        << log.join('\n').toStdString();

    // The same list again with "Bypass existing files": each finds its own images.
    options.set_flag(Opt::bypass_existing_var, true);
    const auto [again, again_log] = run({original, proxy});
    EXPECT_EQ(again, "Done. Saved 5 JPG file(s) from 2 video(s).");
    EXPECT_TRUE(again_log.contains("clip.mov: reusing 2 existing extracted file(s)"));
    EXPECT_TRUE(again_log.contains("clip.mp4: reusing 3 existing extracted file(s)"));
}

}  // namespace
}  // namespace vistrel
