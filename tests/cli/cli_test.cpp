// vistrel-cli as a user runs it: the real program, the real FFmpeg, generated videos.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <chrono>
#include <csignal>
#include <map>
#include <nlohmann/json.hpp>

#include "batch/start_checks.h"
#include "support/qt_printers.h"
#include "support/tools.h"

namespace vistrel {
namespace {

using nlohmann::json;

// What one finished run left behind. `exit_code` stays -1 unless the program exited normally, so a
// crash can't pass for one of the codes the tests expect: 0, 1, 2 or 130. The streams are kept
// apart because the report goes to standard output and the text for people to standard error.
struct CliResult {
    int exit_code = -1;
    QString out;
    QString err;
};

// Waits for `done`, checking often; the limit only catches a hang.
template <typename Predicate>
bool wait_until(Predicate done, std::chrono::seconds limit = std::chrono::seconds(120)) {
    // A steady clock, so a change of the system time during a test neither cuts the wait short nor
    // stretches it.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // The condition is tested before the deadline on each pass: one that already holds returns
    // without sleeping, and one that came true during the last sleep still counts as success.
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        QThread::msleep(20);
    }
    return true;
}

// Every file under `root` by relative path, with the hash of its content.
std::map<QString, QByteArray> files_under(const QString& root) {
    // Sorted and keyed by relative path, so the trees of two different roots can be matched name
    // by name.
    std::map<QString, QByteArray> files;
    // Hidden files are listed too, so a dot file left behind by a run would show up as a
    // difference.
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        files[QDir(root).relativeFilePath(path)] =
            QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex();
    }
    return files;
}

// A path as the report gives it: in the platform's own separators.
std::string native(const QString& path) {
    // The result is a std::string so that it compares directly with a JSON value.
    return QDir::toNativeSeparators(path).toStdString();
}

// Each test gets its own fixture object and so its own temporary folder, removed with it. `root`
// must stay the first member: the three paths below are built from it, and members are initialised
// in the order they are declared.
class Cli : public ::testing::Test {
  protected:
    QTemporaryDir root;
    QString videos = root.filePath("videos");
    QString tools = root.filePath("tools");
    QString settings = root.filePath("settings.json");

    // Runs before each test. The baseline is CPU decoding and one image a second, so the image
    // counts follow from a clip's length: 3 seconds give images at 0, 1 and 2.
    void SetUp() override {
        QDir().mkpath(videos);
        QDir().mkpath(tools);
        testing::install_ffmpeg9(tools);
        write_settings(R"({"use_gpu": false, "interval": "1"})");
    }

    // Replaces the whole file, so a test that writes its own settings must repeat `use_gpu` if it
    // wants the CPU. A failed ASSERT leaves only this helper; the calling test goes on.
    void write_settings(const QByteArray& text) {
        QFile file(settings);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    // The clip holds `seconds` times `rate` frames, which is what the frame numbers in the
    // expected names rest on: at 25 frames a second, the image at 2 seconds is frame 50. The
    // extension in `relative` picks the container, and missing subfolders are made.
    QString video(const QString& relative, int seconds, int rate = 25) {
        const QString path = QDir(videos).filePath(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        testing::make_test_video(
            path, {"-f", "lavfi", "-i",
                   QStringLiteral("testsrc=duration=%1:size=64x48:rate=%2").arg(seconds).arg(rate),
                   "-pix_fmt", "yuv420p"});
        return path;
    }

    // Has a video's name but not its content, so it is found as a video and fails only when FFmpeg
    // reads it. Unlike `video`, this makes no folder: for "sub/bad.mp4" a video must have been put
    // in "sub" first.
    QString broken(const QString& relative) {
        const QString path = QDir(videos).filePath(relative);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a video at all");
        return path;
    }

    // The program with its tools found as the window finds them (in the working folder) and the
    // settings file of the test, unless the arguments say otherwise.
    QProcess* start(const QStringList& arguments, bool with_settings = true) {
        // The object has no parent, so the caller owns it. It has to reach `finish`, which deletes
        // it, or be deleted by the test itself.
        auto* process = new QProcess();
        process->setWorkingDirectory(tools);
        QStringList all;
        // The fixture's settings go first, so a `--settings` among the arguments comes later and
        // wins. The missing.json case depends on that.
        if (with_settings) {
            all << "--settings" << settings;
        }
        all << arguments;
        // The arguments go as a list, with no shell between, so names with spaces or parentheses
        // arrive as they are.
        process->start(VISTREL_CLI, all);
        EXPECT_TRUE(process->waitForStarted());
        return process;
    }

    // The program on "long.mp4" of `seconds`, read at the video's own speed, once FFmpeg is
    // writing its images into "long - extracted images"; null if it never does.
    QProcess* start_writing_images(int seconds) {
        // An interval of 0.04 seconds is one frame at 25 frames a second, so images appear soon
        // after the start and keep coming for as long as the video is read.
        testing::install_ffmpeg9(tools, {"realtime"});
        QProcess* process = start({"--set", "interval=0.04", video("long.mp4", seconds)});
        const QDir folder(QDir(videos).filePath("long - extracted images"));
        // Without images after the wait, the process is killed and passed to `finish` so that it
        // isn't leaked. The caller gets null and must check for it before using the pointer.
        if (!wait_until([&] { return !folder.entryList({"*.jpg"}, QDir::Files).isEmpty(); })) {
            process->kill();
            finish(process);
            return nullptr;
        }
        return process;
    }

    // Waits up to five minutes, then takes both streams and the exit code. It also deletes the
    // process, so the pointer must not be used afterwards.
    CliResult finish(QProcess* process) {
        EXPECT_TRUE(process->waitForFinished(300'000));
        // Text output ends its lines as the platform does (CR LF on Windows): compared as LF.
        const auto text = [](const QByteArray& bytes) {
            return QString::fromUtf8(bytes).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        };
        // All three values are read before the delete below. An exit code means something only
        // after a normal exit, so a crash is reported as -1.
        CliResult result{process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1,
                         text(process->readAllStandardOutput()),
                         text(process->readAllStandardError())};
        delete process;
        return result;
    }

    // Blocks until the program ends. Tests that need several programs at once, or one still
    // running, call `start` and `finish` themselves.
    CliResult run(const QStringList& arguments, bool with_settings = true) {
        return finish(start(arguments, with_settings));
    }

    // Sorted by name, so it can be compared with a literal list. Only JPG files count, which
    // leaves a manifest or shot list in the same folder out; a folder that doesn't exist gives an
    // empty list.
    QStringList images(const QString& folder) {
        return QDir(folder).entryList({"*.jpg"}, QDir::Files, QDir::Name);
    }
};

TEST_F(Cli, OptionsComeFromTheSettingsFileThenEachSetAndTheFileIsNeverWritten) {
    const QString clip = video("clip.mp4", 4);
    // The interval is a JSON number here and a string in the baseline, and 1 serves as true. Both
    // forms have to work: the 4 second clip gives images at 0 and 2 seconds, and the names carry
    // frames 0 and 50.
    write_settings(R"({"use_gpu": false, "interval": 2, "frame_number_names": 1})");
    // The file's bytes before the first run, compared again after three runs, two of which
    // override options with `--set`.
    const QByteArray before = [&] {
        QFile file(settings);
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }();
    const QString folder = QDir(videos).filePath("clip - extracted images");

    CliResult result = run({clip});
    ASSERT_EQ(result.exit_code, 0) << result.err.toStdString();
    EXPECT_EQ(images(folder),
              QStringList({"clip_00-00-00-000_f000000.jpg", "clip_00-00-02-000_f000050.jpg"}));
    EXPECT_TRUE(result.err.endsWith("Done. Saved 2 JPG file(s) from 1 video(s).\n"))
        << result.err.toStdString();

    // Cleared between runs, because `images` lists whatever is in the folder and would mix in the
    // names of the run before.
    QDir(folder).removeRecursively();
    // Both options are also in the file, so this shows that `--set` wins over it. Steps of 1.5
    // seconds in a 4 second clip land on 0, 1.5 and 3; the next, 4.5, is past the end.
    result = run({"--set", "interval=1.5", "--set", "frame_number_names=false", clip});
    ASSERT_EQ(result.exit_code, 0) << result.err.toStdString();
    EXPECT_EQ(images(folder), QStringList({"clip_00-00-00-000.jpg", "clip_00-00-01-500.jpg",
                                           "clip_00-00-03-000.jpg"}));
    // A list option takes its items between commas.
    QDir(folder).removeRecursively();
    // The items match in any letter case, yet the extension comes out in lower case. The second
    // pattern below would catch chapter files too, which nobody asked for here.
    result = run({"--set", "shot_list=edl,FCPXML", clip});
    ASSERT_EQ(result.exit_code, 0) << result.err.toStdString();
    EXPECT_EQ(QDir(folder).entryList({"*_shots.*", "*_chapters.*"}, QDir::Files),
              QStringList({"clip_shots.edl", "clip_shots.fcpxml"}));
    QFile file(settings);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);

    // Refused before anything runs: exit 2, one line that says why, nothing written.
    QDir(folder).removeRecursively();
    // Each text is the whole of standard error, compared exactly. Shares count from 0, so 3/3 is
    // one past the last share, 2/3. That case alone, refused for the form of an argument, also
    // points to `--help`.
    const std::vector<std::pair<QStringList, QString>> refusals = {
        {{"--set", "intervall=2", clip},
         "vistrel-cli: --set: unknown key \"intervall\"; the keys are: extract_mode, "
         "scene_threshold, interval, quality_percent, output_format, use_gpu, timecode_names, "
         "frame_number_names, global_output, global_output_path, bypass_existing, "
         "generate_contact_sheet, contact_sheet_pdf, contact_sheet_timecode, "
         "contact_sheet_caption, contact_sheet_size, contact_sheet_custom_width, "
         "generate_review_video, review_video_width, review_video_fps, review_video_crop_mode, "
         "in_time, out_time, pick_sharpest, adaptive_shots, image_metadata, shot_list, "
         "reconstruction_images\n"},
        {{"--set", "shot_list=edl,aaf", clip},
         "vistrel-cli: --set shot_list: \"aaf\" is not one of: edl, fcpxml, otio, mlt, "
         "ffmetadata, matroska\n"},
        {{"--set", "output_format=tiff", clip},
         "vistrel-cli: --set output_format: \"tiff\" is not one of: jpg, png, exr, dpx\n"},
        {{"--set", "use_gpu=off", clip},
         "vistrel-cli: --set use_gpu: \"off\" is not a truth value: use true or false\n"},
        {{clip, root.filePath("typo.mp4")},
         QStringLiteral("vistrel-cli: no such file or folder: \"%1\"\n")
             .arg(root.filePath("typo.mp4"))},
        {{"--shard", "3/3", clip},
         "vistrel-cli: --shard takes K/N with 0 <= K < N, not \"3/3\"\n"
         "Try \"vistrel-cli --help\".\n"},
    };
    for (const auto& [arguments, text] : refusals) {
        result = run(arguments);
        EXPECT_EQ(result.exit_code, 2) << arguments.join(' ').toStdString();
        EXPECT_EQ(result.err, text);
        // Standard output is reserved for the report, so a refused run leaves it empty.
        EXPECT_TRUE(result.out.isEmpty());
    }
    // A missing settings file: refused in the system's own words ("No such file or directory",
    // "File not found.").
    result = run({"--settings", root.filePath("missing.json"), clip});
    EXPECT_EQ(result.exit_code, 2);
    const QString missing_prefix =
        QStringLiteral("vistrel-cli: cannot use the settings file \"%1\": ")
            .arg(root.filePath("missing.json"));
    // The reason's wording depends on the system, so only its presence is checked: the text must
    // be longer than the prefix plus one character, the line end.
    EXPECT_TRUE(result.err.startsWith(missing_prefix) &&
                result.err.size() > missing_prefix.size() + 1)
        << result.err.toStdString();
    // The folder was removed before the refusals, so its absence covers all of the runs since
    // then.
    EXPECT_FALSE(QFileInfo::exists(folder));

    // A settings file that is not JSON is refused when named, as the window ignores it silently.
    write_settings("{\"interval\": ");
    result = run({clip});
    EXPECT_EQ(result.exit_code, 2);
    EXPECT_EQ(result.err, QStringLiteral("vistrel-cli: cannot use the settings file \"%1\": it "
                                         "is not valid JSON\n")
                              .arg(settings));
}

// What the options ask that the run will not do is said once, a line each, and in the report;
// the images go where the options that apply say.
TEST_F(Cli, SaysOnceWhatItIgnores) {
    const QString clip = video("clip.mp4", 1);
    // The order matters as well: the report's "ignored" array is compared with this list item by
    // item.
    const QStringList lines = {
        "pick_sharpest applies to interval mode only: ignored",
        "adaptive_shots applies to scene cut detector mode only: ignored",
        "image_metadata applies to JPG and PNG images only: ignored",
        "global_output_path applies with global_output=true only: ignored, the images go beside "
        "each video",
    };
    // `output_format` is set twice and the last one wins. Had png stayed in force,
    // `image_metadata` would apply and its line would be missing.
    CliResult result =
        run({"--json", "--set", "extract_mode=every frame no duplicates", "--set",
             "pick_sharpest=true", "--set", "adaptive_shots=true", "--set", "output_format=png",
             "--set", "output_format=exr", "--set", "image_metadata=true", "--set",
             "global_output_path=" + root.filePath("elsewhere"), clip});
    ASSERT_EQ(result.exit_code, 0) << result.err.toStdString();
    for (const QString& line : lines) {
        EXPECT_EQ(result.err.count("vistrel-cli: " + line + "\n"), 1) << line.toStdString();
    }
    json expected = json::array();
    for (const QString& line : lines) {
        expected.push_back(line.toStdString());
    }
    EXPECT_EQ(json::parse(result.out.toStdString())["ignored"], expected);
    // The ignored `global_output_path` must not move anything: the images are in the usual folder
    // beside the video.
    EXPECT_TRUE(QFileInfo(QDir(videos).filePath("clip - extracted images")).isDir());

    // Options that all apply: nothing said.
    result = run({"--json", "--set", "pick_sharpest=true", clip});
    ASSERT_EQ(result.exit_code, 0) << result.err.toStdString();
    EXPECT_FALSE(result.err.contains("ignored")) << result.err.toStdString();
    // With nothing ignored the report still has the key, holding an empty array. A missing key
    // would read as null and fail the comparison.
    EXPECT_EQ(json::parse(result.out.toStdString())["ignored"], json::array());
}

// Start's checks in the command line's own words: the key, where its value came from, the --set
// that changes it, and the folder or file in question.
TEST_F(Cli, StartRefusesInItsOwnWords) {
    const QString clip = video("clip.mp4", 1);
    QTemporaryDir bare;  // no FFmpeg in the working folder
    QTemporaryDir old_tools;
    // A scripted tool that reports version 6.1.1. It needs no other answer, since the run is
    // refused on the version before any video is read.
    testing::make_scripted_tool(
        old_tools.path(), "ffmpeg9",
        {{"version",
          {"ffmpeg version 6.1.1 Copyright (c) 2000-2023 the FFmpeg developers\n", {}, 0}}});
    const auto write = [](const QString& path, const QByteArray& text) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    };
    const QString bad_settings = root.filePath("bad interval.json");
    write(bad_settings, R"({"use_gpu": false, "interval": "two"})");
    // The only file is one level down and isn't a video, so the search has to go into "sub" and
    // still come back with nothing.
    const QString empty = root.filePath("no videos");
    QDir().mkpath(empty + "/sub");
    write(empty + "/sub/notes.txt", "not a video");
    const QString missing = root.filePath("gone");
    struct Refusal {
        QString working_dir;
        QStringList arguments;
        QString text;  // all of it, or its start when it ends with "…"
    };
    // Every case is refused with exit code 2. The texts that name a value say where it came from,
    // so interval is tried once from `--set` and once from a settings file, and the folder once as
    // an unset default.
    const std::vector<Refusal> refusals = {
        {bare.path(), {clip}, "vistrel-cli: FFmpeg not found: Place FFmpeg 9 …"},
        {tools,
         {"--ffmpeg", QDir(old_tools.path()).filePath("ffmpeg9"), clip},
         "vistrel-cli: FFmpeg 9 required: …"},
        {tools,
         {"--set", "interval=0", clip},
         "vistrel-cli: Invalid interval: interval \"0\" from --set: the seconds between images "
         "must be a number greater than 0. Change it with --set interval=SECONDS.\n"},
        {tools,
         {"--settings", bad_settings, clip},
         "vistrel-cli: Invalid interval: interval \"two\" in the settings file \"" +
             QDir::toNativeSeparators(bad_settings) +
             "\": the seconds between images must be a number greater than 0. Change it with "
             "--set interval=SECONDS.\n"},
        {tools,
         {"--set", "in_time=soon", clip},
         "vistrel-cli: Invalid In/Out: in_time \"soon\" from --set: …"},
        {tools,
         {"--set", "global_output=true", clip},
         "vistrel-cli: Missing folder: global_output is true, but global_output_path is empty "
         "(the default). Name a folder with --set global_output_path=FOLDER, or put the images "
         "beside each video with --set global_output=false.\n"},
        {tools,
         {"--set", "global_output=true", "--set", "global_output_path=" + missing, clip},
         "vistrel-cli: Missing folder: global_output_path \"" + QDir::toNativeSeparators(missing) +
             "\" from --set: no such folder. …"},
        {tools,
         {empty},
         "vistrel-cli: No files: no video file in \"" + QDir::toNativeSeparators(empty) +
             "\" (folders are searched at every depth).\n"},
    };
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.arguments.join(' ').toStdString());
        // Started by hand rather than through `start`, since the working folder is where the
        // program looks for FFmpeg and the first case needs one without it. A case's own
        // `--settings` again follows the fixture's and wins.
        auto* process = new QProcess();
        process->setWorkingDirectory(refusal.working_dir);
        process->start(VISTREL_CLI, QStringList({"--settings", settings}) + refusal.arguments);
        const CliResult result = finish(process);
        EXPECT_EQ(result.exit_code, 2);
        // The ellipsis is only a mark in the table: it is cut off and the rest compared as a
        // prefix. Texts without it must match to the last character.
        if (refusal.text.endsWith(u'…')) {
            EXPECT_TRUE(result.err.startsWith(refusal.text.chopped(1))) << result.err.toStdString();
        } else {
            EXPECT_EQ(result.err, refusal.text);
        }
        // The command line has no boxes to uncheck, so advice worded for the window must not
        // appear here.
        EXPECT_FALSE(result.err.contains("uncheck")) << result.err.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(QDir(videos).filePath("clip - extracted images")));
}

TEST_F(Cli, ABrokenVideoFailsAloneAndTheReportAndManifestsSayWhatLanded) {
    // The two good videos differ in frame rate, 25 and 30, so a frame number worked out with the
    // wrong rate would show. At one image a second they give 3 and 2 images, the 5 of the summary.
    const QString a = video("a.mp4", 3);
    const QString b = video("sub/b.mkv", 2, 30);
    const QString bad = broken("sub/bad.mp4");
    write_settings(
        R"({"use_gpu": false, "interval": "1", "frame_number_names": true,
            "generate_contact_sheet": true})");

    CliResult result = run({"--json", "--manifest", videos});
    // Exit code 1 means that the batch ran but a video failed, as opposed to 2 for a run refused
    // before it started.
    ASSERT_EQ(result.exit_code, 1) << result.err.toStdString();
    // Human text on standard error, ending with the window's summary; standard output is JSON.
    EXPECT_TRUE(result.err.contains(
        "Done. Saved 5 JPG file(s) from 3 video(s).\n\nFailures:\nbad.mp4: FFmpeg could not "
        "read bad.mp4 as a video: Invalid data found when processing input.\n"))
        << result.err.toStdString();
    // The parser throws on anything before or after the JSON value, so this also checks that
    // nothing else went to standard output.
    const json report = json::parse(result.out.toStdString());
    // An ASSERT, because the indexing below relies on three entries being there.
    ASSERT_EQ(report["videos"].size(), 3u);
    // The folder walk's order: a.mp4, then sub/b.mkv and sub/bad.mp4.
    const json& first = report["videos"][0];
    EXPECT_EQ(first["path"], native(a));
    EXPECT_EQ(first["outcome"], "done");
    EXPECT_EQ(first["images"], 3);
    EXPECT_EQ(first["output_folder"], native(QDir(videos).filePath("a - extracted images")));
    // The contact sheet lies beside the output folder, not inside it, so it never mixes with the
    // extracted images.
    EXPECT_EQ(first["contact_sheet"], native(QDir(videos).filePath("a_contactsheet.jpg")));
    EXPECT_TRUE(QFileInfo::exists(QDir(videos).filePath("a_contactsheet.jpg")));
    EXPECT_EQ(report["videos"][1]["path"], native(b));
    EXPECT_EQ(report["videos"][1]["images"], 2);
    const json& failed = report["videos"][2];
    EXPECT_EQ(failed["path"], native(bad));
    EXPECT_EQ(failed["outcome"], "failed");
    EXPECT_EQ(failed["images"], 0);
    // A video that saved nothing has no "output_folder" key at all, so a reader of the report must
    // test for the key first.
    EXPECT_FALSE(failed.contains("output_folder"));
    EXPECT_TRUE(
        QString::fromStdString(failed["failure"]).startsWith("FFmpeg could not read bad.mp4"));
    EXPECT_EQ(report["totals"],
              json::parse(R"({"videos": 3, "done": 2, "reused": 0, "failed": 1, "cancelled": 0,
                              "not_started": 0, "images": 5})"));
    EXPECT_EQ(report["cancelled"], false);

    // The manifest: one row per final image, the same names, times and frame numbers.
    const QString b_folder = QDir(videos).filePath("sub/b - extracted images");
    EXPECT_EQ(report["videos"][1]["manifest"], native(QDir(b_folder).filePath("b_manifest.csv")));
    QFile manifest(QDir(b_folder).filePath("b_manifest.csv"));
    ASSERT_TRUE(manifest.open(QIODevice::ReadOnly));
    // Opened without text mode, so the CR LF line ends are compared as written, on each platform.
    // At 30 frames a second, the image at 1 second is frame 30.
    EXPECT_EQ(manifest.readAll(),
              "file_name,seconds,timecode,frame_number\r\n"
              "b_00-00-00-000_f000000.jpg,0,00:00:00.000,0\r\n"
              "b_00-00-01-000_f000030.jpg,1,00:00:01.000,30\r\n");
    EXPECT_EQ(images(b_folder),
              QStringList({"b_00-00-00-000_f000000.jpg", "b_00-00-01-000_f000030.jpg"}));

    // Again with bypass: the images are reused, never counting the manifest, which is rewritten.
    manifest.close();
    // The file is closed first because Windows doesn't delete an open one. With it gone, its
    // presence after the next run proves that it was written again.
    QFile::remove(manifest.fileName());
    // The broken video has nothing to reuse and fails again, so the exit code is still 1. Reused
    // images count in the summary, which says 5 as before.
    result = run({"--json", "--manifest", "--quiet", "--set", "bypass_existing=true", videos});
    EXPECT_EQ(result.exit_code, 1);
    const json again = json::parse(result.out.toStdString());
    EXPECT_EQ(again["videos"][1]["outcome"], "reused");
    EXPECT_EQ(again["videos"][1]["images"], 2);
    EXPECT_TRUE(QFileInfo::exists(manifest.fileName()));
    // --quiet: the summary, which lists every failure, and nothing else.
    EXPECT_TRUE(
        result.err.startsWith("Done. Saved 5 JPG file(s) from 3 video(s).\n\nFailures:\n"
                              "bad.mp4: FFmpeg could not read bad.mp4 as a video"))
        << result.err.toStdString();
    EXPECT_EQ(result.err.count("Done. Saved"), 1);
    EXPECT_FALSE(result.err.contains("Processing"));
}

TEST_F(Cli, AManifestThatCannotBeWrittenFailsItsVideoInTheSummaryAndTheTotals) {
    const QString clip = video("clip.mp4", 3);
    // A folder where the manifest would go: the images land, their manifest cannot.
    const QString folder = QDir(videos).filePath("clip - extracted images");
    // This makes the output folder as well, so the run starts with that folder already there.
    QDir().mkpath(QDir(folder).filePath("clip_manifest.csv"));

    const CliResult result = run({"--json", "--manifest", clip});
    EXPECT_EQ(result.exit_code, 1);
    const json report = json::parse(result.out.toStdString());
    const QString summary = QString::fromStdString(report["summary"]);
    EXPECT_TRUE(
        summary.startsWith("Done. Saved 3 JPG file(s) from 1 video(s).\n\nFailures:\n"
                           "clip.mp4: Could not write"))
        << summary.toStdString();
    const json& entry = report["videos"][0];
    // The video counts as failed, though its 3 images landed and are reported with their folder.
    // Only the "manifest" key is left out, and the totals likewise show one failure and 3 images.
    EXPECT_EQ(entry["outcome"], "failed");
    EXPECT_EQ(entry["images"], 3);
    EXPECT_EQ(entry["output_folder"], native(folder));
    EXPECT_FALSE(entry.contains("manifest"));
    EXPECT_EQ(report["totals"],
              json::parse(R"({"videos": 1, "done": 0, "reused": 0, "failed": 1, "cancelled": 0,
                              "not_started": 0, "images": 3})"));
    // The summary in the report and the one on standard error must be the same text, apart from
    // the final line end.
    EXPECT_TRUE(result.err.endsWith(summary + "\n")) << result.err.toStdString();
}

TEST_F(Cli, APlainLogSaysEachStepOnce) {
    // The FFmpeg installed here fails when asked for hardware decoding, so the retry on the CPU
    // runs on a machine with or without a GPU. `use_gpu` must be set to true below, as the
    // baseline turns it off.
    testing::install_ffmpeg9(tools, {"fail_hwaccel"});
    const QString clip = video("clip.mp4", 2);
    const CliResult result = run({"--set", "use_gpu=true", clip});
    EXPECT_EQ(result.exit_code, 0) << result.err.toStdString();
    for (const char* line :
         {"Batch started with 1 video(s).\n", "Processing 1/1: clip.mp4\n",
          "clip.mp4: starting with GPU decode\n", "clip.mp4: GPU failed, retrying on CPU\n",
          "clip.mp4: done on CPU, saved 2 JPG file(s)\n",
          "Done. Saved 2 JPG file(s) from 1 video(s).\n"}) {
        // Checks that each line appears exactly once; their order isn't checked here. The 2 second
        // clip gives images at 0 and 1 seconds.
        EXPECT_EQ(result.err.count(line), 1) << line << "\n" << result.err.toStdString();
    }
}

TEST_F(Cli, SharesTogetherGiveExactlyTheFilesOfOneRun) {
    // Folder mates (clip.mov and clip.mp4 share "clip"; a real "clip (2).mp4" meets the variant
    // clip.mp4 gets), a subfolder with a name that another folder holds too, and a broken video.
    video("clip.mov", 2);
    video("clip.mp4", 3);
    video("clip (2).mp4", 1);
    video("one.mp4", 2);
    video("sub/one.mkv", 1, 30);
    video("sub/two words.mp4", 2);
    video("three.mp4", 1);
    broken("sub/broken.mp4");
    const QString whole = root.filePath("whole");
    const QString shared = root.filePath("shared");
    QDir().mkpath(whole);
    QDir().mkpath(shared);
    // The reference run and the shares take the same options and differ only in the output folder
    // and `--shard`, so any difference between the trees comes from the splitting.
    const QStringList common = {"--json",    "--quiet",
                                "--set",     "global_output=true",
                                "--set",     "generate_contact_sheet=true",
                                "--manifest"};

    const CliResult single =
        run(common + QStringList{"--set", "global_output_path=" + whole, videos});
    EXPECT_EQ(single.exit_code, 1) << single.err.toStdString();
    std::vector<QProcess*> processes;
    // All three are started before any is waited for, so they write into one output folder at the
    // same time, as shares on several machines would.
    for (int k = 0; k < 3; ++k) {
        processes.push_back(
            start(common + QStringList{"--shard", QStringLiteral("%1/3").arg(k), "--set",
                                       "global_output_path=" + shared, videos}));
    }
    // Keyed by bare file name, which works because the eight names all differ, even across the two
    // folders.
    std::map<std::string, int> share_of;
    int videos_in_shares = 0;
    for (int k = 0; k < 3; ++k) {
        const CliResult part = finish(processes[static_cast<std::size_t>(k)]);
        // The share that holds the broken video exits with 1 and the others with 0. The test
        // doesn't fix which share that is.
        EXPECT_TRUE(part.exit_code == 0 || part.exit_code == 1) << part.err.toStdString();
        const json report = json::parse(part.out.toStdString());
        EXPECT_EQ(report["shard"], QStringLiteral("%1/3").arg(k).toStdString());
        for (const json& entry : report["videos"]) {
            share_of[QFileInfo(QString::fromStdString(entry["path"])).fileName().toStdString()] = k;
            ++videos_in_shares;
        }
    }
    // Seven good videos and the broken one. A higher sum would mean a video in two shares, a lower
    // one a video in none.
    EXPECT_EQ(videos_in_shares, 8);
    EXPECT_EQ(share_of["clip.mov"], share_of["clip.mp4"]);
    EXPECT_EQ(share_of["one.mp4"], share_of["one.mkv"]);

    // The walk meets "clip (2).mp4" first, so clip.mp4, after clip.mov, becomes "clip (3)".
    const auto single_files = files_under(whole);
    // The lengths tell the clips apart: only clip.mp4 lasts 3 seconds, so an image at 2 seconds
    // under "clip (3)" must be from it. A share that named its files from its own videos alone
    // could choose "clip (2)" instead, and the comparison below would show it.
    EXPECT_TRUE(single_files.count("clip (2) - extracted images/clip (2)_00-00-00-000.jpg"));
    EXPECT_TRUE(single_files.count("clip - extracted images/clip_00-00-01-000.jpg"));
    EXPECT_TRUE(single_files.count("clip (3) - extracted images/clip (3)_00-00-02-000.jpg"));
    EXPECT_TRUE(single_files.count("one (2)_contactsheet.jpg"));
    const auto shared_files = files_under(shared);
    QStringList differing;
    // Finds files that the shares lack or that differ in content; the second loop finds files only
    // the shares made. Both are needed for the trees to be equal.
    for (const auto& [name, hash] : single_files) {
        const auto found = shared_files.find(name);
        if (found == shared_files.end() || found->second != hash) {
            differing << name;
        }
    }
    for (const auto& [name, hash] : shared_files) {
        if (!single_files.count(name)) {
            differing << name;
        }
    }
    EXPECT_TRUE(differing.isEmpty()) << differing.join(", ").toStdString();
}

#ifndef _WIN32
TEST_F(Cli, CtrlCStopsFFmpegAtOnceAndLeavesNothingOfTheRun) {
    const QString folder = QDir(videos).filePath("long - extracted images");
    // Thirty seconds of video at its own speed leave FFmpeg busy when the signal arrives.
    QProcess* process = start_writing_images(30);
    ASSERT_NE(process, nullptr);
    ::kill(static_cast<pid_t>(process->processId()), SIGINT);
    const CliResult result = finish(process);
    // 128 plus 2, the number of SIGINT, as shells report it. The program must handle the signal
    // and exit by itself: if the signal killed it, `finish` would give -1.
    EXPECT_EQ(result.exit_code, 130);
    // Acknowledged at once, then the summary.
    EXPECT_EQ(result.err.count(QStringLiteral("Stopping\u2026\n")), 1) << result.err.toStdString();
    EXPECT_LT(result.err.indexOf(QStringLiteral("Stopping\u2026")),
              result.err.indexOf("Cancelled."));
    // Images were already on disk when the signal came, but they were temporary, so the count is
    // 0.
    EXPECT_TRUE(result.err.endsWith("Cancelled. Saved 0 JPG file(s) before stopping.\n"))
        << result.err.toStdString();
    // The folder the run made goes with its temporary images; no FFmpeg is left writing.
    EXPECT_FALSE(QFileInfo::exists(folder));
    // Checked without waiting, so FFmpeg must be gone by the time the program itself has ended.
    EXPECT_EQ(testing::running_variant_ffmpegs(tools), QList<qint64>());
}
#endif

TEST_F(Cli, AVistrelKilledHardTakesItsFFmpegWithIt) {
    // Two minutes of video read at its own speed: an FFmpeg left behind would run that long.
    QProcess* process = start_writing_images(120);
    ASSERT_NE(process, nullptr);
    // Makes sure there is an FFmpeg to lose; without one running here, the last check would pass
    // and prove nothing.
    ASSERT_FALSE(testing::running_variant_ffmpegs(tools).isEmpty());
    // As the system's kill -9 or Task Manager ends it: nothing of it runs after this.
    process->kill();
    EXPECT_TRUE(process->waitForFinished(60'000));
    delete process;
    // The system may take a moment to end the child, hence the wait. Its 30 seconds are well below
    // the 120 that the video takes, so an FFmpeg that simply reached the end of its input can't
    // pass for one that was stopped.
    EXPECT_TRUE(wait_until([&] { return testing::running_variant_ffmpegs(tools).isEmpty(); },
                           std::chrono::seconds(30)))
        << "still running: " << testing::running_variant_ffmpegs(tools).size();
}

}  // namespace
}  // namespace vistrel
