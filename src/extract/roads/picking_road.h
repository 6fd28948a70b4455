// Interval images from the sharpest frame near each time. One FFmpeg run hands over the frames
// of every window as raw pictures (the whole video decoded once, or each window read by a seek
// when the plan's picking road seeks); each is scored as it comes and only the frames that may
// still win are kept. The chosen frames then go, as they were decoded, through the rest of the
// plain road's filters and its encoder, so each image is exactly the one the plain road gives
// for that frame. Its commands are in picking_commands, its reader in picking_reader.
#pragma once

#include <QString>
#include <memory>
#include <variant>

#include "extract/roads/road_runner.h"
#include "extract/roads/sharpness.h"
#include "extract/video_plan.h"

namespace vistrel {

// The layout of the frames the plan's picking road scores, or why the plan cannot pick (no
// frame rate, no duration, a pixel format without a luma plane).
std::variant<RawFrameLayout, QString> picking_layout(const VideoPlan& plan);

// What the picking road notes of each image: the time asked ("asked_seconds", XMP "AskedTime")
// and the chosen frame's score ("sharpness", XMP "Sharpness").
ImageNotes pick_notes(const ImagePick& pick);

// The picking road of the attempt's plan (its road is picking): the images' times are the
// chosen frames' (the asked time for a frame that did not move), with what was asked and
// chosen. Progress as the windows are read. The chosen frames wait in a file beside the
// images, removed on every path.
std::unique_ptr<RoadSteps> picking_road(const RoadAttempt& attempt);

}  // namespace vistrel
