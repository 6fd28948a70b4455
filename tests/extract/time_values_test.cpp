#include "extract/time_values.h"

#include <gtest/gtest.h>

#include <limits>

#include "core/errors.h"
#include "extract/extract_command.h"
#include "extract/output_names.h"
#include "support/qt_printers.h"

namespace vistrel {
namespace {

TEST(TimeValues, SanitizeFolderName) {
    // Each reserved character becomes one underscore, outer spaces go, and a name with nothing
    // left becomes "untitled". Accents, braces and single quotes stay.
    const std::pair<const char*, const char*> cases[] = {
        {"Day 1: intro?", "Day 1_ intro_"},
        {"a<b>c\"d/e\\f|g*h", "a_b_c_d_e_f_g_h"},
        {"   ", "untitled"},
        {"", "untitled"},
        {"  clip  ", "clip"},
        {"Été {1} 'x'", "Été {1} 'x'"},
    };
    for (const auto& [name, expected] : cases) {
        EXPECT_EQ(sanitize_folder_name(QString::fromUtf8(name)), QString::fromUtf8(expected));
    }
}

TEST(TimeValues, HhmmssCarriesNeverShowSixtySeconds) {
    // Rounding to milliseconds has to come before the split into fields: 59.9996 s is 60000 ms and
    // carries into the minute, while 59.9994 stays at 59.999.
    const std::pair<double, const char*> cases[] = {
        {3725.5, "01:02:05.500"},
        {0, "00:00:00.000"},
        {-4, "00:00:00.000"},
        {7.25, "00:00:07.250"},
        {59.9996, "00:01:00.000"},
        {3599.9999, "01:00:00.000"},
        {360000, "100:00:00.000"},
        {59.9994, "00:00:59.999"},
        // Found by fuzzing: more hours than a long long holds, from a typed time or FFmpeg.
        {3.6e22, "10000000000000000000:00:00.000"},
        {std::numeric_limits<double>::infinity(), "00:00:00.000"},
        {std::numeric_limits<double>::quiet_NaN(), "00:00:00.000"},
        {-0.0, "00:00:00.000"},
    };
    for (const auto& [seconds, text] : cases) {
        EXPECT_EQ(seconds_to_hhmmss(seconds), text) << seconds;
    }
}

// Drop-frame counting skips the frame numbers 00 and 01 (00 to 03 at 60) of each minute but
// every tenth, so the timecode keeps to the clock at 29.97 and 59.94.
TEST(TimeValues, FrameTimecodeCountsAsEditorsDo) {
    struct Case {
        long long frame;
        long long fps;
        bool drop;
        const char* text;
    };
    const Case cases[] = {
        {0, 25, false, "00:00:00:00"},
        {37, 25, false, "00:00:01:12"},
        {90000, 25, false, "01:00:00:00"},
        {1800, 30, false, "00:01:00:00"},
        {1799, 30, true, "00:00:59;29"},
        {1800, 30, true, "00:01:00;02"},
        {17981, 30, true, "00:09:59;29"},
        {17982, 30, true, "00:10:00;00"},
        {107892, 30, true, "01:00:00;00"},
        {3600, 60, true, "00:01:00;04"},
        {24 * 86400 + 5, 24, false, "00:00:00:05"},  // a day later it starts again
    };
    for (const Case& c : cases) {
        EXPECT_EQ(frame_timecode(c.frame, c.fps, c.drop), c.text) << c.frame << " at " << c.fps;
        if (c.frame < c.fps * 86400) {  // and a video's start timecode reads back to its frame
            EXPECT_EQ(timecode_frame(QString::fromLatin1(c.text), c.fps, c.drop), c.frame)
                << c.text;
        }
    }
    // What is no timecode at the rate: a field past its range, a number drop-frame skips.
    for (const char* text : {"00:00:00:30", "00:60:00:00", "24:00:00:00", "00:01:00;00",
                             "00:01:00;01", "1:00:00:00", "01:00:00"}) {
        EXPECT_EQ(timecode_frame(QString::fromLatin1(text), 30, true), std::nullopt) << text;
    }
    EXPECT_EQ(timecode_frame(QStringLiteral("00:01:00;00"), 25, false), 1500);
}

TEST(TimeValues, ParseTimeValue) {
    // Blank text means no time and is not an error. Fields may exceed 59, so 1:75 is 60 + 75 = 135
    // s. A decimal comma works only without colons: "12,5" is read, "1:30,5" is refused below.
    const std::pair<const char*, std::optional<double>> valid[] = {
        {"", std::nullopt}, {"   ", std::nullopt},  {"90", 90.0},      {"12,5", 12.5},
        {"1:30", 90.0},     {"01:02:03.5", 3723.5}, {" 1:75 ", 135.0}, {"1.5:0:0", 5400.0},
        {"-3", -3.0},       {"1e2", 100.0},         {"1: 30", 90.0},   {"0:-30", -30.0},
    };
    for (const auto& [text, seconds] : valid) {
        EXPECT_EQ(parse_time_value(text), seconds) << text;
    }
    // "1e307:0:0" is more hours than a double holds.
    for (const char* text :
         {"1:30,5", "1:2:3:4", "abc", " 1:x ", ":", "1::2", "inf", "1e307:0:0"}) {
        // Returning at all is the failure here; the message must quote the input without its outer
        // spaces.
        try {
            parse_time_value(text);
            ADD_FAILURE() << text;
        } catch (const PipelineError& error) {
            EXPECT_EQ(error.message(), "Invalid time value: " + QString(text).trimmed());
        }
    }
}

TEST(TimeValues, QualityPercentToFFmpegScale) {
    // The scale runs backwards, 1 being best and 31 worst. The table fits 31 - 0.3 * percent with
    // halves rounded up: 75 gives 8.5, so 9. Above 100 the result stays 1.
    const std::pair<int, int> q[] = {{100, 1}, {95, 3},  {92, 3}, {90, 4}, {75, 9}, {50, 16},
                                     {25, 24}, {10, 28}, {1, 31}, {0, 31}, {150, 1}};
    for (const auto& [percent, value] : q) {
        EXPECT_EQ(quality_percent_to_ffmpeg_q(percent), value) << percent;
    }
}

}  // namespace
}  // namespace vistrel
