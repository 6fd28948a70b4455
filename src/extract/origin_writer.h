// Writing an image's origin into the image itself (Exif and XMP, with Exiv2), for photo
// libraries, maps and whoever finds the file later.
#pragma once

#include <QString>

#include "extract/image_origin.h"

namespace vistrel {

// Vistrel's own XMP namespace for where an image comes from.
inline const QString ORIGIN_XMP_NAMESPACE = QStringLiteral("https://vistrel.org/ns/origin/1.0/");
inline const QString ORIGIN_XMP_PREFIX = QStringLiteral("vistrel");

// Writes into the JPG or PNG at `path`: the capture time of its frame, the place, make and model
// that `source` knows, Orientation 1 (its pixels are upright already), and the image's origin
// as XMP. The pixels stay as they are. The file is replaced whole, never left half written.
// Throws PipelineError with the reason when the file cannot be read, parsed or written.
void write_image_origin(const QString& path, const SourceOrigin& source, const ImageOrigin& origin);

}  // namespace vistrel
