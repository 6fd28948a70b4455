/*
 * Checks the gate that decides whether a batch may start: check_start takes the tool paths, a
 * probe for FFmpeg's version, the options and the video count, and gives back either a dialog to
 * show or the parsed numbers to work with. No FFmpeg runs here, since a lambda answers for the
 * probe and the paths are plain text. The inputs follow the option store they were built with, so
 * a test can change an option afterwards and call check_start again.
 */
#include "batch/start_checks.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "core/errors.h"
#include "core/platform.h"
#include "support/qt_printers.h"

namespace vistrel {
namespace {

using Kind = StartDialog::Kind;

// The version is the part these tests vary; the banner is filler and the remaining fields stay
// empty.
FFmpegRuntime runtime_of(FFmpegVersion version) {
    return {version, "ffmpeg version", {}, {}};
}

// One row of the table: arrange spoils inputs that would otherwise pass, and dialog is what must
// come back, with nullopt meaning that Start is allowed.
struct CheckCase {
    const char* what;
    std::function<void(OptionStore&, StartInputs&)> arrange;
    std::optional<StartDialog> dialog;
};

// Installed, Vistrel says where FFmpeg belongs and where it looked, and names the FFmpeg it found
// too old.
TEST(StartChecks, AnInstalledVistrelSaysWhereItLooked) {
    OptionStore options;
    const QStringList folders{"/home/ann/.local/share/Vistrel", "/usr/bin", "/home/ann"};
    StartInputs inputs{std::nullopt, QString("/usr/bin/ffprobe"), {}, options, 1, folders};
    // The first folder fills %2 twice, as the place to put FFmpeg and as the first place searched.
    // Passing the texts in a single arg call replaces the markers in one pass, so a percent sign
    // inside a path is not taken for another marker.
    const QString place =
        QStringLiteral(
            "Place FFmpeg 9 %1 in %2, then launch again. Vistrel looked in: "
            "%2, %3, %4.")
            .arg(executable_file_name("ffmpeg9"), QDir::toNativeSeparators(folders[0]),
                 QDir::toNativeSeparators(folders[1]), QDir::toNativeSeparators(folders[2]));
    EXPECT_EQ(check_start(inputs).problem, (StartDialog{Kind::error, "FFmpeg not found", place}));
    inputs.ffmpeg_path = "/usr/bin/ffmpeg";
    inputs.probe = [](const QString&) { return runtime_of({5, 1, 9}); };
    // With a list of searched folders, the version message also gains the path found and the place
    // to put a newer one; the "old ffmpeg" row below passes no folders and expects the version
    // sentence alone.
    EXPECT_EQ(check_start(inputs).problem,
              (StartDialog{Kind::error, "FFmpeg 9 required",
                           "Vistrel 2.0 requires FFmpeg 9.0 or newer; found 5.1.9.\nFound: " +
                               QDir::toNativeSeparators("/usr/bin/ffmpeg") + "\n" + place}));
}

TEST(StartChecks, EachCheckInOrderWithItsDialog) {
    QTemporaryDir folder;
    // The lambda keeps the pointer, not a copy of the text, so pass string literals or something
    // else that outlives the table.
    const auto set = [](Opt id, const char* text) {
        return [id, text](OptionStore& o, StartInputs&) { o.set_text(id, text); };
    };
    // With the option at fault, for the command line's words.
    const auto error = [](const char* title, const QString& message,
                          std::optional<Opt> option = std::nullopt) {
        return StartDialog{Kind::error, title, message, option};
    };
    // The tool's file name as the user sees it: "ffmpeg9.exe" on Windows.
    const auto place = [](const char* tool) {
        return QStringLiteral(
                   "Place FFmpeg 9 %1 next to this script or next to the final EXE, "
                   "then launch again.")
            .arg(executable_file_name(tool));
    };
    const std::vector<CheckCase> cases = {
        {"no ffmpeg", [](OptionStore&, StartInputs& in) { in.ffmpeg_path.reset(); },
         error("FFmpeg not found", place("ffmpeg9"))},
        {"no ffprobe", [](OptionStore&, StartInputs& in) { in.ffprobe_path.reset(); },
         error("FFprobe not found", place("ffprobe9"))},
        {"old ffmpeg",
         [](OptionStore&, StartInputs& in) {
             in.probe = [](const QString&) { return runtime_of({8, 1, 0}); };
         },
         error("FFmpeg 9 required", "Vistrel 2.0 requires FFmpeg 9.0 or newer; found 8.1.0.")},
        {"no banner",
         [](OptionStore&, StartInputs& in) {
             // The return type is spelled out because a body that only throws would be deduced as
             // void, which does not fit the probe's signature. The exception must end up as the
             // dialog's text and not escape check_start.
             in.probe = [](const QString&) -> FFmpegRuntime {
                 throw PipelineError("Unable to read the FFmpeg version banner.");
             };
         },
         error("FFmpeg 9 required", "Unable to read the FFmpeg version banner.")},
        {"empty list", [](OptionStore&, StartInputs& in) { in.video_count = 0; },
         StartDialog{Kind::warning, "No files", "Please add at least one video file."}},
        {"no naming",
         [](OptionStore& o, StartInputs&) { o.set_flag(Opt::timecode_names_var, false); },
         error("Filename options",
               "Please enable timecode, frame number, or both for output filenames.",
               Opt::timecode_names_var)},
        {"zero interval", set(Opt::interval_var, " 0 "),
         error("Invalid interval", "Please enter a valid number greater than 0.",
               Opt::interval_var)},
        {"word interval", set(Opt::interval_var, "five"),
         error("Invalid interval", "Please enter a valid number greater than 0.",
               Opt::interval_var)},
        {"fraction quality", set(Opt::quality_percent_var, "92.0"),
         error("Invalid JPG quality", "Please enter a JPG quality value between 1 and 100.",
               Opt::quality_percent_var)},
        {"high quality", set(Opt::quality_percent_var, "101"),
         error("Invalid JPG quality", "Please enter a JPG quality value between 1 and 100.",
               Opt::quality_percent_var)},
        {"bad in and out",
         [](OptionStore& o, StartInputs&) {
             // Both times are bad, so this row also fixes the order: In is reported before Out.
             // The message quotes the text without its outer spaces. A decimal comma is refused
             // after a colon here, though plain "12,5" is accepted in the last test.
             o.set_text(Opt::in_var, " 1:30,5 ");
             o.set_text(Opt::out_var, "x");
         },
         error("Invalid In/Out", "Invalid time value: 1:30,5", Opt::in_var)},
        {"negative in", set(Opt::in_var, "-1"),
         error("Invalid In/Out", "In time cannot be negative.", Opt::in_var)},
        {"negative out", set(Opt::out_var, "-5"),
         error("Invalid In/Out", "Out time cannot be negative.", Opt::out_var)},
        {"out before in",
         [](OptionStore& o, StartInputs&) {
             // Both texts mean ten seconds, so an Out equal to In is refused as well as an earlier
             // one.
             o.set_text(Opt::in_var, "10");
             o.set_text(Opt::out_var, "0:10");
         },
         error("Invalid In/Out", "Out time must be greater than In time.", Opt::out_var)},
        {"blank folder",
         [](OptionStore& o, StartInputs&) {
             // Spaces alone count as no folder chosen, which has its own message, apart from that
             // of a path that does not exist.
             o.set_flag(Opt::global_output_var, true);
             o.set_text(Opt::global_output_path_var, "   ");
         },
         error("Missing folder", "Choose a global output folder or uncheck the option.",
               Opt::global_output_path_var)},
        {"missing folder",
         [&folder](OptionStore& o, StartInputs&) {
             // The temporary directory exists but "nope" was never made in it. The reference to
             // folder stays valid because folder is declared before the table and outlives the
             // loop.
             o.set_flag(Opt::global_output_var, true);
             o.set_text(Opt::global_output_path_var, folder.filePath("nope"));
         },
         error("Missing folder", "The selected global output folder does not exist.",
               Opt::global_output_path_var)},
        // Texts that are not looked at outside their mode or format.
        {"interval ignored outside interval mode",
         [](OptionStore& o, StartInputs&) {
             // The same kind of text fails in the "word interval" row, which leaves the mode at
             // its default.
             o.set_text(Opt::extract_mode_var, "scene cut detector");
             o.set_text(Opt::interval_var, "junk");
         },
         std::nullopt},
        {"quality ignored for png",
         [](OptionStore& o, StartInputs&) {
             o.set_text(Opt::output_format_var, "png");
             o.set_text(Opt::quality_percent_var, "junk");
         },
         std::nullopt},
    };
    for (const CheckCase& c : cases) {
        // A fresh store for each row keeps one row's changes from reaching the next.
        OptionStore options;
        StartInputs inputs{QString("/x/ffmpeg9"), QString("/x/ffprobe9"),
                           [](const QString&) {
                               // 9.0.0 is the lowest version the dialog's wording allows, so the
                               // rows that expect no dialog also test that bound.
                               return runtime_of({9, 0, 0});
                           },
                           options, 3};
        // Runs after the inputs are built, which works because they see later changes to options.
        c.arrange(options, inputs);
        const StartDecision decision = check_start(inputs);
        EXPECT_EQ(decision.problem, c.dialog) << c.what;
    }
}

TEST(StartChecks, ArgumentsForTheWorker) {
    OptionStore options;
    options.set_text(Opt::interval_var, " 2,5 ");
    options.set_text(Opt::quality_percent_var, " 85 ");
    options.set_text(Opt::in_var, "0:10");
    options.set_text(Opt::out_var, "12,5");
    StartInputs inputs{QString("a"), QString("b"),
                       [](const QString&) {
                           return runtime_of({9, 1, 0});
                       },
                       options, 1};
    const StartDecision decision = check_start(inputs);
    ASSERT_FALSE(decision.problem.has_value());
    // In order: " 2,5 " gives 2.5 with its spaces dropped and comma read as a decimal point, " 85
    // " gives 85, "0:10" gives 10 seconds and "12,5" gives 12.5.
    EXPECT_EQ(decision.numbers, (StartNumbers{2.5, 85, 10.0, 12.5}));
    EXPECT_EQ(decision.runtime->version, (FFmpegVersion{9, 1, 0}));

    options.set_text(Opt::extract_mode_var, "every frame no duplicates");
    options.set_text(Opt::output_format_var, "EXR");
    options.set_text(Opt::in_var, "");
    options.set_text(Opt::out_var, "");
    // The interval and quality texts set above are still in the store, yet neither reaches the
    // numbers: this mode takes no interval and this format no JPG quality. Empty In and Out leave
    // their times unset.
    EXPECT_EQ(check_start(inputs).numbers, StartNumbers{});

    // An old FFmpeg's record is kept even though Start refuses it.
    inputs.probe = [](const QString&) { return runtime_of({8, 0, 0}); };
    EXPECT_TRUE(check_start(inputs).runtime.has_value());
}

}  // namespace
}  // namespace vistrel
