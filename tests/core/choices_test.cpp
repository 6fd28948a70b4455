/*
 * Option texts are set in an OptionStore and read back through the typed readers, to hold the
 * enumerations, the texts offered for them and the fallbacks together. The readers keep no state
 * of their own here: a test first calls set_text and then the reader, which looks at the text now
 * in the store. One store therefore serves a whole test, each step overwriting the last. The final
 * test compares the file dialog's name patterns with the check for video paths.
 */
#include "core/choices.h"

#include <gtest/gtest.h>

#include <QSet>
#include <vector>

#include "core/video_paths.h"

namespace vistrel {
namespace {

// Each enumeration and its option's list hold the same choices, both ways: every text the list
// offers reads as the value it names, and every value has a text of its own that the list
// offers, so an enumeration and the window's lists cannot drift apart.
TEST(Choices, EachListedTextAndEachValueMakeTheRoundTrip) {
    OptionStore options;
    // The reader comes as a callable because it must run again after each set_text; a value read
    // once beforehand would be stale.
    const auto round_trip = [&](Opt id, auto read, auto values) {
        const QStringList listed = option_choices(id);
        EXPECT_EQ(listed.size(), static_cast<qsizetype>(values.size()));
        // A set drops duplicates, so a text listed twice makes the two sizes differ.
        EXPECT_EQ(listed.size(), QSet<QString>(listed.begin(), listed.end()).size());
        for (const QString& text : listed) {
            options.set_text(id, text);
            // An unknown text reads as the default, so a listed text that its reader does not know
            // comes back as the default's text and fails here.
            EXPECT_EQ(choice_text(read()), text);
        }
        for (const auto value : values) {
            EXPECT_TRUE(listed.contains(choice_text(value))) << static_cast<int>(value);
        }
    };
    using M = ExtractMode;
    using S = SceneSensitivity;
    using F = ImageFormat;
    using Z = SheetSize;
    using C = CropMode;
    round_trip(
        Opt::extract_mode_var, [&] { return extract_mode(options); },
        std::vector{M::interval, M::every_frame, M::scene_cut, M::reconstruction});
    round_trip(
        Opt::scene_threshold_var, [&] { return scene_sensitivity(options); },
        std::vector{S::low, S::medium, S::high, S::very_high});
    round_trip(
        Opt::output_format_var, [&] { return image_format(options); },
        std::vector{F::jpg, F::png, F::exr, F::dpx});
    round_trip(
        Opt::contact_sheet_size_var, [&] { return contact_sheet_size(options); },
        std::vector{Z::small, Z::medium, Z::large, Z::custom});
    round_trip(
        Opt::review_video_crop_mode_var, [&] { return review_crop_mode(options); },
        std::vector{C::center, C::face_detect});
    // ImageFormat::other stands for formats outside the list, so it is left out of the round trip
    // above and has no text to show.
    EXPECT_EQ(choice_text(F::other), "");
    for (const QString& format : option_choices(Opt::output_format_var)) {
        options.set_text(Opt::output_format_var, format);
        EXPECT_EQ(image_extension(options), format);
    }
    // The lists of numbers hold only numbers, their defaults among them.
    for (const Opt id : {Opt::review_video_fps_var, Opt::review_video_width_var}) {
        options.set_text(id, QString::fromUtf8(option_row(id).default_text.data()));
        EXPECT_TRUE(option_choices(id).contains(options.text(id)));
    }
    // A listed rate that the reader did not know would come back as the fallback 8 and differ from
    // its own text.
    for (const QString& fps : option_choices(Opt::review_video_fps_var)) {
        options.set_text(Opt::review_video_fps_var, fps);
        EXPECT_EQ(QString::number(review_fps(options)), fps);
    }
}

TEST(Choices, TextsAreTrimmedAndOfAnyCaseAndUnknownOnesReadAsTheDefault) {
    OptionStore options;
    const struct {
        const char* mode;
        ExtractMode expected;
    } modes[] = {{" Scene Cut Detector ", ExtractMode::scene_cut},
                 {"EVERY FRAME NO DUPLICATES", ExtractMode::every_frame},
                 {"sometimes", ExtractMode::interval},
                 {"", ExtractMode::interval}};
    for (const auto& c : modes) {
        options.set_text(Opt::extract_mode_var, c.mode);
        EXPECT_EQ(extract_mode(options), c.expected) << c.mode;
    }
    // "extreme" is unknown and falls back to high, hence the same 0.1 as that row. The comparison
    // of doubles is exact, so the function has to return the very values written here.
    const std::pair<const char*, double> thresholds[] = {
        {"low", 0.3}, {"medium", 0.18}, {"high", 0.1}, {"Very High ", 0.06}, {"extreme", 0.1}};
    for (const auto& [text, threshold] : thresholds) {
        options.set_text(Opt::scene_threshold_var, text);
        EXPECT_EQ(scene_threshold(scene_sensitivity(options)), threshold) << text;
    }
    // A format the list lacks is FFmpeg's to make, by its extension.
    const struct {
        const char* text;
        ImageFormat format;
        const char* extension;
    } formats[] = {{"PNG", ImageFormat::png, "png"},
                   {" exr", ImageFormat::exr, "exr"},
                   {" TIFF", ImageFormat::other, "tiff"}};
    // For " TIFF" the enumeration can say only other, so the extension must come from the option's
    // text, trimmed and in lower case: "tiff".
    for (const auto& c : formats) {
        options.set_text(Opt::output_format_var, c.text);
        EXPECT_EQ(image_format(options), c.format) << c.text;
        EXPECT_EQ(image_extension(options), c.extension) << c.text;
    }
    // No value means that the text sets no plain width, as with the vertical autocrop. A number is
    // not enough to be accepted: "1000" gives 1280 just as "wide" does, neither kept nor rounded
    // to a neighbour.
    const std::pair<const char*, std::optional<int>> widths[] = {
        {"800", 800},
        {" 1920 ", 1920},
        {"3840", 3840},
        {"1000", 1280},
        {"wide", 1280},
        {"", 1280},
        {"vertical 1080x1920 autocrop", std::nullopt},
        {" Vertical 1080x1920 Autocrop ", std::nullopt}};
    for (const auto& [text, width] : widths) {
        options.set_text(Opt::review_video_width_var, text);
        EXPECT_EQ(review_width(options), width) << text;
    }
    // Unlisted rates become 8, so "5" is not moved to the nearer 4.
    const std::pair<const char*, int> rates[] = {{"1", 1}, {"24", 24}, {" 12 ", 12},
                                                 {"5", 8}, {"8.0", 8}, {"", 8}};
    for (const auto& [text, fps] : rates) {
        options.set_text(Opt::review_video_fps_var, text);
        EXPECT_EQ(review_fps(options), fps) << text;
    }
    options.set_text(Opt::review_video_crop_mode_var, "Face Detect");
    EXPECT_EQ(review_crop_mode(options), CropMode::face_detect);
    EXPECT_EQ(default_jpg_quality(), 92);
}

TEST(Choices, TheFileDialogOffersExactlyTheVideoTypesTheListTakes) {
    const QStringList patterns = video_name_patterns().split(' ');
    ASSERT_EQ(patterns.size(), static_cast<qsizetype>(VIDEO_EXTENSIONS.size()));
    for (const QString& pattern : patterns) {
        // mid(1) cuts the leading star, so a pattern such as "*.mp4" is tried as the name
        // "clip.mp4".
        EXPECT_TRUE(is_video_path("clip" + pattern.mid(1))) << pattern.toStdString();
    }
}

}  // namespace
}  // namespace vistrel
