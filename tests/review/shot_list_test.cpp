/*
 * Checks the frame and rate arithmetic behind shot lists, then the list writers, by reading their
 * output back and comparing it with the frames that went in. The writer tests fill a ShotList by
 * hand with a rate, an end frame and images at known frames. Either a program that knows the
 * format (FFmpeg, mkvmerge, melt) or a reader from the test support then turns the text into times
 * or edits again, and the readers' results are compared with expected_edits, built from the same
 * images. Setting by_shots to false switches a list from entries per shot to marks at images.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>
#include <QXmlStreamReader>
#include <ostream>

#include "review/shot_list.h"
#include "support/case_names.h"
#include "support/shot_list_readers.h"
#include "support/tools.h"

namespace vistrel {
namespace {

// One rate and one cut, with the cut's time in two units. Frame 37 at 30000/1001 is 37 * 1001 /
// 30000 = 1.2345666... s, so 1235 ms and 1,234,566,667 ns, each rounded from the exact value and
// not one from the other.
struct RateCase {
    const char* name;
    double fps;  // as the probe gives it
    FrameRate exact;
    long long cut;     // a shot's first frame
    long long cut_ms;  // its time, rounded
    long long cut_ns;
};

void PrintTo(const RateCase& c, std::ostream* out) {
    *out << c.name;
}

class ShotListRates : public ::testing::TestWithParam<RateCase> {};

TEST_P(ShotListRates, ACutIsAtItsFrameInEveryUnit) {
    const RateCase& c = GetParam();
    EXPECT_EQ(exact_rate(c.fps), c.exact);
    EXPECT_EQ(frame_milliseconds(c.cut, c.exact), c.cut_ms);
    EXPECT_EQ(frame_nanoseconds(c.cut, c.exact), c.cut_ns);
}

INSTANTIATE_TEST_SUITE_P(
    Rates, ShotListRates,
    ::testing::Values(
        RateCase{"pal_25", 25.0, {25, 1}, 37, 1480, 1'480'000'000},
        RateCase{"ntsc_29_97", 30000.0 / 1001, {30000, 1001}, 37, 1235, 1'234'566'667},
        RateCase{"film_23_976", 24000.0 / 1001, {24000, 1001}, 1, 42, 41'708'333},
        RateCase{"hd_59_94", 60000.0 / 1001, {60000, 1001}, 3600, 60060, 60'060'000'000},
        RateCase{"half_12_5", 12.5, {25, 2}, 5, 400, 400'000'000},
        // A day at 119.88: the frame count times 1001 times 10^9 would not fit in 64 bits.
        RateCase{"day_at_119_88",
                 120000.0 / 1001,
                 {120000, 1001},
                 10'368'000,
                 86'486'400,
                 86'486'400'000'000}),
    [](const ::testing::TestParamInfo<RateCase>& info) {
        return testing::case_name(info.index, info.param.name);
    });

using testing::run_tool;
using testing::ToolRun;

// Writes a list to disk as its reader takes it; false when it could not.
bool write_text(const QString& path, const QString& text) {
    QFile file(path);
    // An empty text still counts as written, since write gives -1 on an error. The file closes as
    // it goes out of scope, so another program can read it once this returns.
    return file.open(QIODevice::WriteOnly) && file.write(text.toUtf8()) >= 0;
}

// FFmpeg's own reader: the chapters muxed into a copy of the video come back, each start and
// end to the millisecond, with their titles.
TEST(ShotListChapters, FFmpegMuxesThemAndFFprobeReadsThemBack) {
#ifdef Q_OS_WIN
    GTEST_SKIP() << "FFmpeg reads the chapters back on Linux: the tests' Windows FFmpeg is built "
                    "without the metadata file's reader";
#endif
    QTemporaryDir dir;
    const QString video = dir.filePath("clip.mp4");
    testing::make_test_video(
        video, {"-f", "lavfi", "-i", "testsrc=duration=4:size=64x48:rate=30000/1001", "-pix_fmt",
                "yuv420p"});
    // The end is a frame count, not the last frame's number: 120 * 1001 / 30000 = 4.004 s, the
    // last chapter's end below. Frame 75 falls on 2.5025 s, which is rounded up to 2.503.
    const ShotList list{
        exact_rate(30000.0 / 1001),
        120,
        true,
        {{0, "clip_00-00-00-000.jpg"}, {37, "clip_00-00-01-235.jpg"}, {75, "clip = 2; #3.jpg"}}};
    const QString chapters = dir.filePath("chapters.txt");
    ASSERT_TRUE(write_text(chapters, ffmetadata_chapters(list)));

    const QString muxed = dir.filePath("with chapters.mkv");
    // The second input brings only metadata: -map_metadata 1 takes the tags from it, -map 0 takes
    // the streams from the video, and -codec copy leaves them as they are encoded.
    const ToolRun mux = run_tool(testing::ffmpeg9_wrapper(),
                                 {"-v", "error", "-i", video, "-i", chapters, "-map_metadata", "1",
                                  "-map", "0", "-codec", "copy", muxed});
    ASSERT_TRUE(mux.ended_well) << mux.errors.toStdString();
    const ToolRun probe = run_tool(testing::ffprobe9_wrapper(),
                                   {"-v", "error", "-show_chapters", "-of", "json", muxed});
    ASSERT_TRUE(probe.ended_well) << probe.errors.toStdString();
    const QJsonArray read = QJsonDocument::fromJson(probe.output).object()["chapters"].toArray();
    ASSERT_EQ(read.size(), 3);
    const QStringList starts = {"0.000000", "1.235000", "2.503000"};
    const QStringList ends = {"1.235000", "2.503000", "4.004000"};
    const QStringList titles = {"Shot 1 (00:00:00.000)", "Shot 2 (00:00:01.235)",
                                "Shot 3 (00:00:02.503)"};
    for (int i = 0; i < 3; ++i) {
        const QJsonObject chapter = read[i].toObject();
        EXPECT_EQ(chapter["start_time"].toString(), starts[i]) << i;
        EXPECT_EQ(chapter["end_time"].toString(), ends[i]) << i;
        EXPECT_EQ(chapter["tags"].toObject()["title"].toString(), titles[i]) << i;
    }
    // Marks at images keep their names, the metadata file's own characters escaped.
    ShotList marks = list;
    marks.by_shots = false;
    EXPECT_TRUE(ffmetadata_chapters(marks).contains("title=clip \\= 2\\; \\#3.jpg\n"));
}

// Matroska's own tools: mkvmerge takes the chapter XML, and mkvextract gives back each chapter's
// start and end to the nanosecond, with its title.
TEST(ShotListChapters, MkvmergeTakesTheMatroskaXmlAndMkvextractReadsItBack) {
#ifdef Q_OS_WIN
    GTEST_SKIP() << "mkvmerge and mkvextract read the chapters back on Linux";
#endif
    QTemporaryDir dir;
    const QString video = dir.filePath("clip.mp4");
    testing::make_test_video(
        video, {"-f", "lavfi", "-i", "testsrc=duration=2:size=64x48:rate=24000/1001", "-pix_fmt",
                "yuv420p"});
    // At 24000/1001 the 48 frames last 2.002 s, and frame 1 lies at 1001 / 24000 = 0.041708333 s,
    // a time that milliseconds could not hold.
    const ShotList list{exact_rate(24000.0 / 1001),
                        48,
                        true,
                        {{0, "clip_00-00-00-000.jpg"}, {1, "Tom & Jerry <1>.jpg"}, {25, "c.jpg"}}};
    const QString chapters = dir.filePath("chapters.xml");
    ASSERT_TRUE(write_text(chapters, matroska_chapters(list)));
    const QString muxed = dir.filePath("with chapters.mkv");
    const ToolRun merge = run_tool("mkvmerge", {"-q", "-o", muxed, "--chapters", chapters, video});
    EXPECT_TRUE(merge.ended_well) << merge.output.toStdString();
    const QString back = dir.filePath("back.xml");
    const ToolRun extract = run_tool("mkvextract", {muxed, "chapters", back});
    EXPECT_TRUE(extract.ended_well) << extract.output.toStdString();
    QFile read(back);
    ASSERT_TRUE(read.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(read.readAll());
    // Collects the text of each element of that name, in document order. The pattern suits only
    // elements without attributes or children, and it leaves entities such as &amp; as they are
    // written.
    const auto values = [](const QString& xml, const QString& element) {
        QStringList found;
        const QRegularExpression pattern(QStringLiteral("<%1>([^<]*)</%1>").arg(element));
        for (auto match = pattern.globalMatch(xml); match.hasNext();) {
            found << match.next().captured(1);
        }
        return found;
    };
    EXPECT_EQ(values(text, "ChapterTimeStart"),
              QStringList({"00:00:00.000000000", "00:00:00.041708333", "00:00:01.042708333"}));
    EXPECT_EQ(values(text, "ChapterTimeEnd"),
              QStringList({"00:00:00.041708333", "00:00:01.042708333", "00:00:02.002000000"}));
    EXPECT_EQ(values(text, "ChapterString"), values(matroska_chapters(list), "ChapterString"));
    // The title shows milliseconds while the chapter's start keeps nanoseconds, so 0.041708333
    // appears here as 00:00:00.042.
    EXPECT_TRUE(matroska_chapters(list).contains("Shot 2 (00:00:00.042)"));
    ShotList marks = list;
    marks.by_shots = false;
    EXPECT_TRUE(matroska_chapters(marks).contains(
        "<ChapterString>Tom &amp; Jerry &lt;1&gt;.jpg</ChapterString>"));
}

// MLT's own engine: melt plays the project, and the frame it gives at each entry's first frame
// is the video's frame at that shot's start. Each frame of the video has its own brightness
// (16 + 7n, modulo 200), read back by FFmpeg's signalstats; an out point one frame off would
// shift every later entry by a frame.
TEST(ShotListMlt, MeltPlaysEachShotFromItsFirstFrame) {
#ifdef Q_OS_WIN
    GTEST_SKIP() << "melt plays the project on Linux";
#endif
    QTemporaryDir dir;
    const QString video = dir.filePath("clip & <1>.mp4");
    testing::make_test_video(
        video, {"-f", "lavfi", "-i",
                "color=c=black:s=64x48:r=25:d=4,format=yuv420p,geq=lum='16+mod(N*7\\,200)':cb=128:"
                "cr=128",
                "-c:v", "libx264", "-qp", "0", "-pix_fmt", "yuv420p"});
    // The ten-frame dissolve ends at its image's frame, 75, so that shot's entry begins at 65. The
    // 0 after the clip's name is the first frame of the span.
    const ShotList list{{25, 1},
                        100,
                        true,
                        {{0, "a.jpg"}, {37, "b & c.jpg"}, {75, "d.jpg", 10}},
                        "clip & <1>.mp4",
                        0,
                        video,
                        64,
                        48};
    const QString project = dir.filePath("shots.mlt");
    ASSERT_TRUE(write_text(project, mlt_xml(list)));
    const QString played = dir.filePath("played.nut");
    const ToolRun melt = run_tool("melt", {"-quiet", project, "-consumer", "avformat:" + played,
                                           "vcodec=ffv1", "pix_fmt=yuv420p"});
    ASSERT_TRUE(melt.ended_well) << melt.errors.toStdString();

    const ToolRun stats =
        run_tool(testing::ffmpeg9_wrapper(),
                 {"-hide_banner", "-i", played, "-vf",
                  "signalstats,metadata=print:key=lavfi.signalstats.YAVG", "-f", "null", "-"});
    ASSERT_TRUE(stats.ended_well);
    QList<double> brightness;
    const QRegularExpression value(QStringLiteral("lavfi\\.signalstats\\.YAVG=([0-9.]+)"));
    // The metadata filter prints through FFmpeg's log, which goes to the error output, with one
    // YAVG value for each frame. An index into the list is therefore a frame number in the played
    // project.
    for (auto match = value.globalMatch(QString::fromUtf8(stats.errors)); match.hasNext();) {
        brightness << match.next().captured(1).toDouble();
    }
    ASSERT_EQ(brightness.size(), 100);  // the whole span, no frame more or less
    EXPECT_EQ(testing::read_mlt(mlt_xml(list)), testing::expected_edits(list.images, 100));
    // These are the frames on both sides of each change: 36 and 37 around the cut, 64 and 65
    // around the start of the dissolve (75 - 10), and the first and last of the span. Frame 37
    // should read 16 + 259 % 200 = 75 and frame 36 reads 68, so a slip of one frame falls outside
    // the margin.
    for (const long long start : {0, 36, 37, 64, 65, 99}) {
        // Within rounding: neighbouring frames lie 7 apart.
        EXPECT_NEAR(brightness[static_cast<int>(start)], 16 + (start * 7) % 200, 1.5) << start;
    }
    EXPECT_TRUE(
        mlt_xml(list).contains("<property name=\"meta.vistrel.image\">b &amp; c.jpg</property>"));
    EXPECT_TRUE(mlt_xml(list).contains("clip &amp; &lt;1&gt;.mp4</property>"));
}

// A path with what URLs and XML must escape, in a 29.97 video that starts at 01:00:00;00, with
// a cut at frame 37 and a ten-frame dissolve settling at 75.
ShotList escaped_ntsc_list() {
    // The last number is 01:00:00;00 in frames: 30 * 3600 = 108000, less two for each of the 54
    // minutes in an hour where drop-frame skips numbers, which gives 107892.
    return {{30000, 1001},
            120,
            true,
            {{0, "a.jpg"}, {37, "b & <c>.jpg"}, {75, "d.jpg", 10}},
            "Mañana 100% & <1>.mp4",
            0,
            QDir::cleanPath(QDir::tempPath() + "/shots/Mañana 100% & <1>.mp4"),
            640,
            360,
            107892};
}

TEST(ShotListFcpxml, ClipsInExactRationalTimeReadBackToTheCutFrames) {
    const ShotList list = escaped_ntsc_list();
    const QString text = fcpxml(list);
    // Here both the source and the timeline count from the start timecode, so 107892 is passed
    // twice. The OTIO test passes 0 as the last argument, because its track starts at zero.
    EXPECT_EQ(testing::read_fcpxml(text, list.rate),
              testing::expected_edits(list.images, 120, 107892, 107892));
    QXmlStreamReader xml(text);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) {
            continue;
        }
        const QXmlStreamAttributes at = xml.attributes();
        if (xml.name() == u"format") {
            EXPECT_EQ(at.value("frameDuration"), u"1001/30000s");
        } else if (xml.name() == u"media-rep") {
            // The URL is decoded before it is compared, so the percent sign, the ampersand and the
            // ñ must all survive the round trip. A bare space would not be valid in a URL.
            EXPECT_EQ(QUrl(at.value("src").toString()).toLocalFile(), list.video_path);
            EXPECT_FALSE(at.value("src").contains(' '));
        } else if (xml.name() == u"sequence") {
            EXPECT_EQ(at.value("tcFormat"), u"DF");
        } else if (xml.name() == u"asset") {
            EXPECT_EQ(at.value("start"), u"107999892/30000s");  // 01:00:00;00
        }
    }
}

TEST(ShotListOtio, OneClipPerShotInFramesAtTheVideosRate) {
    ShotList list = escaped_ntsc_list();
    const QString text = otio_json(list);
    EXPECT_EQ(testing::read_otio(text, list.rate),
              testing::expected_edits(list.images, 120, 107892, 0));
    const QJsonValue tracks = QJsonDocument::fromJson(text.toUtf8()).object()["tracks"];
    // Indexing a QJsonValue by a missing key or element gives an undefined value, so a changed
    // layout fails the comparison below and does not crash the test.
    const QJsonValue clip = tracks["children"][0]["children"][0];
    EXPECT_EQ(
        QUrl(clip["media_references"]["DEFAULT_MEDIA"]["target_url"].toString()).toLocalFile(),
        list.video_path);
    // Marks at images: the span as one clip with a marker at each.
    list.by_shots = false;
    const std::vector<testing::ReadEdit> span = testing::read_otio(otio_json(list), list.rate);
    ASSERT_EQ(span.size(), 1U);
    EXPECT_EQ(span[0].marks, QStringList({"a.jpg", "b & <c>.jpg", "d.jpg"}));
}

// One table over the rates, each with cuts at known frames and a dissolve: the EDL gives each
// edit at its frame, each out point at the next edit's first frame, never one short.
TEST(ShotListEdl, EveryRateReadsBackToTheCutFrames) {
    // The exact rate and the whole number its timecode counts by are separate: 30000/1001 is
    // counted as 30. An image is given as its frame, a name filled in later, and the length of its
    // dissolve.
    struct Case {
        FrameRate rate;
        long long fps;  // timecode's
        const char* fcm;
        std::vector<ListedImage> images;
        long long end;
        const char* start_timecode;
    };
    // The cuts sit where timecode turns over. At 29.97, frame 1800 is 00:01:00;02 because two
    // numbers are skipped, while 17982 is 00:10:00;00 with none skipped. At 50, frames 49 and 50
    // lie on either side of a second. The 23.976 case starts at 00:59:59:00, so its 48 frames run
    // across the hour.
    const Case cases[] = {
        {{25, 1}, 25, "FCM: NON-DROP FRAME", {{0, "", 0}, {37, "", 0}, {75, "", 12}}, 100, ""},
        {{30000, 1001},
         30,
         "FCM: DROP FRAME",
         {{0, "", 0}, {1800, "", 30}, {17982, "", 0}},
         18000,
         ""},
        {{24000, 1001},
         24,
         "FCM: NON-DROP FRAME",
         {{0, "", 0}, {1, "", 0}, {25, "", 5}},
         48,
         "00:59:59:00"},
        {{60000, 1001},
         60,
         "FCM: DROP FRAME",
         {{0, "", 0}, {3600, "", 0}, {3601, "", 0}},
         4000,
         "01:00:00;00"},
        {{50, 1},
         50,
         "FCM: NON-DROP FRAME",
         {{0, "", 0}, {49, "", 0}, {50, "", 0}},
         51,
         "10:00:00:00"},
    };
    for (const Case& c : cases) {
        ShotList list{c.rate, c.end, true, c.images, "clip.mp4"};
        // The list holds its own copy of the images, so naming them here leaves the const table as
        // it was.
        for (ListedImage& image : list.images) {
            image.name = QStringLiteral("clip_%1.jpg").arg(image.frame);
        }
        list.start_timecode = start_timecode_frames(c.start_timecode, c.rate);
        const QString text = edl(list);
        EXPECT_TRUE(text.startsWith(QStringLiteral("TITLE: clip.mp4\r\n%1\r\n\r\n").arg(c.fcm)));
        EXPECT_EQ(
            testing::read_edl(text, c.fps),
            testing::expected_edits(list.images, c.end, list.start_timecode, list.start_timecode))
            << c.fps;
    }
}

TEST(ShotListEdl, TheSpanFromInAndMarksAtImages) {
    ShotList shots{{25, 1}, 100, true, {{50, "a.jpg"}, {75, "b.jpg", 5}}, "clip.mp4", 50};
    shots.start_timecode = 90000;  // 01:00:00:00
    // The dissolve settles at 75 and lasts 5 frames, so it begins at 70: 02:20 in the source, and
    // 70 - 50 = 20 frames on the record side. It takes two lines under one event number, a cut of
    // no length for the outgoing clip and then D with the length 005.
    EXPECT_EQ(edl(shots),
              "TITLE: clip.mp4\r\nFCM: NON-DROP FRAME\r\n\r\n"
              "001  AX       V     C        01:00:02:00 01:00:02:20 01:00:00:00 01:00:00:20\r\n"
              "* FROM CLIP NAME: clip.mp4\r\n* COMMENT: a.jpg\r\n"
              "002  AX       V     C        01:00:02:20 01:00:02:20 01:00:00:20 01:00:00:20\r\n"
              "002  AX       V     D    005 01:00:02:20 01:00:04:00 01:00:00:20 01:00:02:00\r\n"
              "* FROM CLIP NAME: clip.mp4\r\n* TO CLIP NAME: clip.mp4\r\n* COMMENT: b.jpg\r\n");
    // A fade longer than CMX's three digits can count is held to 999 frames, its columns kept.
    ShotList slow{{25, 1}, 3000, true, {{0, "a.jpg"}, {2500, "b.jpg", 1200}}, "clip.mp4"};
    // Only the length is changed in the expectation, so holding the fade to 999 must not move the
    // edits themselves.
    std::vector<testing::ReadEdit> held = testing::expected_edits(slow.images, 3000);
    held[1].dissolve = 999;
    EXPECT_EQ(testing::read_edl(edl(slow), 25), held);
    ShotList marks = shots;
    marks.by_shots = false;
    marks.start_timecode = 0;
    // One edit now covers the whole span. The marks stand on the record side at the images' own
    // frames, 50 - 50 = 0 and 75 - 50 = 25, which is one second; the dissolve does not pull the
    // second mark back to 70.
    EXPECT_EQ(edl(marks),
              "TITLE: clip.mp4\r\nFCM: NON-DROP FRAME\r\n\r\n"
              "001  AX       V     C        00:00:02:00 00:00:04:00 00:00:00:00 00:00:02:00\r\n"
              "* FROM CLIP NAME: clip.mp4\r\n"
              "* LOC: 00:00:00:00 YELLOW  a.jpg\r\n* LOC: 00:00:01:00 YELLOW  b.jpg\r\n");
}

// A start timecode that does not read at the video's rate counts as none.
TEST(ShotListEdl, StartTimecodeAtTheVideosRate) {
    EXPECT_EQ(start_timecode_frames("01:00:00;00", {30000, 1001}), 107892);
    // The separator chooses the count at the same 29.97: with a semicolon the hour is 107892
    // frames, with a colon no number is skipped and it is 108000.
    EXPECT_EQ(start_timecode_frames("01:00:00:00", {30000, 1001}), 108000);
    // At 25 the frame field runs from 00 to 24, so 29 does not read.
    EXPECT_EQ(start_timecode_frames("00:00:00:29", {25, 1}), 0);
    EXPECT_EQ(start_timecode_frames("", {25, 1}), 0);
}

}  // namespace
}  // namespace vistrel
