// The command line's pure parts: argument reading, the share choice and the progress text.
#include <gtest/gtest.h>

#include <set>

#include "batch/shard.h"
#include "cli/cli_arguments.h"
#include "cli/progress_printer.h"
#include "core/options.h"
#include "support/qt_printers.h"

namespace vistrel {
namespace {

TEST(CliArguments, ReadsEveryOptionInAnyOrderAroundThePaths) {
    // Values come both after a space and after "=". Only the first "=" inside a setting parts key
    // from value, and the two adjacent literals are one argument. After "--" everything is a path,
    // even a name that starts with dashes.
    const CliParse parse = parse_cli_arguments(
        {"a.mp4", "--settings", "s.json", "--set", "interval=2.5",
         "--set=extract_mode=scene cut "
         "detector",
         "--ffmpeg=/opt/ff/ffmpeg", "--ffprobe", "/opt/ff/ffprobe", "--shard", "2/5", "clips",
         "--manifest", "--json", "--quiet", "--", "--odd name.mov"});
    // The message is evaluated only when the check fails, which is when `problem` holds a value to
    // read.
    ASSERT_FALSE(parse.problem.has_value()) << parse.problem->toStdString();
    const CliArguments& a = parse.arguments;
    EXPECT_EQ(a.settings_file, "s.json");
    ASSERT_EQ(a.settings.size(), 2u);
    // The settings stay a list in the order given, not a map, so a key given twice can be settled
    // later in favour of the last.
    EXPECT_EQ(a.settings[0], std::make_pair(QString("interval"), QString("2.5")));
    EXPECT_EQ(a.settings[1],
              std::make_pair(QString("extract_mode"), QString("scene cut detector")));
    EXPECT_EQ(a.ffmpeg, "/opt/ff/ffmpeg");
    EXPECT_EQ(a.ffprobe, "/opt/ff/ffprobe");
    // Index 2 of 5 shares, counted from 0. The extra parentheses keep the macro from taking the
    // comma in the braces for one between its arguments.
    EXPECT_EQ(a.shard, (Shard{2, 5}));
    EXPECT_TRUE(a.manifest && a.json && a.quiet);
    EXPECT_EQ(a.paths, QStringList({"a.mp4", "clips", "--odd name.mov"}));
}

TEST(CliArguments, RefusesWhatCannotBeMeantWithItsReason) {
    // The problems come without the program's name or a line end; those are added when they are
    // printed. "-1/4" is taken as the value of `--shard` despite its dash, and so refused as a
    // share and not as an unknown option.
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
        // If the parser accepts a case by mistake, the failure shows "<accepted>" against the
        // expected text.
        EXPECT_EQ(parse.problem.value_or("<accepted>"), problem)
            << arguments.join(' ').toStdString();
    }
    // Help needs no path, so the rule that refuses a lone `--json` doesn't apply to it.
    EXPECT_FALSE(parse_cli_arguments({"--help"}).problem.has_value());
}

TEST(CliArguments, HelpListsEverySettingsKeyOnceWithWhatItTakesAndItsDefault) {
    const QString help = cli_help_text();
    EXPECT_TRUE(help.startsWith(CLI_USAGE));
    // Goes through the option table itself, so a key added there without an entry in the help
    // fails this test with no change here.
    for (const OptionRow& row : OPTION_TABLE) {
        // The key must fill a line of its own, followed by an indented one. A mention inside
        // another entry's description isn't counted.
        const QString entry = QStringLiteral("\n  %1\n      ").arg(row.key.data());
        EXPECT_EQ(help.count(entry), 1) << row.key;
    }
    EXPECT_FALSE(help.contains("      ; default")) << "a key that says nothing of its values";
    // One sample for each way of describing values: a choice, a truth value, a number, a time that
    // may be empty, a choice with a longer name among the widths, and a list.
    const char* entries[] = {
        "  output_format\n      one of: jpg, png, exr, dpx; default jpg\n",
        "  use_gpu\n      true or false; default true\n",
        "  interval\n      seconds between images; default 5\n",
        "  out_time\n      seconds or HH:MM:SS, empty for the end; default empty\n",
        "  review_video_width\n      one of: 800, 1280, 1920, 3840, vertical 1080x1920 autocrop; "
        "default 1280\n",
        "  shot_list\n      any of: edl, fcpxml, otio, mlt, ffmetadata, matroska, between commas; "
        "default none\n",
    };
    for (const char* entry : entries) {
        EXPECT_TRUE(help.contains(entry)) << entry << "\n" << help.toStdString();
    }
}

TEST(Shard, SplitsTheListIntoDisjointSharesThatKeepFolderMatesTogether) {
    // Items 0 to 59 are spread over three folders; the four clip files added below take places 60
    // to 63.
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
        // Counts how many shares claim each video. The set of counts must be exactly {1}: a 0 in
        // it would be a video nobody takes, a 2 one that is done twice.
        std::vector<int> taken(static_cast<std::size_t>(videos.size()), 0);
        for (int index = 0; index < count; ++index) {
            const std::vector<bool> members = shard_members(videos, {index, count});
            for (std::size_t i = 0; i < members.size(); ++i) {
                taken[i] += members[i] ? 1 : 0;
            }
        }
        EXPECT_EQ(std::set<int>(taken.begin(), taken.end()), std::set<int>{1}) << count;
        const int clip_share = shard_of("/data/a/clip.mov", count);
        // The four clip files at the end of the list, each held against the share of the first.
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
    // The expected shares are written out, so any change to how a name is turned into a share
    // fails here even if the split stays even and disjoint.
    EXPECT_EQ(known, (std::vector<int>{0, 1, 3, 1}));
}

using Clock = ProgressPrinter::Clock;

// Feeds events as (event, seconds since the start) and gives what was written.
QString printed(ProgressPrinter::Style style, const std::vector<std::pair<BatchEvent, int>>& events,
                int columns = 80) {
    QString text;
    // The printer writes through a callback that holds a reference to `text`, so `text` is
    // declared first and outlives it.
    ProgressPrinter printer(
        style, [&](const QString& part) { text += part; }, columns);
    for (const auto& [event, seconds] : events) {
        // The time is handed in instead of read from a clock, so a gap of ten seconds costs no
        // waiting and the output is the same on each run. The flush after each event doesn't bring
        // out thinned progress.
        printer.render(event, std::chrono::seconds(seconds));
        printer.flush();
    }
    return text;
}

BatchEvent ended(const QString& summary) {
    BatchReport report;
    report.summary = summary;
    return BatchFinishedEvent{report};
}

// Two videos as the batch posts them: the first extracted after a GPU failure, the second
// failing; then the batch's end.
std::vector<std::pair<BatchEvent, int>> two_video_batch() {
    // The number after each event is its time in seconds, while the first one in a progress event
    // is the percentage of the whole batch: the first of two videos ends at 50. That last progress
    // event has no text, so the plain style prints nothing for it.
    return {{LogEvent{"Batch started with 2 video(s)."}, 0},
            {VideoStartedEvent{1, 2, "a.mp4"}, 0},
            {StatusEvent{"a.mp4: starting with GPU decode", true}, 0},
            {StatusEvent{"a.mp4: GPU failed, retrying on CPU", true}, 1},
            {ProgressEvent{10, "a.mp4: 00:00:01.000 / 00:00:05.000"}, 1},
            {ProgressEvent{20, "a.mp4: 00:00:02.000 / 00:00:05.000"}, 3},
            {ProgressEvent{40, "a.mp4: 00:00:04.000 / 00:00:05.000"}, 12},
            {ProgressEvent{45, "a.mp4: 00:00:05.000 / 00:00:05.000"}, 13},
            {ProgressEvent{50, {}}, 13},
            {StatusEvent{"a.mp4: done on CPU, saved 5 JPG file(s)", false}, 13},
            {VideoStartedEvent{2, 2, "b.mp4"}, 13},
            {LogEvent{"b.mp4: FFmpeg failed on b.mp4."}, 14},
            {ended("Done. Saved 5 JPG file(s) from 2 video(s).\n\nFailures:\nb.mp4: FFmpeg "
                   "failed on b.mp4."),
             14}};
}

TEST(ProgressPrinter, PlainPrintsEachEventOnceAndThinsFFmpegProgress) {
    // Progress at 1 second is printed. At 3 seconds only 2 have passed, so it is dropped; at 12
    // seconds 11 have passed, so it is printed. The one at 13 comes too early but is held, and
    // goes out before the line that ends the video.
    EXPECT_EQ(printed(ProgressPrinter::Style::plain, two_video_batch()),
              "Batch started with 2 video(s).\n"
              "Processing 1/2: a.mp4\n"
              "a.mp4: starting with GPU decode\n"
              "a.mp4: GPU failed, retrying on CPU\n"
              "a.mp4: 00:00:01.000 / 00:00:05.000\n"
              "a.mp4: 00:00:04.000 / 00:00:05.000\n"  // 10 s after the last one printed
              "a.mp4: 00:00:05.000 / 00:00:05.000\n"  // the video's last, before its end
              "a.mp4: done on CPU, saved 5 JPG file(s)\n"
              "Processing 2/2: b.mp4\n"
              "b.mp4: FFmpeg failed on b.mp4.\n"
              "Done. Saved 5 JPG file(s) from 2 video(s).\n\nFailures:\nb.mp4: FFmpeg failed on "
              "b.mp4.\n");
}

TEST(ProgressPrinter, QuietPrintsTheEndAlone) {
    // The failure's own log line is left out, yet nothing is lost, since the summary names the
    // failed video again.
    EXPECT_EQ(printed(ProgressPrinter::Style::quiet, two_video_batch()),
              "Done. Saved 5 JPG file(s) from 2 video(s).\n\nFailures:\nb.mp4: FFmpeg failed on "
              "b.mp4.\n");
    // A batch that ended with an error instead of a summary. Plain and terminal put "Error: "
    // before it; quiet gives the bare text.
    BatchReport broken;
    broken.error = "The output folder cannot be made.";
    for (const auto style : {ProgressPrinter::Style::plain, ProgressPrinter::Style::terminal}) {
        EXPECT_TRUE(printed(style, {{BatchFinishedEvent{broken}, 0}})
                        .endsWith("Error: The output folder cannot be made.\n"));
    }
    EXPECT_EQ(printed(ProgressPrinter::Style::quiet, {{BatchFinishedEvent{broken}, 0}}),
              "The output folder cannot be made.\n");
}

TEST(ProgressPrinter, TerminalRedrawsOneLineAndPrintsLogLinesAboveIt) {
    // "\r" returns to the start of the line and "\x1b[K" erases the rest of it. The first log line
    // has neither, because no status line has been drawn yet.
    const QString text = printed(ProgressPrinter::Style::terminal, two_video_batch());
    // The status line, redrawn in place, never once a line ends; log lines clear it first.
    EXPECT_TRUE(
        text.startsWith("Batch started with 2 video(s).\n"
                        "\r\x1b[KProcessing 1/2: a.mp4 | 0% | 00:00:00"));
    // A status the log keeps is printed once, above the line; the others only pass by.
    EXPECT_EQ(text.count("a.mp4: GPU failed, retrying on CPU\n"), 1);
    EXPECT_FALSE(text.contains("done on CPU"));
    // The percentage and the elapsed time come from the event at 3 seconds, so the status line
    // also follows progress that the plain style drops.
    EXPECT_TRUE(text.contains("\r\x1b[KProcessing 1/2: a.mp4 | 20% | 00:00:03"));
    EXPECT_TRUE(text.contains("\r\x1b[Kb.mp4: FFmpeg failed on b.mp4.\n"));
    EXPECT_TRUE(
        text.endsWith("\r\x1b[KDone. Saved 5 JPG file(s) from 2 video(s).\n\nFailures:\n"
                      "b.mp4: FFmpeg failed on b.mp4.\n"));
    // A long name is cut to the terminal's width, so redrawing never wraps.
    const QString narrow = printed(ProgressPrinter::Style::terminal,
                                   {{VideoStartedEvent{1, 1, QString(100, 'x') + ".mp4"}, 0}}, 40);
    // "Processing 1/1: " takes 16 columns, the name 22 and the ellipsis 1: 39 in all, one less
    // than the width of 40. The control characters in front take no column, and the percentage and
    // time are cut away with the rest.
    EXPECT_EQ(narrow, "\r\x1b[KProcessing 1/1: " + QString(22, 'x') + QChar(0x2026));
}

}  // namespace
}  // namespace vistrel
