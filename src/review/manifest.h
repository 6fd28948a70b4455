// The manifest beside a video's images: one CSV row per final image, for tools that pick images
// up by time or frame without parsing their names.
#pragma once

#include <QByteArray>
#include <QString>
#include <map>
#include <vector>

#include "extract/final_images.h"

namespace vistrel {

// The manifest's text: a header, then per image its file name, seconds, timecode
// (HH:MM:SS.mmm) and frame number, then a column for each note its road made (the time asked
// and the sharpness of a picked frame, how a shot began), as CSV with CRLF line ends.
QByteArray manifest_text(const std::vector<ImageRecord>& images);
// Writes the manifest beside the images in one step; gives its path, or throws PipelineError
// with the system's words.
QString write_manifest(const QString& output_dir, const QString& base_name,
                       const std::vector<ImageRecord>& images);

// The records a manifest's text holds, by file name (each record's path is its file name), with
// their notes as the text they were written in. Rows it cannot read are passed over; a text
// that is no manifest gives none.
std::map<QString, ImageRecord> read_manifest_text(const QByteArray& text);
// The records of the manifest beside the images, by file name; none when there is none.
std::map<QString, ImageRecord> read_manifest(const QString& output_dir, const QString& base_name);

}  // namespace vistrel
