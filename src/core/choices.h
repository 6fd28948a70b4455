// The options whose value is one of a fixed list, as typed values. Each enumeration's values
// and their texts stand in one table here, from which the option's list is made; an option is
// read only here, trimmed and in any case, and a text the list does not hold reads as the
// option's default (the image format excepted: FFmpeg is given any other it is asked for).
// Everything else compares these values, never texts.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "core/options.h"

namespace vistrel {

enum class ExtractMode { interval, every_frame, scene_cut, reconstruction };
enum class SceneSensitivity { low, medium, high, very_high };
enum class ImageFormat { jpg, png, exr, dpx, other };
enum class SheetSize { small, medium, large, custom };
enum class CropMode { center, face_detect };
// The shot lists for editors, in the order the window offers them.
enum class ShotListFormat { edl, fcpxml, otio, mlt, ffmetadata, matroska };

// Each value's text in its option's list ("scene cut detector", "jpg", ...); empty for
// ImageFormat::other, which has none of its own.
QString choice_text(ExtractMode mode);
QString choice_text(SceneSensitivity sensitivity);
QString choice_text(ImageFormat format);
QString choice_text(SheetSize size);
QString choice_text(CropMode mode);
QString choice_text(ShotListFormat format);
// The values a choice offers, in the window's order; empty for free text and flags.
QStringList option_choices(Opt id);

// Sets an option from a value typed as text, by the settings file's reading rules: the text is
// read as JSON when it is JSON (2.5, true, "a b"), else taken as it stands, then loaded by the
// option's rule. A flag takes only true, false, 1 or 0, and a choice only one of its values:
// anything else is refused with the problem in words, and the option keeps its value. A list
// takes a JSON array or items between commas, each one of its values in any case, none for
// an empty list; it keeps them once each, in its values' order.
std::optional<QString> set_option_from_text(OptionStore& store, Opt id, const QString& value);

// The list of an option whose value is one of the enumerations above, in their order; empty
// for any other option.
QStringList enumerated_choices(Opt id);

ExtractMode extract_mode(const OptionStore& options);
// Modes whose kept frames carry their own times (printed by "showinfo").
bool collects_frame_times(ExtractMode mode);

SceneSensitivity scene_sensitivity(const OptionStore& options);
// FFmpeg's scene score above which a frame starts a shot.
double scene_threshold(SceneSensitivity sensitivity);

ImageFormat image_format(const OptionStore& options);
// The images' extension, lower case: "jpg", "png", "exr", "dpx", or the other one asked for.
QString image_extension(const OptionStore& options);
// The listed format an image file's extension names, if any.
std::optional<ImageFormat> listed_image_format(const QString& extension);
// The JPG quality when the entry holds none: the table's default.
int default_jpg_quality();

SheetSize contact_sheet_size(const OptionStore& options);
// The page width for the size preset: small 1600, medium 2400, large 3600, custom 1200..8000.
int get_contact_sheet_target_width(const OptionStore& options);

// The landscape review video's width, or nothing for the vertical 1080x1920 frame.
std::optional<int> review_width(const OptionStore& options);
int review_fps(const OptionStore& options);
CropMode review_crop_mode(const OptionStore& options);
// The count of images 3D reconstruction mode spreads over the camera's motion: 10 to 5000,
// the default when the text is no whole number.
int reconstruction_image_count(const OptionStore& options);
// The shot lists asked for, in their order; a name the list does not hold is passed over.
std::vector<ShotListFormat> shot_list_formats(const OptionStore& options);
// The format a shot list's name ("edl") names, in any case.
std::optional<ShotListFormat> shot_list_format(const QString& name);

// What a video's contact sheet is to be, read with the rest of its plan.
struct ContactSheetChoices {
    bool wanted = false;
    int width = 0;          // the page's
    bool caption = false;   // each image's file name under its thumbnail
    bool timecode = false;  // each image's time under its thumbnail
    bool pdf = false;       // a PDF of the page too

    bool labelled() const { return caption || timecode; }
    bool operator==(const ContactSheetChoices&) const = default;
};
ContactSheetChoices contact_sheet_choices(const OptionStore& options);

// What a video's review video is to be, read with the rest of its plan.
struct ReviewVideoChoices {
    bool wanted = false;
    std::optional<int> width;  // landscape; nothing for the vertical 1080x1920 frame
    int fps = 0;
    CropMode crop = CropMode::center;  // the vertical frame's

    bool operator==(const ReviewVideoChoices&) const = default;
};
ReviewVideoChoices review_video_choices(const OptionStore& options);

// Where a video's images' folder goes: beside the video, or in the global output folder.
struct OutputPlace {
    bool global = false;
    QString global_folder = {};  // trimmed; may be blank or missing, which Start refuses

    bool operator==(const OutputPlace&) const = default;
};
OutputPlace output_place(const OptionStore& options);

}  // namespace vistrel
