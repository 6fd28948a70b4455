/*
 * Runs probe_runtime() against whole executables: the wrapped real FFmpeg, and scripted ones for
 * versions and failures that the real one does not show. The probe reads the banner first and
 * stops there if it holds no version; otherwise it asks for hardware methods, encoders and
 * filters. A list that cannot be read becomes an empty set, while a missing banner or a tool that
 * cannot start is thrown as an error. Whether the version is new enough is a separate question for
 * require_ffmpeg_9().
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "core/errors.h"
#include "ffmpeg_runtime/ffmpeg_runtime.h"
#include "support/qt_printers.h"
#include "support/tools.h"

namespace vistrel {
namespace {

using testing::make_scripted_tool;
using testing::ScriptedAnswer;

const QByteArray HWACCEL_HEADING = "Hardware acceleration methods:\n";
// Tests append their own encoder lines to this, so libx265 and mjpeg are present whenever it is
// used.
const QByteArray ENCODERS_HEAD =
    "Encoders:\n V..... = Video\n A..... = Audio\n ------\n"
    " V....D libx265              libx265 H.265 / HEVC (codec hevc)\n"
    " V....D mjpeg                MJPEG (Motion JPEG)\n";

// Gives the text of a PipelineError, or a marker that cannot be mistaken for an empty message.
// Other exceptions pass through and fail the test.
QString message_of(const std::function<void()>& call) {
    try {
        call();
    } catch (const PipelineError& error) {
        return error.message();
    }
    return QStringLiteral("<no failure>");
}

TEST(ProbeRuntime, TheWrappedRealFFmpegReadsAsNine) {
    const FFmpegRuntime runtime = probe_runtime(testing::ffmpeg9_wrapper());
    EXPECT_EQ(runtime.version, (FFmpegVersion{9, 0, 0}));
    EXPECT_TRUE(runtime.is_supported());
    // The Linux wrapper, or the Windows test build that names its source.
    EXPECT_TRUE(runtime.version_text.startsWith("ffmpeg version 9.0.0-vistrel-test-"))
        << runtime.version_text.toStdString();
    for (const char* encoder : {"mjpeg", "png", "dpx"}) {
        EXPECT_EQ(runtime.encoders.count(encoder), 1u) << encoder;
    }
    // The first word of the heading must not slip in as a method; it is looked up in lower case
    // because the names are stored so.
    EXPECT_EQ(runtime.hwaccels.count("hardware"), 0u);
    // The filters the corrections of a source need, as "-filters" lists them.
    for (const char* filter : {"bwdif", "tonemap", "scale", "setsar"}) {
        EXPECT_EQ(runtime.filters.count(filter), 1u) << filter;
    }
    EXPECT_EQ(runtime.filters.count("Filters"), 0u);
    EXPECT_NO_THROW(require_ffmpeg_9(runtime));
    EXPECT_EQ(runtime, probe_runtime(testing::ffmpeg9_wrapper()));  // by value, nothing cached
}

TEST(ProbeRuntime, ScriptedFFmpegsShowWhatTheRealOneCannot) {
    QTemporaryDir old_dir;
    const QString old_ffmpeg = make_scripted_tool(
        old_dir.path(), "ffmpeg9",
        {{"version", {"ffmpeg version 8.1 Copyright (c) 2000-2025\n", {}, 0}},
         {"hwaccels", {HWACCEL_HEADING + "CUDA\nd3d11va\n", {}, 0}},
         {"encoders",
          {ENCODERS_HEAD + " V....D hevc_nvenc  NVIDIA\n V....D hevc_amf  AMD\n", {}, 0}}});
    // Probing an old version succeeds, and the choices can still be made from it; the refusal
    // comes from require_ffmpeg_9() below.
    const FFmpegRuntime old_runtime = probe_runtime(old_ffmpeg);
    EXPECT_EQ(old_runtime.display_version(), "8.1.0");
    EXPECT_EQ(old_runtime.hwaccels, (std::set<QString>{"cuda", "d3d11va"}));
    EXPECT_EQ(auto_hwaccel_args(old_runtime), QStringList({"-hwaccel", "auto"}));
    // hevc_nvenc, hevc_amf and the closing libx265.
    EXPECT_EQ(review_encoder_candidates(old_runtime).size(), 3u);
    EXPECT_EQ(message_of([&] { require_ffmpeg_9(old_runtime); }),
              "Vistrel 2.0 requires FFmpeg 9.0 or newer; found 8.1.0.");
    // The banner first; the three lists side by side, in any order.
    QStringList calls = testing::scripted_calls(old_dir.path());
    ASSERT_FALSE(calls.isEmpty());
    EXPECT_EQ(calls.takeFirst(), "-version");
    // Sorting takes out the order in which the three list calls happened to be logged.
    calls.sort();
    EXPECT_EQ(calls, QStringList({"-hide_banner -encoders", "-hide_banner -filters",
                                  "-hide_banner -hwaccels"}));

    QTemporaryDir nightly_dir;
    const QString nightly =
        make_scripted_tool(nightly_dir.path(), "ffmpeg9",
                           {{"version", {"ffmpeg version N-12345-gabcdef Copyright\n", {}, 0}}});
    EXPECT_EQ(message_of([&] { probe_runtime(nightly); }),
              "Unable to read the FFmpeg version banner.");
    // One call: without a readable version the lists are not asked for.
    EXPECT_EQ(testing::scripted_calls(nightly_dir.path()).size(), 1u);

    // The banner on the error stream below other lines; lists that cannot be read are empty.
    QTemporaryDir stderr_dir;
    // Standard output holds just blank lines, so the banner has to come from standard error. The
    // version is found on its second line, but version_text is the first line that is not blank,
    // trimmed. The hardware list has a heading and no entries, and the encoder list fails with
    // exit code 1.
    const QString on_stderr = make_scripted_tool(
        stderr_dir.path(), "ffmpeg9",
        {{"version", {"\n  \r\n", "  notice: something first \r\nffmpeg version n9.1.2 x\r\n", 0}},
         {"hwaccels", {HWACCEL_HEADING, {}, 0}},
         {"encoders", {"garbage\n", {}, 1}}});
    const FFmpegRuntime runtime = probe_runtime(on_stderr);
    EXPECT_EQ(runtime.version, (FFmpegVersion{9, 1, 2}));
    EXPECT_EQ(runtime.version_text, "notice: something first");
    EXPECT_TRUE(runtime.hwaccels.empty());
    EXPECT_TRUE(auto_hwaccel_args(runtime).isEmpty());
    EXPECT_TRUE(runtime.encoders.empty());
    // Just libx265 is left, which needs no entry in the encoder set.
    EXPECT_EQ(review_encoder_candidates(runtime).size(), 1u);
}

TEST(ProbeRuntime, AnFFmpegThatCannotStartGivesThePlatformsText) {
    QTemporaryDir dir;
    const QString message = message_of([&] { probe_runtime(dir.filePath("ffmpeg9")); });
    // The wording differs between platforms, so the test asks merely for an error with some text.
    EXPECT_NE(message, "<no failure>");
    EXPECT_FALSE(message.isEmpty());
}

}  // namespace
}  // namespace vistrel
