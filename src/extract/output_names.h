// Every piece of the names Vistrel writes for a video: its images' folder, the temporary and
// final images, the contact sheet, the manifest, the shot lists and the review video with its
// list file. They live together so that the rule fitting a base name to the file system sees
// every ending.
#pragma once

#include <QString>
#include <optional>
#include <utility>

#include "core/choices.h"

namespace vistrel {

// The nine characters Windows forbids in names become "_"; blanks around go; never empty.
QString sanitize_folder_name(const QString& name);

// "{base name} - extracted images".
QString output_folder_name(const QString& base_name);

// "{base name}_tmp_": a run's images are written as this prefix and a counter.
QString temp_image_prefix(const QString& base_name);
// Whether an image in a folder is some run's temporary image, never a final one.
bool is_temp_image_name(const QString& file_name);
// "{temporary image}.part": a temporary image's new contents until they replace it whole.
QString rewrite_file_path(const QString& temp_image_path);
// The ending of such a file.
QString rewrite_file_suffix();

QString seconds_to_filename_tc(double seconds);                           // "00-01-30-500"
QString frame_number_string(long long frame_number, int min_digits = 6);  // "f002262"
// "{base}_{timecode}_{frame number}" with the parts given; the frame number alone (or f000001)
// when neither is.
QString image_name_stem(const QString& base_name, std::optional<double> time_seconds,
                        std::optional<long long> frame_number);

// ".{base}_frames.raw": the frames chosen for a video's images, waiting for their encoding.
QString chosen_frames_file_name(const QString& base_name);

// "{base}_contactsheet.jpg" and "{base}_contactsheet.pdf".
std::pair<QString, QString> contact_sheet_file_names(const QString& base_name);
// "{base}_manifest.csv".
QString manifest_file_name(const QString& base_name);
// The shot list for editors in `format`: "{base}_shots.edl", ".fcpxml", ".otio", ".mlt", and
// the chapters "{base}_chapters.ffmetadata" and "{base}_chapters.xml".
QString shot_list_file_name(const QString& base_name, ShotListFormat format);

// The review video's frame in its name: "{width}px", "vertical_centercrop" or
// "vertical_facecrop".
QString review_video_label(std::optional<int> width, bool face_crop);
// "{base}_review_h265_{label}_{fps}fps.mp4".
QString review_video_file_name(const QString& base_name, const QString& label, int fps);
// ".{base}_concat.txt", the encoder's list of images beside the video.
QString review_list_file_name(const QString& base_name);

// The most any of the names above adds to a base name, worked out from the option lists.
qsizetype longest_name_ending();

// `base_name` cut at a character boundary, just enough that every name above, with `reserve`
// more characters, fits the file system's limit. Trailing blanks and dots a cut exposes go too.
QString fit_base_name(const QString& base_name, qsizetype reserve = 0);

}  // namespace vistrel
