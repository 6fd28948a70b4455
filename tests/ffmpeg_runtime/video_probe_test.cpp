/*
 * Checks how FFprobe's JSON becomes a VideoProbe, first by handing texts straight to
 * parse_video_metadata, then by running get_video_metadata against real, scripted and hanging
 * probe programs. The parser may throw on a malformed answer, while get_video_metadata turns a
 * failure into an empty result, so those tests compare with VideoProbe{} and expect no exception.
 * Scripted tools record their command lines in their own folder, which ties the fields the parser
 * reads to the entries asked of FFprobe.
 */
#include "ffmpeg_runtime/video_probe.h"

#include <gtest/gtest.h>

#include <ostream>

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <thread>

#include "support/case_names.h"
#include "support/tools.h"

namespace vistrel {
namespace {

using testing::make_scripted_tool;

struct ShapeCase {
    const char* json;
    std::optional<double> duration;
    std::optional<double> fps;
};

// GoogleTest finds this overload by its name and the parameter's namespace when it prints a case.
// The cut at 120 characters matters for DEEP_STREAM, whose text is more than 400,000 long.
void PrintTo(const ShapeCase& c, std::ostream* os) {
    const std::string_view json = c.json;
    *os << json.substr(0, 120) << (json.size() > 120 ? "..." : "");
}

class MetadataShapes : public ::testing::TestWithParam<ShapeCase> {};

// Duration and rate are lost apart or together, depending on the value. A duration of "0" or a
// rate of "0/0" drops only itself, but text that is no number, such as "N/A" or "x/1", empties the
// whole result, so a good 25/1 beside it goes too.
TEST_P(MetadataShapes, ReadsDurationAndRateOrNothing) {
    const ShapeCase& c = GetParam();
    VideoProbe parsed;
    try {
        parsed = parse_video_metadata(QString::fromUtf8(c.json));
    } catch (const std::exception&) {
        parsed = {};  // what get_video_metadata makes of any failure
    }
    EXPECT_EQ(parsed.duration, c.duration) << c.json;
    EXPECT_EQ(parsed.fps, c.fps) << c.json;
}

constexpr auto NONE = std::nullopt;

// Found by fuzzing: copying a stream nested this deep overflowed the stack.
const std::string DEEP_STREAM =
    R"({"streams":[)" + std::string(200000, '[') + std::string(200000, ']') + "]}";

// The table also fixes which rate wins: r_frame_rate steps in when avg_frame_rate is missing or
// empty, but not when it reads "0/0", where no rate is expected. DEEP_STREAM is passed as a bare
// pointer, so that string has to stay at namespace scope and outlive the cases.
INSTANTIATE_TEST_SUITE_P(
    Table, MetadataShapes,
    ::testing::Values(
        ShapeCase{
            R"({"format":{"duration":"12.345000"},"streams":[{"avg_frame_rate":"30000/1001","r_frame_rate":"30000/1001"}]})",
            12.345, 30000.0 / 1001.0},
        ShapeCase{
            R"({"format":{"duration":2},"streams":[{"avg_frame_rate":"0/0","r_frame_rate":"25/1"}]})",
            2.0, NONE},
        ShapeCase{R"({"format":{"duration":"2"},"streams":[{"r_frame_rate":"25/1"}]})", 2.0, 25.0},
        ShapeCase{
            R"({"format":{"duration":"2"},"streams":[{"avg_frame_rate":"","r_frame_rate":"25"}]})",
            2.0, 25.0},
        ShapeCase{R"({"format":{"duration":"0"},"streams":[{"avg_frame_rate":"25/1"}]})", NONE,
                  25.0},
        ShapeCase{R"({"format":{"duration":"-3.5"},"streams":[]})", NONE, NONE},
        ShapeCase{R"({"streams":[{"avg_frame_rate":"24000/1001"}]})", NONE, 24000.0 / 1001.0},
        ShapeCase{R"({"format":{},"streams":[{"avg_frame_rate":"25/0"}]})", NONE, NONE},
        ShapeCase{R"({"format":{"duration":"N/A"},"streams":[{"avg_frame_rate":"25/1"}]})", NONE,
                  NONE},
        ShapeCase{R"({"format":{"duration":"5"},"streams":[{"avg_frame_rate":"x/1"}]})", NONE,
                  NONE},
        ShapeCase{R"({"format":{"duration":null}})", NONE, NONE},
        ShapeCase{R"({"format":"oops"})", NONE, NONE}, ShapeCase{R"([1, 2])", NONE, NONE},
        ShapeCase{R"(not json)", NONE, NONE}, ShapeCase{R"({})", NONE, NONE},
        ShapeCase{DEEP_STREAM.c_str(), NONE, NONE},
        // Found by fuzzing: a rate too large for a double.
        ShapeCase{R"({"format":{"duration":"2"},"streams":[{"avg_frame_rate":"1e300/1e-300"}]})",
                  2.0, NONE}),
    [](const ::testing::TestParamInfo<ShapeCase>& info) {
        return testing::case_name(info.index, info.param.json);
    });

TEST(MetadataRead, RealVideosThroughTheWrapper) {
    RunControl control;
    QTemporaryDir dir;
    const QString pal = dir.filePath("pal.mp4");
    const QString ntsc = dir.filePath("ntsc.mov");
    const QString sound = dir.filePath("sound only.mp4");
    testing::make_test_video(
        pal, {"-f", "lavfi", "-i", "testsrc=duration=2:size=64x48:rate=25", "-pix_fmt", "yuv420p"});
    testing::make_test_video(
        ntsc, {"-f", "lavfi", "-i", "testsrc=duration=1:size=64x48:rate=30000/1001", "-pix_fmt",
               "yuv420p"});
    testing::make_test_video(sound, {"-f", "lavfi", "-i", "sine=duration=1", "-c:a", "aac"});

    const auto probe = std::optional<QString>(testing::ffprobe9_wrapper());
    const VideoProbe pal_data = get_video_metadata(control, probe, pal);
    ASSERT_TRUE(pal_data.duration.has_value());
    EXPECT_NEAR(*pal_data.duration, 2.0, 0.05);
    EXPECT_EQ(pal_data.fps, 25.0);
    EXPECT_EQ(get_video_metadata(control, probe, ntsc).fps, 30000.0 / 1001.0);
    // The probe selects v:0, which this file lacks, so no rate can come back, while the container
    // still states a duration.
    const VideoProbe sound_data = get_video_metadata(control, probe, sound);
    EXPECT_TRUE(sound_data.duration.has_value());
    EXPECT_FALSE(sound_data.fps.has_value());
    // Three ways to have no answer end alike, in an empty VideoProbe and no exception: a file that
    // does not exist, no FFprobe path at all, and a path where no program is.
    EXPECT_EQ(get_video_metadata(control, probe, dir.filePath("missing.mp4")), VideoProbe{});
    EXPECT_EQ(get_video_metadata(control, std::nullopt, pal), VideoProbe{});
    EXPECT_EQ(get_video_metadata(control, dir.filePath("no-ffprobe"), pal), VideoProbe{});
}

TEST(MetadataRead, ThePictureFactsThatDecideCorrections) {
    const VideoProbe read = parse_video_metadata(QString::fromUtf8(
        R"({"streams":[{"avg_frame_rate":"25/1","width":704,"height":576,)"
        R"("color_transfer":"smpte2084","field_order":"tt","sample_aspect_ratio":"16:11"}]})"));
    EXPECT_EQ(read.width, 704);
    EXPECT_EQ(read.height, 576);
    EXPECT_EQ(read.color_transfer, "smpte2084");
    EXPECT_EQ(read.field_order, "tt");
    EXPECT_EQ(read.sample_aspect_ratio, "16:11");
    // Missing, of the wrong kind or out of range: nothing, and the rest still read.
    const VideoProbe odd = parse_video_metadata(
        QString::fromUtf8(R"({"streams":[{"avg_frame_rate":"25/1","width":"704","height":-5,)"
                          R"("color_transfer":7,"sample_aspect_ratio":null}]})"));
    EXPECT_EQ(odd.fps, 25.0);
    // A width given as the text "704" is not converted and a height of -5 is refused; both leave
    // 0, the value for unknown.
    EXPECT_EQ(odd.width, 0);
    EXPECT_EQ(odd.height, 0);
    EXPECT_TRUE(odd.color_transfer.isEmpty());
    EXPECT_TRUE(odd.field_order.isEmpty());
    EXPECT_TRUE(odd.sample_aspect_ratio.isEmpty());
}

TEST(MetadataRead, AFailingFFprobeLosesEvenValidOutput) {
    RunControl control;
    QTemporaryDir dir;
    const QString valid = R"({"format":{"duration":"4.0"},"streams":[{"avg_frame_rate":"25/1"}]})";
    // The answer is complete and readable, yet the tool also writes an error and ends with code 1.
    // The failure must win over the output, so neither the duration nor the rate is kept.
    const QString failing =
        make_scripted_tool(dir.path(), "ffprobe9", {{"other", {valid.toUtf8(), "boom\n", 1}}});
    EXPECT_EQ(get_video_metadata(control, failing, "/any/video.mp4"), VideoProbe{});

    QTemporaryDir ok_dir;
    const QString working =
        make_scripted_tool(ok_dir.path(), "ffprobe9", {{"other", {valid.toUtf8(), {}, 0}}});
    VideoProbe expected;
    expected.duration = 4.0;
    expected.fps = 25.0;
    EXPECT_EQ(get_video_metadata(control, working, "/any/video.mp4"), expected);
    // One string in the list means one run of FFprobe for all the fields. The text is compared
    // whole, so adding or reordering entries in the command needs the same change here.
    EXPECT_EQ(testing::scripted_calls(ok_dir.path()),
              QStringList({"-v error -select_streams v:0 -show_entries "
                           "format=duration:stream=avg_frame_rate,r_frame_rate,width,height,"
                           "color_transfer,field_order,sample_aspect_ratio,pix_fmt,color_range,"
                           "color_space,color_primaries:stream_side_data=rotation:"
                           "format_tags=timecode:stream_tags=timecode -of json /any/video.mp4"}));
}

TEST(MetadataRead, TheKeyframesOfTheStartComeInTheSameRun) {
    RunControl control;
    QTemporaryDir dir;
    // Packets come in decoding order: the first is shown at 0.08 but decoded at 0.0, ahead of the
    // one shown at 0.04. Only the K flag marks a keyframe, so the middle packet must not be
    // listed.
    const QString answer = R"({"packets":[{"pts_time":"0.08","dts_time":"0.0","flags":"K_"},)"
                           R"({"pts_time":"0.04","dts_time":"0.04","flags":"__"},)"
                           R"({"pts_time":"2.08","dts_time":"2.0","flags":"K_"}],)"
                           R"("streams":[{"avg_frame_rate":"25/1"}],)"
                           R"("format":{"format_name":"mov,mp4","duration":"4.0"}})";
    const QString probe =
        make_scripted_tool(dir.path(), "ffprobe9", {{"other", {answer.toUtf8(), {}, 0}}});
    // The last argument is how many seconds of packets to list: 20 becomes -read_intervals %+20,
    // and the packet fields and format_name are asked for as well. Without it, as in the test
    // above, none of these is in the command.
    const VideoProbe read = get_video_metadata(control, probe, "/any/video.mp4", 20);
    EXPECT_EQ(read.fps, 25.0);
    EXPECT_EQ(read.duration, 4.0);
    EXPECT_EQ(read.keyframes.format_name, "mov,mp4");
    EXPECT_EQ(read.keyframes.keyframes, std::vector<double>({0.08, 2.08}));
    // The delay is how far a keyframe's presentation time lies after its decoding time: 0.08 - 0.0
    // for the first, 2.08 - 2.0 for the second. Such differences are not exact in binary, hence
    // the tolerance.
    EXPECT_NEAR(read.keyframes.keyframe_delay, 0.08, 1e-9);
    EXPECT_EQ(
        testing::scripted_calls(dir.path()),
        QStringList({"-v error -select_streams v:0 -read_intervals %+20 -show_entries "
                     "format=duration,format_name:stream=avg_frame_rate,r_frame_rate,width,"
                     "height,color_transfer,field_order,sample_aspect_ratio,pix_fmt,"
                     "color_range,color_space,color_primaries:stream_side_data=rotation:"
                     "packet=pts_time,dts_time,flags:format_tags=timecode:stream_tags=timecode "
                     "-of json /any/video.mp4"}));

    // A packet list of a bad shape costs the sample, not the metadata.
    const VideoProbe odd = parse_video_metadata(QString::fromUtf8(
        R"({"format":{"duration":"4"},"streams":[{"avg_frame_rate":"25/1"}],"packets":7})"));
    EXPECT_EQ(odd.duration, 4.0);
    EXPECT_EQ(odd.keyframes, KeyframeSample{});

    // A real file: the listing leaves the rest as it was.
    const QString clip = dir.filePath("clip.mp4");
    // Two seconds at 25 give 50 packets, and -g 10 sets a keyframe every ten frames, so frames 0,
    // 10, 20, 30 and 40 make the five expected below.
    testing::make_test_video(clip, {"-f", "lavfi", "-i", "testsrc=duration=2:size=64x48:rate=25",
                                    "-g", "10", "-pix_fmt", "yuv420p"});
    const auto real_probe = std::optional<QString>(testing::ffprobe9_wrapper());
    const VideoProbe plain = get_video_metadata(control, real_probe, clip);
    VideoProbe listed = get_video_metadata(control, real_probe, clip, 60);
    EXPECT_TRUE(has_seek_index(listed.keyframes.format_name));
    EXPECT_EQ(listed.keyframes.packets.size(), 50u);
    EXPECT_EQ(listed.keyframes.keyframes.size(), 5u);
    listed.keyframes = {};
    EXPECT_EQ(listed, plain);
}

// The start timecode an editor's list counts from, whatever case its tag has, the container's
// over the stream's; frames at uneven times, where the average rate leaves the base one.
TEST(MetadataRead, TheStartTimecodeAndAnUnevenRate) {
    // An average of 2155/100 is 21.55 against a base rate of 25, so the rate counts as variable.
    // With "0/0" there is no average to compare, and the answer is not variable.
    const struct {
        const char* json;
        const char* timecode;
        bool variable;
    } cases[] = {
        {R"({"streams":[{"avg_frame_rate":"25/1","r_frame_rate":"25/1",)"
         R"("tags":{"timecode":"01:00:00:00"}}]})",
         "01:00:00:00", false},
        {R"({"streams":[{"avg_frame_rate":"30000/1001","r_frame_rate":"30000/1001",)"
         R"("tags":{"timecode":"00:59:00;02"}}],"format":{"tags":{"TIMECODE":"10:00:00;00"}}})",
         "10:00:00;00", false},
        {R"({"streams":[{"avg_frame_rate":"2155/100","r_frame_rate":"25/1"}]})", "", true},
        {R"({"streams":[{"avg_frame_rate":"0/0","r_frame_rate":"25/1"}]})", "", false},
    };
    for (const auto& c : cases) {
        const VideoProbe probe = parse_video_metadata(QString::fromUtf8(c.json));
        EXPECT_EQ(probe.timecode, c.timecode) << c.json;
        EXPECT_EQ(probe.variable_rate, c.variable) << c.json;
        EXPECT_TRUE(probe.tags.empty());  // a timecode is no origin tag
    }
}

TEST(MetadataRead, CancelStopsAProbeThatHangs) {
    QTemporaryDir dir;
    // An FFprobe stuck on an unreachable network share.
    const QString hanging = testing::make_hanging_tool(dir.path(), "ffprobe9");
    RunControl control;
    QElapsedTimer clock;
    clock.start();
    // The cancel comes from another thread because the probe call blocks this one. It may arrive
    // before the tool has started or while it hangs, and the call must return either way.
    std::thread window_thread([&control] { control.request_cancel(); });
    EXPECT_EQ(get_video_metadata(control, hanging, "/any/video.mp4"), VideoProbe{});
    window_thread.join();
    EXPECT_LT(clock.elapsed(), 60'000);  // catches a hang only
}

}  // namespace
}  // namespace vistrel
