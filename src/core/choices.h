// The options whose value is one of a fixed list, as typed values. Each is read here and only
// here, against the option table's own list: trimmed and in any case, and a text the list does
// not hold reads as the option's default (the image format excepted: FFmpeg is given any other
// it is asked for). Everything else compares these values, never texts.
#pragma once

#include <QString>
#include <optional>

#include "core/options.h"

namespace vistrel {

// Each enumeration follows the order of option_choices for its option.
enum class ExtractMode { interval, every_frame, scene_cut };
enum class SceneSensitivity { low, medium, high, very_high };
enum class ImageFormat { jpg, png, exr, dpx, other };
enum class SheetSize { small, medium, large, custom };
enum class CropMode { center, face_detect };

ExtractMode extract_mode(const OptionStore& options);
// Modes whose kept frames carry their own times (printed by "showinfo").
bool collects_frame_times(ExtractMode mode);

SceneSensitivity scene_sensitivity(const OptionStore& options);
// FFmpeg's scene score above which a frame starts a shot.
double scene_threshold(SceneSensitivity sensitivity);

ImageFormat image_format(const OptionStore& options);
// The images' extension, lower case: "jpg", "png", "exr", "dpx", or the other one asked for.
QString image_extension(const OptionStore& options);
// The JPG quality when the entry holds none: the table's default.
int default_jpg_quality();

SheetSize contact_sheet_size(const OptionStore& options);

// The landscape review video's width, or nothing for the vertical 1080x1920 frame.
std::optional<int> review_width(const OptionStore& options);
int review_fps(const OptionStore& options);
CropMode review_crop_mode(const OptionStore& options);

}  // namespace vistrel
