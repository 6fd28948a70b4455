// The command line's pure parts: argument reading, the share choice, the progress text and the
// manifest.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <set>

#include "batch/shard.h"
#include "cli/cli_arguments.h"
#include "cli/cli_output.h"
#include "support/qt_printers.h"

namespace vistrel {
namespace {

TEST(CliArguments, ReadsEveryOptionInAnyOrderAroundThePaths) {
    const CliParse parse = parse_cli_arguments(
        {"a.mp4", "--settings", "s.json", "--set", "interval=2.5",
         "--set=extract_mode=scene cut "
         "detector",
         "--ffmpeg=/opt/ff/ffmpeg", "--ffprobe", "/opt/ff/ffprobe", "--shard", "2/5", "clips",
         "--manifest", "--json", "--quiet", "--", "--odd name.mov"});
    ASSERT_FALSE(parse.problem.has_value()) << parse.problem->toStdString();
    const CliArguments& a = parse.arguments;
    EXPECT_EQ(a.settings_file, "s.json");
    ASSERT_EQ(a.settings.size(), 2u);
    EXPECT_EQ(a.settings[0], std::make_pair(QString("interval"), QString("2.5")));
    EXPECT_EQ(a.settings[1],
              std::make_pair(QString("extract_mode"), QString("scene cut detector")));
    EXPECT_EQ(a.ffmpeg, "/opt/ff/ffmpeg");
    EXPECT_EQ(a.ffprobe, "/opt/ff/ffprobe");
    EXPECT_EQ(a.shard, (Shard{2, 5}));
    EXPECT_TRUE(a.manifest && a.json && a.quiet);
    EXPECT_EQ(a.paths, QStringList({"a.mp4", "clips", "--odd name.mov"}));
}

TEST(CliArguments, RefusesWhatCannotBeMeantWithItsReason) {
    const std::vector<std::pair<QStringList, QString>> cases = {
        {{"--interval", "2", "a.mp4"}, "unknown option --interval"},
        {{"a.mp4", "--set"}, "--set needs a value"},
        {{"--set", "interval", "a.mp4"}, "--set takes KEY=VALUE, not \"interval\""},
        {{"--set", "=2", "a.mp4"}, "--set takes KEY=VALUE, not \"=2\""},
        {{"--json=yes", "a.mp4"}, "--json takes no value"},
        {{"--shard", "4/4", "a.mp4"}, "--shard takes K/N with 0 <= K < N, not \"4/4\""},
        {{"--shard", "-1/4", "a.mp4"}, "--shard takes K/N with 0 <= K < N, not \"-1/4\""},
        {{"--shard", "1/0", "a.mp4"}, "--shard takes K/N with 0 <= K < N, not \"1/0\""},
        {{"--shard", "1", "a.mp4"}, "--shard takes K/N with 0 <= K < N, not \"1\""},
        {{"--shard", "0.5/2", "a.mp4"}, "--shard takes K/N with 0 <= K < N, not \"0.5/2\""},
        {{"--json"}, "no video or folder given"},
    };
    for (const auto& [arguments, problem] : cases) {
        const CliParse parse = parse_cli_arguments(arguments);
        EXPECT_EQ(parse.problem.value_or("<accepted>"), problem)
            << arguments.join(' ').toStdString();
    }
    EXPECT_FALSE(parse_cli_arguments({"--help"}).problem.has_value());
}

TEST(Shard, SplitsTheListIntoDisjointSharesThatKeepFolderMatesTogether) {
    QStringList videos;
    for (int i = 0; i < 60; ++i) {
        videos << QStringLiteral("/data/set%1/video %2.mp4").arg(i % 3).arg(i);
    }
    // Folder mates: one base name beside each other, in other folders (a global output folder)
    // and in other letter case (Windows folds it).
    videos << "/data/a/clip.mov"
           << "/data/a/clip.mp4"
           << "/data/b/clip.mkv"
           << "/data/a/CLIP.mxf";
    for (const int count : {1, 2, 3, 4, 16}) {
        std::vector<int> taken(static_cast<std::size_t>(videos.size()), 0);
        for (int index = 0; index < count; ++index) {
            const std::vector<bool> members = shard_members(videos, {index, count});
            for (std::size_t i = 0; i < members.size(); ++i) {
                taken[i] += members[i] ? 1 : 0;
            }
        }
        EXPECT_EQ(std::set<int>(taken.begin(), taken.end()), std::set<int>{1}) << count;
        const int clip_share = shard_of("/data/a/clip.mov", count);
        for (const QString& mate : videos.mid(60)) {
            EXPECT_EQ(shard_of(mate, count), clip_share) << mate.toStdString();
        }
    }
    // The share depends on the name alone, so machines that mount the storage elsewhere agree.
    EXPECT_EQ(shard_of("/mnt/a/clip.mov", 7), shard_of("/srv/nas/clip.mov", 7));
    // Fixed for good: a new version must not move videos between shares of a batch under way.
    std::vector<int> known;
    for (const char* name : {"a.mp4", "b.mp4", "clip.mov", "Holiday 2024.mkv"}) {
        known.push_back(shard_of(name, 4));
    }
    EXPECT_EQ(known, (std::vector<int>{0, 1, 3, 1}));
}

TEST(Manifest, OneCsvRowPerImageWithQuotingWhereNeeded) {
    const std::vector<ImageRecord> images = {
        {"/out/clip_00-00-00-000.jpg", 0.0, 0},
        {"/out/clip_00-00-05-005.jpg", 5.005000000000001, 150},
        {"/out/a, \"b\"_02-46-40-040.jpg", 10000.04, 250001},
    };
    EXPECT_EQ(manifest_text(images).toStdString(),
              "file_name,seconds,timecode,frame_number\r\n"
              "clip_00-00-00-000.jpg,0,00:00:00.000,0\r\n"
              "clip_00-00-05-005.jpg,5.005,00:00:05.005,150\r\n"
              "\"a, \"\"b\"\"_02-46-40-040.jpg\",10000.04,02:46:40.040,250001\r\n");
    EXPECT_EQ(manifest_text({}).toStdString(), "file_name,seconds,timecode,frame_number\r\n");

    QTemporaryDir dir;
    const QString path = write_manifest(dir.path(), "clip", images);
    EXPECT_EQ(path, QDir(dir.path()).filePath("clip_manifest.csv"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), manifest_text(images));
    EXPECT_THROW(write_manifest(dir.filePath("missing"), "clip", images), std::exception);
}

using Clock = ProgressPrinter::Clock;

// Feeds messages as (message, seconds since the start) and gives what was written.
QString printed(ProgressPrinter::Style style, int total,
                const std::vector<std::pair<ProgressMessage, int>>& messages, int columns = 80) {
    QString text;
    ProgressPrinter printer(
        style, total, [&](const QString& part) { text += part; }, columns);
    for (const auto& [message, seconds] : messages) {
        printer.message(message, std::chrono::seconds(seconds));
        printer.flush();
    }
    return text;
}

ProgressMessage progress(double percent) {
    return {"progress", percent, {}, {}};
}
ProgressMessage status(const QString& text) {
    return {"status", text, {}, {}};
}
ProgressMessage file(const QString& text) {
    return {"current_file", text, {}, {}};
}
ProgressMessage log_line(const QString& text) {
    return {"log", text, {}, {}};
}
ProgressMessage done(const QString& text) {
    return {"done_message", {}, "Finished", text};
}

// What one video of two looks like on the channel, then the batch's end.
std::vector<std::pair<ProgressMessage, int>> two_video_batch() {
    return {{file("Processing 1/2: a.mp4"), 0},
            {progress(10), 1},
            {status("a.mp4: 00:00:01.000 / 00:00:05.000"), 1},
            {progress(20), 3},
            {status("a.mp4: 00:00:02.000 / 00:00:05.000"), 3},
            {progress(40), 12},
            {status("a.mp4: 00:00:04.000 / 00:00:05.000"), 12},
            {progress(50), 13},
            {status("a.mp4: done on CPU, saved 5 JPG file(s)"), 13},
            {file("Processing 2/2: b.mp4"), 13},
            {log_line("b.mp4: FFmpeg failed on b.mp4."), 14},
            {status("Done. Saved 5 JPG file(s) from 2 video(s)."), 14},
            {file("Batch completed"), 14},
            {done("Done. Saved 5 JPG file(s) from 2 video(s)."), 14}};
}

TEST(ProgressPrinter, PlainLinesThinFFmpegProgressAndEndWithTheSummaryOnce) {
    EXPECT_EQ(printed(ProgressPrinter::Style::plain, 2, two_video_batch()),
              "Processing 1/2: a.mp4\n"
              "a.mp4: 00:00:01.000 / 00:00:05.000\n"
              "a.mp4: 00:00:04.000 / 00:00:05.000\n"  // 10 s after the last one printed
              "a.mp4: done on CPU, saved 5 JPG file(s)\n"
              "Processing 2/2: b.mp4\n"
              "b.mp4: FFmpeg failed on b.mp4.\n"
              "Done. Saved 5 JPG file(s) from 2 video(s).\n");
}

TEST(ProgressPrinter, QuietPrintsTheSummaryAlone) {
    EXPECT_EQ(printed(ProgressPrinter::Style::quiet, 2, two_video_batch()),
              "Done. Saved 5 JPG file(s) from 2 video(s).\n");
}

TEST(ProgressPrinter, TerminalRedrawsOneLineAndPrintsLogLinesAboveIt) {
    const QString text = printed(ProgressPrinter::Style::terminal, 2, two_video_batch());
    // The status line, redrawn in place, never once a line ends; log lines clear it first.
    EXPECT_TRUE(text.startsWith("\r\x1b[KProcessing 1/2: a.mp4 | 0% | 00:00:00"));
    EXPECT_TRUE(text.contains("\r\x1b[KProcessing 1/2: a.mp4 | 20% | 00:00:03"));
    EXPECT_TRUE(text.contains("\r\x1b[Kb.mp4: FFmpeg failed on b.mp4.\n"));
    EXPECT_TRUE(text.endsWith("\r\x1b[KDone. Saved 5 JPG file(s) from 2 video(s).\n"));
    EXPECT_FALSE(text.contains("Batch completed"));
    // A long name is cut to the terminal's width, so redrawing never wraps.
    const QString narrow =
        printed(ProgressPrinter::Style::terminal, 1,
                {{file("Processing 1/1: " + QString(100, 'x') + ".mp4"), 0}}, 40);
    EXPECT_EQ(narrow, "\r\x1b[KProcessing 1/1: " + QString(22, 'x') + QChar(0x2026));
}

}  // namespace
}  // namespace vistrel
