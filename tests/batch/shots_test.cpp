// Shots found by analysis, through a video's whole run with the real FFmpeg: one fixture of
// distinct sources joined by known transitions (a cut, a dissolve, a fade through black, a wipe,
// a two-frame flash, a fast pan), whose stills must be the first settled frame of each shot.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <thread>

#include "batch/per_video.h"
#include "ffmpeg_runtime/ffmpeg_runtime.h"
#include "review/manifest.h"
#include "support/engine_fixture.h"
#include "support/qt_printers.h"
#include "support/tools.h"

namespace vistrel {
namespace {

// The fixture at 25 fps, 407 frames: what a person marks.
struct Transition {
    long long first;  // its first frame (a cut's is the new shot's first frame)
    long long last;   // its last blended frame; a cut's is its first
    ShotTransition kind;
};
const std::vector<Transition> FIXTURE_SHOTS = {
    {50, 50, ShotTransition::cut},        // test source to bars
    {100, 124, ShotTransition::gradual},  // a one-second dissolve to the Mandelbrot set
    {162, 175, ShotTransition::gradual},  // a fade through black to gradients
    {222, 236, ShotTransition::gradual},  // a wipe to a test card (a flash at 259 and 260)
    {297, 297, ShotTransition::cut},      // to a fast pan over a wide test picture
    {357, 357, ShotTransition::cut},      // to cellular automata
};

class Shots : public testing::EngineFixture {
  protected:
    void SetUp() override {
        options.set_flag(Opt::use_gpu_var, false);
        options.set_flag(Opt::frame_number_names_var, true);
        options.set_text(Opt::extract_mode_var, QStringLiteral("scene cut detector"));
        options.set_flag(Opt::adaptive_shots_var, true);
    }

    QString fixture(int keyframe_frames = 25) {
        const QString path = dir.filePath("shots.mp4");
        const QString size = QStringLiteral("s=320x180:r=25");
        const auto source = [&](const QString& filter) {
            return QStringList{"-f", "lavfi", "-i", filter};
        };
        QStringList arguments;
        arguments << source(QStringLiteral("testsrc2=%1:d=2").arg(size))
                  << source(QStringLiteral("smptehdbars=%1:d=3").arg(size))
                  << source(QStringLiteral("mandelbrot=%1,trim=duration=3").arg(size))
                  << source(QStringLiteral("gradients=%1:d=3:speed=0.02").arg(size))
                  << source(QStringLiteral("testsrc=%1:d=3,"
                                           "eq=brightness=0.7:enable='between(n,37,38)'")
                                .arg(size))
                  << source(
                         "testsrc2=s=1600x180:r=25:d=2.4,"
                         "crop=320:180:x='min(t*900\\,1280)':y=0")
                  << source(QStringLiteral("cellauto=%1:rule=110,trim=duration=2").arg(size));
        QString graph;
        for (const char input : QByteArrayLiteral("abcdefg")) {
            graph += QStringLiteral("[%1]format=yuv420p,settb=1/25[%2];")
                         .arg(input - 'a')
                         .arg(QLatin1Char(input));
        }
        graph += QStringLiteral(
            "[a][b]concat=n=2:v=1:a=0,settb=1/25[ab];"
            "[ab][c]xfade=transition=fade:duration=1:offset=4[abc];"
            "[abc][d]xfade=transition=fadeblack:duration=0.6:offset=6.48[abcd];"
            "[abcd][e]xfade=transition=wipeleft:duration=0.6:offset=8.88[abcde];"
            "[abcde][f][g]concat=n=3:v=1:a=0[out]");
        arguments << QStringList{"-filter_complex",
                                 graph,
                                 "-map",
                                 "[out]",
                                 "-c:v",
                                 "libx264",
                                 "-g",
                                 QString::number(keyframe_frames),
                                 "-pix_fmt",
                                 "yuv420p"};
        testing::make_test_video(path, arguments);
        return path;
    }

    VideoResult run(const QString& video, bool manifest = true) {
        BatchOutputNames names;
        return run_one_video(context, options, video, {{}, 92, {}, {}}, {1, 1}, manifest, names);
    }
};

// Whether `records` are the fixture's shots: the first frame, each cut's own frame, each gradual
// transition's first frame after its last blended one (within three frames), nothing else.
void expect_fixture_shots(const std::vector<ImageRecord>& records) {
    ASSERT_EQ(records.size(), FIXTURE_SHOTS.size() + 1)
        << testing::file_names(records).toStdString();
    EXPECT_EQ(records[0].frame_number, 0);
    ASSERT_TRUE(records[0].shot.has_value());
    EXPECT_EQ(records[0].shot->transition, ShotTransition::start);
    for (std::size_t i = 0; i < FIXTURE_SHOTS.size(); ++i) {
        const Transition& expected = FIXTURE_SHOTS[i];
        const ImageRecord& record = records[i + 1];
        SCOPED_TRACE(QFileInfo(record.path).fileName().toStdString());
        ASSERT_TRUE(record.shot.has_value());
        EXPECT_EQ(record.shot->transition, expected.kind);
        if (expected.kind == ShotTransition::cut) {
            EXPECT_EQ(record.frame_number, expected.first);
        } else {
            EXPECT_GT(record.frame_number, expected.last);
            EXPECT_LE(record.frame_number, expected.last + 4);
        }
    }
}

TEST_F(Shots, EveryTransitionOfTheFixtureGivesOneSettledStill) {
    const VideoResult result = run(fixture());
    ASSERT_EQ(result.end, VideoEnd::extracted);
    expect_fixture_shots(result.records);
    EXPECT_TRUE(logged().contains("shots.mp4: 7 shots: 3 after a dissolve or fade"));

    // The manifest says how each shot began, and a batch run again with bypass reads it back.
    const QString manifest = *result.review.manifest;
    QFile file(manifest);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray first_manifest = file.readAll();
    file.close();
    EXPECT_TRUE(first_manifest.startsWith(
        "file_name,seconds,timecode,frame_number,transition,shot_score\r\n"));
    options.set_flag(Opt::bypass_existing_var, true);
    const VideoResult reused = run(dir.filePath("shots.mp4"));
    EXPECT_EQ(reused.end, VideoEnd::reused);
    ASSERT_EQ(reused.records.size(), result.records.size());
    for (std::size_t i = 0; i < result.records.size(); ++i) {
        EXPECT_EQ(reused.records[i].frame_number, result.records[i].frame_number);
        EXPECT_EQ(reused.records[i].shot->transition, result.records[i].shot->transition);
    }
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), first_manifest);
}

TEST_F(Shots, GpuFailureRetriesOnTheCpuAndCancelLeavesNothing) {
    QTemporaryDir tools;
    testing::install_ffmpeg9(tools.path(), {"fail_hwaccel"});
    context.ffmpeg_path = tools.filePath("ffmpeg9");
    context.ffmpeg_runtime = probe_runtime(*context.ffmpeg_path);
    options.set_flag(Opt::use_gpu_var, true);
    const QString video = fixture(250);
    const VideoResult retried = run(video, false);
    expect_fixture_shots(retried.records);
    EXPECT_EQ(logged().filter("shots.mp4: GPU failed, retrying on CPU").size(), 1);
    QDir(retried.output.output_dir).removeRecursively();

    // Cancel as the analysis runs: nothing of the run stays.
    QTemporaryDir slow_tools;
    testing::install_ffmpeg9(slow_tools.path(), {"realtime"});
    context.ffmpeg_path = slow_tools.filePath("ffmpeg9");
    options.set_flag(Opt::use_gpu_var, false);
    std::atomic<bool> returned{false};
    std::thread window_thread([&] {
        // Once the analysis moves the bar.
        const auto analysing = [&] {
            for (const EngineEvent& event : events.take_all()) {
                if (std::holds_alternative<ProgressEvent>(event)) {
                    return true;
                }
            }
            return false;
        };
        while (!returned && !analysing()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        control.request_cancel();
    });
    const VideoResult cancelled = run(video, false);
    returned = true;
    window_thread.join();
    EXPECT_EQ(cancelled.end, VideoEnd::cancelled);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("shots - extracted images")));
}

}  // namespace
}  // namespace vistrel
