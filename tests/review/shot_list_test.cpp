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
#include "support/tools.h"

namespace vistrel {
namespace {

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

// Writes a list to disk as its reader takes it; false when it could not.
bool write_text(const QString& path, const QString& text) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text.toUtf8()) >= 0;
}

// What a reader program said, and whether it ended, and ended well, within the hang limit.
struct ToolRun {
    bool ended_well = false;
    QByteArray output;
    QByteArray errors;
};

ToolRun run_tool(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    const bool ended = process.waitForFinished(120000);
    return {ended && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0,
            process.readAllStandardOutput(), process.readAllStandardError()};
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
    const ShotList list{
        exact_rate(30000.0 / 1001),
        120,
        true,
        {{0, "clip_00-00-00-000.jpg"}, {37, "clip_00-00-01-235.jpg"}, {75, "clip = 2; #3.jpg"}}};
    const QString chapters = dir.filePath("chapters.txt");
    ASSERT_TRUE(write_text(chapters, ffmetadata_chapters(list)));

    const QString muxed = dir.filePath("with chapters.mkv");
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
    const ShotList list{
        {25, 1}, 100, true, {{0, "a.jpg"}, {37, "b & c.jpg"}, {75, "d.jpg"}}, "clip & <1>.mp4", 0,
        video,   64,  48};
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
    for (auto match = value.globalMatch(QString::fromUtf8(stats.errors)); match.hasNext();) {
        brightness << match.next().captured(1).toDouble();
    }
    ASSERT_EQ(brightness.size(), 100);  // the whole span, no frame more or less
    for (const long long start : {0, 36, 37, 74, 75, 99}) {
        EXPECT_NEAR(brightness[static_cast<int>(start)], 16 + (start * 7) % 200, 1.0) << start;
    }
    EXPECT_TRUE(
        mlt_xml(list).contains("<property name=\"meta.vistrel.image\">b &amp; c.jpg</property>"));
    EXPECT_TRUE(mlt_xml(list).contains("clip &amp; &lt;1&gt;.mp4</property>"));
}

// Exact rational seconds, "N/Ds" or "Ns", as frames at `rate`; a time between frames fails.
long long rational_frames(const QString& text, FrameRate rate) {
    EXPECT_TRUE(text.endsWith('s')) << text.toStdString();
    const QStringList parts = text.chopped(1).split('/');
    const long long top = parts[0].toLongLong();
    const long long bottom = parts.size() > 1 ? parts[1].toLongLong() : 1;
    EXPECT_EQ(top * rate.num % (bottom * rate.den), 0) << text.toStdString();
    return top * rate.num / (bottom * rate.den);
}

// A path with what URLs and XML must escape, in a 29.97 video with cuts at frames 37 and 75.
ShotList escaped_ntsc_list() {
    return {{30000, 1001},
            120,
            true,
            {{0, "a.jpg"}, {37, "b & <c>.jpg"}, {75, "d.jpg"}},
            "Mañana 100% & <1>.mp4",
            0,
            QDir::cleanPath(QDir::tempPath() + "/shots/Mañana 100% & <1>.mp4"),
            640,
            360};
}

TEST(ShotListFcpxml, ClipsInExactRationalTimeReadBackToTheCutFrames) {
    const ShotList list = escaped_ntsc_list();
    QXmlStreamReader xml(fcpxml(list));
    QStringList clips, markers;
    std::vector<long long> offsets, starts, durations, marker_starts;
    long long sequence_frames = -1;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) {
            continue;
        }
        const QXmlStreamAttributes at = xml.attributes();
        if (xml.name() == u"fcpxml") {
            EXPECT_EQ(at.value("version"), u"1.10");
        } else if (xml.name() == u"format") {
            EXPECT_EQ(at.value("frameDuration"), u"1001/30000s");
        } else if (xml.name() == u"media-rep") {
            EXPECT_EQ(QUrl(at.value("src").toString()).toLocalFile(), list.video_path);
            EXPECT_FALSE(at.value("src").contains(' '));
        } else if (xml.name() == u"sequence") {
            sequence_frames = rational_frames(at.value("duration").toString(), list.rate);
            EXPECT_EQ(at.value("tcFormat"), u"DF");
        } else if (xml.name() == u"asset-clip") {
            clips << at.value("name").toString();
            offsets.push_back(rational_frames(at.value("offset").toString(), list.rate));
            starts.push_back(rational_frames(at.value("start").toString(), list.rate));
            durations.push_back(rational_frames(at.value("duration").toString(), list.rate));
        } else if (xml.name() == u"marker") {
            markers << at.value("value").toString();
            marker_starts.push_back(rational_frames(at.value("start").toString(), list.rate));
        }
    }
    ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_EQ(clips, QStringList({"Shot 1", "Shot 2", "Shot 3"}));
    EXPECT_EQ(starts, (std::vector<long long>{0, 37, 75}));
    EXPECT_EQ(offsets, (std::vector<long long>{0, 37, 75}));
    EXPECT_EQ(durations, (std::vector<long long>{37, 38, 45}));
    EXPECT_EQ(sequence_frames, 120);  // the durations sum to the span
    EXPECT_EQ(markers, QStringList({"a.jpg", "b & <c>.jpg", "d.jpg"}));
    EXPECT_EQ(marker_starts, (std::vector<long long>{0, 37, 75}));
}

TEST(ShotListOtio, OneClipPerShotInFramesAtTheVideosRate) {
    ShotList list = escaped_ntsc_list();
    QJsonParseError error{};
    const QJsonObject timeline = QJsonDocument::fromJson(otio_json(list).toUtf8(), &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError);
    EXPECT_EQ(timeline["OTIO_SCHEMA"].toString(), "Timeline.1");
    const QJsonObject stack = timeline["tracks"].toObject();
    EXPECT_EQ(stack["OTIO_SCHEMA"].toString(), "Stack.1");
    const QJsonArray tracks = stack["children"].toArray();
    ASSERT_EQ(tracks.size(), 1);
    EXPECT_EQ(tracks[0].toObject()["kind"].toString(), "Video");
    const QJsonArray clips = tracks[0].toObject()["children"].toArray();
    ASSERT_EQ(clips.size(), 3);
    const long long firsts[] = {0, 37, 75};
    const long long lengths[] = {37, 38, 45};
    for (int i = 0; i < 3; ++i) {
        const QJsonObject clip = clips[i].toObject();
        EXPECT_EQ(clip["OTIO_SCHEMA"].toString(), "Clip.2");
        const QJsonObject range = clip["source_range"].toObject();
        for (const char* end : {"start_time", "duration"}) {
            EXPECT_DOUBLE_EQ(range[end].toObject()["rate"].toDouble(), 30000.0 / 1001);
        }
        EXPECT_EQ(range["start_time"].toObject()["value"].toDouble(), firsts[i]);
        EXPECT_EQ(range["duration"].toObject()["value"].toDouble(), lengths[i]);
        const QJsonObject reference = clip["media_references"]
                                          .toObject()[clip["active_media_reference_key"].toString()]
                                          .toObject();
        EXPECT_EQ(reference["OTIO_SCHEMA"].toString(), "ExternalReference.1");
        EXPECT_EQ(QUrl(reference["target_url"].toString()).toLocalFile(), list.video_path);
        const QJsonArray marks = clip["markers"].toArray();
        ASSERT_EQ(marks.size(), 1);
        EXPECT_EQ(marks[0].toObject()["name"].toString(), list.images[i].name);
    }
    // Marks at images: the span as one clip with a marker at each.
    list.by_shots = false;
    const QJsonArray span = QJsonDocument::fromJson(otio_json(list).toUtf8())
                                .object()["tracks"]
                                .toObject()["children"]
                                .toArray()[0]
                                .toObject()["children"]
                                .toArray();
    ASSERT_EQ(span.size(), 1);
    EXPECT_EQ(span[0].toObject()["markers"].toArray().size(), 3);
}

// A strict reader of what the EDL's events say: every event line in CMX 3600's columns, its
// timecodes turned back into frames (drop-frame by the separator).
struct EdlEvent {
    long long source_in, source_out, record_in, record_out;
};

long long timecode_frames(const QString& code, long long fps) {
    const long long hours = code.mid(0, 2).toLongLong();
    const long long minutes = hours * 60 + code.mid(3, 2).toLongLong();
    long long frames =
        (minutes * 60 + code.mid(6, 2).toLongLong()) * fps + code.mid(9, 2).toLongLong();
    if (code[8] == QLatin1Char(';')) {
        frames -= fps / 15 * (minutes - minutes / 10);
    }
    return frames;
}

std::vector<EdlEvent> read_edl(const QString& text, long long fps) {
    const QRegularExpression event(
        QStringLiteral("^(\\d{3})  AX       V     C        (\\d\\d:\\d\\d:\\d\\d[:;]\\d\\d) "
                       "(\\S{11}) (\\S{11}) (\\S{11})$"));
    std::vector<EdlEvent> events;
    for (const QString& line : text.split(QStringLiteral("\r\n"))) {
        if (const auto match = event.match(line); match.hasMatch()) {
            EXPECT_EQ(match.captured(1).toInt(), static_cast<int>(events.size()) + 1);
            events.push_back(
                {timecode_frames(match.captured(2), fps), timecode_frames(match.captured(3), fps),
                 timecode_frames(match.captured(4), fps), timecode_frames(match.captured(5), fps)});
        } else {
            EXPECT_TRUE(line.isEmpty() || line.startsWith("* ") || line.startsWith("TITLE: ") ||
                        line.startsWith("FCM: "))
                << line.toStdString();
        }
    }
    return events;
}

// One table over the rates, each with cuts at known frames: the EDL gives each cut at its frame,
// each out point at the next shot's first frame, never one short.
TEST(ShotListEdl, EveryRateReadsBackToTheCutFrames) {
    struct Case {
        FrameRate rate;
        long long fps;  // timecode's
        const char* fcm;
        std::vector<long long> cuts;
        long long end;
    };
    const Case cases[] = {
        {{25, 1}, 25, "FCM: NON-DROP FRAME", {0, 37, 75}, 100},
        {{30000, 1001}, 30, "FCM: DROP FRAME", {0, 1800, 17982}, 18000},
        {{24000, 1001}, 24, "FCM: NON-DROP FRAME", {0, 1, 25}, 48},
        {{60000, 1001}, 60, "FCM: DROP FRAME", {0, 3600, 3601}, 4000},
        {{50, 1}, 50, "FCM: NON-DROP FRAME", {0, 49, 50}, 51},
    };
    for (const Case& c : cases) {
        ShotList list{c.rate, c.end, true, {}, "clip.mp4"};
        for (const long long cut : c.cuts) {
            list.images.push_back({cut, QStringLiteral("clip_%1.jpg").arg(cut)});
        }
        const QString text = edl(list);
        EXPECT_TRUE(text.startsWith(QStringLiteral("TITLE: clip.mp4\r\n%1\r\n\r\n").arg(c.fcm)));
        const std::vector<EdlEvent> events = read_edl(text, c.fps);
        ASSERT_EQ(events.size(), c.cuts.size());
        for (std::size_t i = 0; i < events.size(); ++i) {
            const long long out = i + 1 < c.cuts.size() ? c.cuts[i + 1] : c.end;
            EXPECT_EQ(events[i].source_in, c.cuts[i]) << c.fps << " event " << i;
            EXPECT_EQ(events[i].source_out, out) << c.fps << " event " << i;
            EXPECT_EQ(events[i].record_in, c.cuts[i]);
            EXPECT_EQ(events[i].record_out, out);
        }
    }
}

TEST(ShotListEdl, TheSpanFromInAndMarksAtImages) {
    const ShotList shots{{25, 1}, 100, true, {{50, "a.jpg"}, {75, "b.jpg"}}, "clip.mp4", 50};
    EXPECT_EQ(edl(shots),
              "TITLE: clip.mp4\r\nFCM: NON-DROP FRAME\r\n\r\n"
              "001  AX       V     C        00:00:02:00 00:00:03:00 00:00:00:00 00:00:01:00\r\n"
              "* FROM CLIP NAME: clip.mp4\r\n* COMMENT: a.jpg\r\n"
              "002  AX       V     C        00:00:03:00 00:00:04:00 00:00:01:00 00:00:02:00\r\n"
              "* FROM CLIP NAME: clip.mp4\r\n* COMMENT: b.jpg\r\n");
    ShotList marks = shots;
    marks.by_shots = false;
    EXPECT_EQ(edl(marks),
              "TITLE: clip.mp4\r\nFCM: NON-DROP FRAME\r\n\r\n"
              "001  AX       V     C        00:00:02:00 00:00:04:00 00:00:00:00 00:00:02:00\r\n"
              "* FROM CLIP NAME: clip.mp4\r\n"
              "* LOC: 00:00:00:00 YELLOW  a.jpg\r\n* LOC: 00:00:01:00 YELLOW  b.jpg\r\n");
}

}  // namespace
}  // namespace vistrel
