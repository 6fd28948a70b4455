// Shots found by analysis, through a video's whole run with the real FFmpeg: one fixture of
// distinct sources joined by known transitions (a cut, a dissolve, a fade through black, a wipe,
// a two-frame flash, a fast pan), and edited footage (real footage and photographs under camera
// moves, with traps), whose stills must be the first settled frame of each shot.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include "batch/per_video.h"
#include "extract/roads/shot_detection.h"
#include "ffmpeg_runtime/ffmpeg_runtime.h"
#include "review/manifest.h"
#include "support/engine_fixture.h"
#include "support/qt_printers.h"
#include "support/shot_list_readers.h"
#include "support/tools.h"

namespace vistrel {
namespace {

// The fixture at 25 fps, 410 frames: what a person marks.
struct Transition {
    long long first;  // its first frame (a cut's is the new shot's first frame)
    long long last;   // its last blended frame; a cut's is its first
    ShotTransition kind;
};
const std::vector<Transition> FIXTURE_SHOTS = {
    {50, 50, ShotTransition::cut},        // test source to bars
    {100, 124, ShotTransition::gradual},  // a one-second dissolve to a pattern
    {162, 177, ShotTransition::gradual},  // a fade through black to another
    {225, 239, ShotTransition::gradual},  // a wipe to a test card (a flash at 262 and 263)
    {300, 300, ShotTransition::cut},      // to a fast pan over a wide test picture
    {360, 360, ShotTransition::cut},      // to a third pattern
};

// The edited footage scripts/setup makes with tests/support/make_edit_fixture (which prints this
// table), 25 fps, 1524 frames. The traps give no shot: a two-frame flash (819), a whip pan
// (1359 to 1370), a strobe of three one-frame flashes (1389 to 1393), a crash zoom (1449 to 1454),
// a hand-held bird walking up to the lens (1199 to 1328).
const std::vector<Transition> EDIT_SHOTS = {
    {97, 97, ShotTransition::cut},  // an animated dialogue: shot and reverse shot in one palette
    {153, 153, ShotTransition::cut},       {199, 199, ShotTransition::cut},
    {269, 269, ShotTransition::cut},        // to a fixed street camera
    {344, 344, ShotTransition::cut},        // a jump cut: the same street, people moved on
    {419, 419, ShotTransition::cut},        // to a brick wall
    {494, 494, ShotTransition::cut},        // to another view of it
    {569, 569, ShotTransition::cut},        // to low light with noise
    {644, 644, ShotTransition::cut},        // a cut in low light
    {719, 719, ShotTransition::cut},        // into a push-in while a title types
    {774, 793, ShotTransition::gradual},    // a slide
    {864, 864, ShotTransition::cut},        // to an orange-red picture
    {914, 938, ShotTransition::gradual},    // a dissolve to another view in the same colours
    {1014, 1040, ShotTransition::gradual},  // a cut to black, then a fade in
    {1101, 1138, ShotTransition::gradual},  // a fade out, then in
    {1199, 1199, ShotTransition::cut},      // to hand-held footage
    {1329, 1329, ShotTransition::cut},      // to a wide picture the camera whips across
    {1419, 1419, ShotTransition::cut},      // to a crash zoom
    {1494, 1494, ShotTransition::cut},      // a last shot of 1.2 s
};

class Shots : public testing::EngineFixture {
  protected:
    void SetUp() override {
        options.set_flag(Opt::use_gpu_var, false);
        options.set_flag(Opt::frame_number_names_var, true);
        options.set_text(Opt::extract_mode_var, QStringLiteral("scene cut detector"));
        options.set_flag(Opt::adaptive_shots_var, true);
    }

    // Built only from the filters every FFmpeg of the tests has: the dissolve is an alpha fade
    // laid over the next shot, the wipe an alpha edge that moves.
    QString fixture(int keyframe_frames = 25) {
        const QString path = dir.filePath("shots.mp4");
        const QString size = QStringLiteral("s=320x180:r=25");
        QStringList arguments;
        for (const QString& source :
             {QStringLiteral("testsrc2=%1:d=2").arg(size),
              QStringLiteral("smptebars=%1:d=3").arg(size),
              QStringLiteral("nullsrc=%1:d=2.8,geq=r='128+100*sin(X/15+T*2)':"
                             "g='128+90*sin(Y/11)':b='200-X/2'")
                  .arg(size),
              QStringLiteral("nullsrc=%1:d=2.8,geq=r='60+X/3':g='40+Y':"
                             "b='140+100*sin((X+Y)/25-T)'")
                  .arg(size),
              QStringLiteral("testsrc=%1:d=3,drawbox=x=0:y=0:w=iw:h=ih:color=white@0.7:"
                             "t=fill:enable='between(n,37,38)'")
                  .arg(size),
              QStringLiteral("testsrc2=s=1600x180:r=25:d=2.4,"
                             "crop=320:180:x='min(t*900,1280)':y=0"),
              QStringLiteral("nullsrc=%1:d=2,geq=r='128+120*sin(X*Y/900)':g='90':"
                             "b='128+120*cos(X/9)'")
                  .arg(size)}) {
            arguments << QStringList{"-f", "lavfi", "-i", source};
        }
        const QString even = QStringLiteral("format=yuv420p,setsar=1,settb=1/25");
        const QString graph =
            QStringLiteral(
                "[0]%1[a];"
                "[1]split[b1][b2];[b1]trim=0:2,%1[b];"
                "[b2]trim=2:3,setpts=PTS-STARTPTS,format=yuva420p,fade=t=out:d=1:alpha=1[bf];"
                "[2]split[c1][c2];[c1]trim=0:1,%1[c1t];[c1t][bf]overlay,%1[x1];"
                "[c2]trim=1:2.8,setpts=PTS-STARTPTS,fade=t=out:st=1.5:d=0.3,%1[c];"
                "[3]split[d1][d2];[d1]trim=0:2.2,fade=t=in:d=0.3,%1[d];"
                "[d2]trim=2.2:2.8,setpts=PTS-STARTPTS,%1[d2t];"
                "[4]split[e1][e2];[e1]trim=0:0.6,setpts=PTS-STARTPTS,format=yuva420p,"
                "geq=lum='lum(X,Y)':cb='cb(X,Y)':cr='cr(X,Y)':"
                "a='if(gte(X,W*(1-(T+0.04)/0.6)),255,0)'[e1t];[d2t][e1t]overlay,%1[x2];"
                "[e2]trim=0.6:3,setpts=PTS-STARTPTS,%1[e];"
                "[5]%1[f];[6]%1[g];"
                "[a][b][x1][c][d][x2][e][f][g]concat=n=9:v=1:a=0[out]")
                .arg(even);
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

    VideoResult run(const QString& video, bool manifest = true,
                    StartNumbers numbers = {{}, 92, {}, {}}) {
        BatchOutputNames names;
        return run_one_video(context, options, video, numbers, {1, 1}, manifest, names);
    }
};

// Whether `records` are the shots of `transitions`: the first frame, each cut's own frame, each
// gradual transition's first frame after its last blended one (within four frames), nothing else.
void expect_fixture_shots(const std::vector<ImageRecord>& records,
                          const std::vector<Transition>& transitions = FIXTURE_SHOTS) {
    ASSERT_EQ(records.size(), transitions.size() + 1) << testing::file_names(records).toStdString();
    EXPECT_EQ(records[0].frame_number, 0);
    EXPECT_EQ(note_of(records[0].notes, "transition"), "start");
    for (std::size_t i = 0; i < transitions.size(); ++i) {
        const Transition& expected = transitions[i];
        const ImageRecord& record = records[i + 1];
        SCOPED_TRACE(QFileInfo(record.path).fileName().toStdString());
        EXPECT_EQ(note_of(record.notes, "transition"), transition_name(expected.kind));
        const long long length = note_of(record.notes, "transition_frames").toLongLong();
        if (expected.kind == ShotTransition::cut) {
            EXPECT_EQ(record.frame_number, expected.first);
            EXPECT_EQ(length, 0);
        } else {
            EXPECT_GT(record.frame_number, expected.last);
            EXPECT_LE(record.frame_number, expected.last + 4);
            // Where the transition began, for the editors' lists' dissolves.
            EXPECT_NEAR(record.frame_number - length, expected.first, 3);
        }
    }
}

// The lists for editors beside the images, each read back to every shot where its still says it
// starts (after a dissolve, where the dissolve begins, with its length), by strict readers and,
// on Linux, by the real engines: melt plays the project frame for frame, FFmpeg muxes the
// chapters, mkvmerge takes Matroska's.
std::map<QString, QByteArray> expect_shot_lists(const VideoResult& result,
                                                [[maybe_unused]] const QString& video,
                                                long long frames) {
    std::vector<ListedImage> images;
    for (const ImageRecord& record : result.records) {
        images.push_back({record.frame_number, QFileInfo(record.path).fileName(),
                          note_of(record.notes, "transition_frames").toLongLong()});
    }
    const std::vector<testing::ReadEdit> edits = testing::expected_edits(images, frames);
    const QDir folder(result.output.output_dir);
    const auto list = [&](const char* ending) {
        return folder.filePath(result.output.base_name + ending);
    };
    EXPECT_EQ(testing::read_edl(testing::read_text(list("_shots.edl")), 25), edits);
    EXPECT_EQ(testing::read_fcpxml(testing::read_text(list("_shots.fcpxml")), {25, 1}), edits);
    EXPECT_EQ(testing::read_otio(testing::read_text(list("_shots.otio")), {25, 1}), edits);
    EXPECT_EQ(testing::read_mlt(testing::read_text(list("_shots.mlt"))), edits);
    std::map<QString, QByteArray> written;
    for (const QString& path : result.review.shot_lists) {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        written[path] = file.readAll();
    }
    EXPECT_EQ(written.size(), 6U);
#ifndef Q_OS_WIN
    const QString played = folder.filePath("played.nut");
    EXPECT_TRUE(testing::run_tool("melt", {"-quiet", list("_shots.mlt"), "-consumer",
                                           "avformat:" + played, "vcodec=ffv1"})
                    .ended_well);
    const testing::ToolRun count =
        testing::run_tool(testing::ffprobe9_wrapper(),
                          {"-v", "error", "-select_streams", "v:0", "-count_frames",
                           "-show_entries", "stream=nb_read_frames", "-of", "csv=p=0", played});
    EXPECT_EQ(count.output.trimmed().toLongLong(), frames);
    const QString muxed = folder.filePath("chapters.mkv");
    EXPECT_TRUE(testing::run_tool(testing::ffmpeg9_wrapper(),
                                  {"-v", "error", "-i", video, "-i", list("_chapters.ffmetadata"),
                                   "-map_metadata", "1", "-codec", "copy", muxed})
                    .ended_well);
    const QJsonArray chapters =
        QJsonDocument::fromJson(
            testing::run_tool(testing::ffprobe9_wrapper(),
                              {"-v", "error", "-show_chapters", "-of", "json", muxed})
                .output)
            .object()["chapters"]
            .toArray();
    EXPECT_EQ(chapters.size(), static_cast<qsizetype>(images.size()));
    for (qsizetype i = 0; i < std::min(chapters.size(), static_cast<qsizetype>(images.size()));
         ++i) {  // chapters start at the stills
        EXPECT_EQ(chapters[i]["start_time"].toString(),
                  QString::number(
                      static_cast<double>(images[static_cast<std::size_t>(i)].frame) / 25, 'f', 6));
    }
    EXPECT_TRUE(testing::run_tool("mkvmerge", {"-q", "-o", folder.filePath("chapters2.mkv"),
                                               "--chapters", list("_chapters.xml"), muxed})
                    .ended_well);
    for (const char* name : {"played.nut", "chapters.mkv", "chapters2.mkv"}) {
        QFile::remove(folder.filePath(name));
    }
#endif
    return written;
}

TEST_F(Shots, EveryTransitionOfTheFixtureGivesOneSettledStill) {
    ASSERT_EQ(set_option_from_text(options, Opt::shot_list_var,
                                   option_choices(Opt::shot_list_var).join(',')),
              std::nullopt);
    const QString video = fixture();
    const std::map<long long, QByteArray> reference = every_frame(video);
    const VideoResult result = run(video);
    ASSERT_EQ(result.end, VideoEnd::extracted);
    expect_fixture_shots(result.records);
    EXPECT_TRUE(logged().contains("shots.mp4: 7 shots: 3 after a dissolve or fade"));
    const std::map<QString, QByteArray> lists = expect_shot_lists(result, video, 410);
    // Each still the frame its name says, whether a run over stills close together wrote it (the
    // first two, two seconds apart) or a seek of its own.
    for (const ImageRecord& record : result.records) {
        QFile still(record.path);
        ASSERT_TRUE(still.open(QIODevice::ReadOnly));
        EXPECT_EQ(still.readAll(), reference.at(record.frame_number))
            << QFileInfo(record.path).fileName().toStdString();
    }

    // The manifest says how each shot began, and a batch run again with bypass reads it back.
    const QString manifest = *result.review.manifest;
    QFile file(manifest);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray first_manifest = file.readAll();
    file.close();
    EXPECT_TRUE(first_manifest.startsWith(
        "file_name,seconds,timecode,frame_number,transition,shot_score,transition_frames\r\n"));
    options.set_flag(Opt::bypass_existing_var, true);
    const VideoResult reused = run(dir.filePath("shots.mp4"));
    EXPECT_EQ(reused.end, VideoEnd::reused);
    ASSERT_EQ(reused.records.size(), result.records.size());
    for (std::size_t i = 0; i < result.records.size(); ++i) {
        EXPECT_EQ(reused.records[i].frame_number, result.records[i].frame_number);
        EXPECT_EQ(note_of(reused.records[i].notes, "transition"),
                  note_of(result.records[i].notes, "transition"));
    }
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), first_manifest);
    file.close();
    // The lists too are written again from the records, byte for byte.
    for (const auto& [path, bytes] : lists) {
        QFile again(path);
        ASSERT_TRUE(again.open(QIODevice::ReadOnly));
        EXPECT_EQ(again.readAll(), bytes) << path.toStdString();
    }

    // From In to Out: In's frame starts, the shots after it keep their frames.
    options.set_flag(Opt::bypass_existing_var, false);
    QDir(result.output.output_dir).removeRecursively();
    const VideoResult range = run(dir.filePath("shots.mp4"), false, {{}, 92, 3.0, 12.5});
    std::vector<long long> frames;
    for (const ImageRecord& record : range.records) {
        frames.push_back(record.frame_number);
    }
    const std::vector<long long> whole = {result.records[2].frame_number,
                                          result.records[3].frame_number,
                                          result.records[4].frame_number, 300};
    ASSERT_EQ(frames.size(), 5U);
    EXPECT_EQ(frames[0], 75);
    EXPECT_EQ(std::vector<long long>(frames.begin() + 1, frames.end()), whole);
    // The lists cover In to Out in the video's own frames, the timeline from In.
    const std::vector<testing::ReadEdit> edl = testing::read_edl(
        testing::read_text(QDir(range.output.output_dir).filePath("shots_shots.edl")), 25);
    ASSERT_EQ(edl.size(), 5U);
    EXPECT_EQ(edl.front().source_in, 75);
    EXPECT_EQ(edl.front().record_in, 0);
    EXPECT_EQ(edl.back().source_out, 313);  // the frames before 12.5 s
}

TEST_F(Shots, EditedFootageGivesEveryShotAPersonMarksAndNoneForTheTraps) {
    const QString video = dir.filePath("edits.mp4");
    ASSERT_TRUE(QFile::copy(QStringLiteral(VISTREL_EDIT_FIXTURE), video))
        << "scripts/setup makes " VISTREL_EDIT_FIXTURE;
    const VideoResult result = run(video, false);
    ASSERT_EQ(result.end, VideoEnd::extracted);
    expect_fixture_shots(result.records, EDIT_SHOTS);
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
    const VideoResult cancelled = cancelled_once_moving([&] { return run(video, false); });
    EXPECT_EQ(cancelled.end, VideoEnd::cancelled);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("shots - extracted images")));
}

}  // namespace
}  // namespace vistrel
