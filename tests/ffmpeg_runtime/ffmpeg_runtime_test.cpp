/*
 * Checks how FFmpeg's printed texts become a version, a set of hardware methods and a set of
 * encoders, and which arguments are then chosen from them. No FFmpeg is started: the parsers get
 * literal text, and the choosing functions get an FFmpegRuntime put together by runtime_of().
 * Parsing and judging are separate steps, so an old version parses without error and is refused
 * later by require_ffmpeg_9().
 */
#include "ffmpeg_runtime/ffmpeg_runtime.h"

#include <gtest/gtest.h>

#include "core/errors.h"
#include "support/qt_printers.h"

namespace vistrel {
namespace {

const char* const BANNER_FAILURE = "Unable to read the FFmpeg version banner.";

// Fills in a runtime by hand, so that a test names just the sets it depends on; the banner text is
// a fixed filler.
FFmpegRuntime runtime_of(FFmpegVersion version, std::set<QString> hwaccels = {},
                         std::set<QString> encoders = {}) {
    return {version, QStringLiteral("ffmpeg version"), std::move(hwaccels), std::move(encoders)};
}

TEST(FFmpegVersionBanner, TableOfBanners) {
    struct Case {
        const char* text;
        // Empty means that parsing must throw; the supported flag of such a row is not looked at.
        std::optional<FFmpegVersion> version;
        bool supported;
    };
    // A missing third number reads as 0, and an "n" before the number is skipped in either case.
    // 8.99.99 is still too old, and 10.0 must pass, which a comparison as text would get wrong.
    // The banner may stand below other lines, but a nightly "N-12345" holds no version.
    const Case cases[] = {
        {"ffmpeg version 9.0 Copyright (c) 2000-2026", FFmpegVersion{9, 0, 0}, true},
        {"ffmpeg version n9.1.2 Copyright", FFmpegVersion{9, 1, 2}, true},
        {"ffmpeg version 8.1.1-full_build-www.gyan.dev", FFmpegVersion{8, 1, 1}, false},
        {"ffmpeg version 10.0", FFmpegVersion{10, 0, 0}, true},
        {"ffmpeg version 8.99.99", FFmpegVersion{8, 99, 99}, false},
        {"FFMPEG VERSION N9.0.1", FFmpegVersion{9, 0, 1}, true},
        {"built with gcc\nconfiguration: x\nffmpeg version 9.2", FFmpegVersion{9, 2, 0}, true},
        {"ffmpeg version N-12345-gabcdef Copyright", std::nullopt, false},
        {"ffprobe version 9.0", std::nullopt, false},
        {"", std::nullopt, false},
    };
    for (const Case& c : cases) {
        if (!c.version) {
            try {
                parse_ffmpeg_version(QString::fromUtf8(c.text));
                // ADD_FAILURE() does not leave the test, so the remaining rows still run.
                ADD_FAILURE() << "no failure for " << c.text;
            } catch (const PipelineError& error) {
                EXPECT_EQ(error.message(), BANNER_FAILURE);
            }
            continue;
        }
        const FFmpegVersion version = parse_ffmpeg_version(QString::fromUtf8(c.text));
        EXPECT_EQ(version, *c.version) << c.text;
        EXPECT_EQ(runtime_of(version).is_supported(), c.supported) << c.text;
    }
}

TEST(FFmpegVersionBanner, OlderThanNineIsRefusedWithItsVersion) {
    EXPECT_EQ(runtime_of({9, 0, 0}).display_version(), "9.0.0");
    EXPECT_NO_THROW(require_ffmpeg_9(runtime_of({9, 0, 0})));
    try {
        require_ffmpeg_9(runtime_of({8, 1, 0}));
        FAIL();
    } catch (const PipelineError& error) {
        EXPECT_EQ(error.message(), "Vistrel 2.0 requires FFmpeg 9.0 or newer; found 8.1.0.");
    }
}

// The heading is recognised by the prefix passed in. "CUDA" is lowered, "vaapi  extra" gives its
// first word, "qsv:" is dropped for its colon, and the second "vdpau" vanishes in the set.
TEST(FFmpegLists, SimpleListKeepsPlainFirstTokensLowerCased) {
    const QString text =
        "Hardware acceleration methods:\nvdpau\nCUDA\n  vaapi  extra\nqsv:\n\nd3d11va\nvdpau\n";
    EXPECT_EQ(detail::parse_simple_list(text, {"Hardware"}),
              (std::set<QString>{"vdpau", "cuda", "vaapi", "d3d11va"}));
    EXPECT_EQ(detail::parse_simple_list("Hardware acceleration methods:\n\n", {"Hardware"}),
              std::set<QString>{});
}

// The legend lines have six flags, but "=" is no name. Lower-case flags and a hyphen in the name
// also rule a line out, while a missing description or missing indent does not. Audio encoders are
// kept too.
TEST(FFmpegLists, EncoderLinesNeedSixFlagsAndAName) {
    const QString text =
        "Encoders:\n"
        " V..... = Video\n"
        " A..... = Audio\n"
        " ------\n"
        " V....D libx264              libx264 H.264 / AVC\n"
        " V....D hevc_nvenc           NVIDIA NVENC hevc encoder (codec hevc)\n"
        " A....D aac                  AAC (Advanced Audio Coding)\n"
        " V..X.. mpeg4\n"
        " v....D lowercaseflags       rejected\n"
        " V....D bad-name             rejected\n"
        "V.S..D LibX265 x265\n";
    EXPECT_EQ(detail::parse_encoder_list(text),
              (std::set<QString>{"libx264", "hevc_nvenc", "aac", "mpeg4", "libx265"}));
}

TEST(FFmpegChoices, HardwareDecodingNeedsARecognisedMethod) {
    EXPECT_EQ(auto_hwaccel_args(runtime_of({9, 0, 0}, {"cuda"})),
              QStringList({"-hwaccel", "auto"}));
    EXPECT_EQ(auto_hwaccel_args(runtime_of({9, 0, 0}, {"d3d12va", "vdpau"})),
              QStringList({"-hwaccel", "auto"}));
    // Methods that are listed but not recognised count as none: the arguments stay empty and
    // decoding is left to the software.
    EXPECT_TRUE(auto_hwaccel_args(runtime_of({9, 0, 0}, {"vdpau", "videotoolbox"})).isEmpty());
    EXPECT_TRUE(auto_hwaccel_args(runtime_of({9, 0, 0})).isEmpty());
}

TEST(FFmpegChoices, ReviewEncodersInOrderEndingWithLibx265) {
    const auto names = [](const std::set<QString>& encoders) {
        QStringList listed;
        for (const auto& [name, options] :
             review_encoder_candidates(runtime_of({9, 0, 0}, {}, encoders))) {
            listed << name;
        }
        return listed;
    };
    EXPECT_EQ(names({"hevc_qsv", "libx265"}), QStringList({"hevc_qsv", "libx265"}));
    // libx265 comes last even when the encoder set does not list it, so the candidates are not
    // empty.
    EXPECT_EQ(names({}), QStringList({"libx265"}));
    // The set sorts amf before nvenc; the order expected here is the function's own preference.
    EXPECT_EQ(names({"hevc_amf", "hevc_nvenc", "hevc_qsv"}),
              QStringList({"hevc_nvenc", "hevc_qsv", "hevc_amf", "libx265"}));
    // Without hevc_qsv the candidates close up: nvenc is 0, amf is 1 and libx265 is 2.
    const auto all =
        review_encoder_candidates(runtime_of({9, 0, 0}, {}, {"hevc_nvenc", "hevc_amf"}));
    EXPECT_EQ(all[0].second, QStringList({"-preset", "p4", "-tune", "hq", "-rc", "vbr", "-cq", "28",
                                          "-b:v", "0"}));
    EXPECT_EQ(all[1].second,
              QStringList({"-quality", "speed", "-rc", "cqp", "-qp_i", "28", "-qp_p", "28"}));
    EXPECT_EQ(all[2].second, QStringList({"-preset", "fast", "-crf", "26"}));
    EXPECT_EQ(review_encoder_candidates(runtime_of({9, 0, 0}, {}, {"hevc_qsv"}))[0].second,
              QStringList({"-preset", "faster", "-global_quality", "28"}));
}

}  // namespace
}  // namespace vistrel
