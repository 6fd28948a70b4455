// The manifest beside a video's images: one CSV row per final image, for tools that pick images
// up by time or frame without parsing their names.
#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

#include "extract/final_images.h"

namespace vistrel {

// The manifest's text: a header, then per image its file name, seconds, timecode
// (HH:MM:SS.mmm) and frame number, as CSV with CRLF line ends; when the sharpest frames were
// picked, also the time asked and the frame's sharpness.
QByteArray manifest_text(const std::vector<ImageRecord>& images);
// Writes the manifest beside the images in one step; gives its path, or throws PipelineError
// with the system's words.
QString write_manifest(const QString& output_dir, const QString& base_name,
                       const std::vector<ImageRecord>& images);

}  // namespace vistrel
