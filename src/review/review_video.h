// The H.265 review video: the final images as a slideshow, scaled to a landscape width or cut
// to a vertical 1080 x 1920 frame, encoded with the first H.265 encoder that works.
#pragma once

#include <QSize>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>
#include <vector>

#include "core/choices.h"
#include "core/engine_events.h"
#include "core/run_control.h"
#include "ffmpeg_runtime/ffmpeg_runtime.h"
#include "review/face_detection.h"

namespace vistrel {

// The face-crop offset for an image of `size` scaled to cover 1080 x 1920: the 1080-wide window
// centred on `face_centre_x` as far as the image allows, with two decimals ("1166.67").
QString face_crop_x_text(QSize size, double face_centre_x);

// The vertical frame's filter and width label: the centre crop, or in "face detect" mode the
// window around the faces `detect` finds (falling back to the centre with a log line).
std::pair<QString, QString> build_vertical_review_filter(CropMode crop, EngineEvents& events,
                                                         const QStringList& images,
                                                         const FaceDetector& detect);

// FFmpeg's concat list for `images`, each shown 1/fps seconds, the last once more. Throws
// PipelineError for a path holding a line break, which the list format cannot carry.
QByteArray review_concat_list(const QStringList& images, int fps);

// Encodes the review video beside `video_path` and returns its path. The encoders are tried in
// order under `control`: closing the window stops one at once and removes its partial output.
// Throws PipelineError ("All H.265 encoders failed." and a line per encoder, or the system's
// words) with nothing left behind.
QString generate_review_video(const ReviewVideoChoices& choices, EngineEvents& events,
                              RunControl& control, const std::optional<QString>& ffmpeg,
                              const std::optional<FFmpegRuntime>& runtime,
                              const QString& video_path, const QString& base_name,
                              const QStringList& images, const QString& app_dir);

}  // namespace vistrel
