#include "core/choices.h"

#include <gtest/gtest.h>

#include "core/video_paths.h"

namespace vistrel {
namespace {

// Every value each list offers reads as the typed value at its place, so the enumerations and
// the table cannot drift apart.
TEST(Choices, EachOfTheTablesValuesReadsAsItsOwnValue) {
    OptionStore options;
    const auto each = [&](Opt id, auto read) {
        const QStringList choices = option_choices(id);
        for (qsizetype i = 0; i < choices.size(); ++i) {
            options.set_text(id, choices[i]);
            EXPECT_EQ(static_cast<qsizetype>(read()), i) << choices[i].toStdString();
        }
    };
    each(Opt::extract_mode_var, [&] { return extract_mode(options); });
    each(Opt::scene_threshold_var, [&] { return scene_sensitivity(options); });
    each(Opt::output_format_var, [&] { return image_format(options); });
    each(Opt::contact_sheet_size_var, [&] { return contact_sheet_size(options); });
    each(Opt::review_video_crop_mode_var, [&] { return review_crop_mode(options); });
    for (const QString& format : option_choices(Opt::output_format_var)) {
        options.set_text(Opt::output_format_var, format);
        EXPECT_EQ(image_extension(options), format);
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
    for (const auto& c : formats) {
        options.set_text(Opt::output_format_var, c.text);
        EXPECT_EQ(image_format(options), c.format) << c.text;
        EXPECT_EQ(image_extension(options), c.extension) << c.text;
    }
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
        EXPECT_TRUE(is_video_path("clip" + pattern.mid(1))) << pattern.toStdString();
    }
}

}  // namespace
}  // namespace vistrel
