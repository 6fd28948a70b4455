// A decoded frame as FFmpeg writes it raw ("-f rawvideo"): its bytes, and where its luma lies.
#pragma once

#include <QSize>
#include <QString>
#include <optional>

namespace vistrel {

// A raw frame's bytes, its luma plane first.
struct RawFrameLayout {
    QSize size;
    qsizetype frame_bytes = 0;
    int sample_bytes = 1;  // 2 for formats deeper than 8 bits (little-endian)
    int luma_bits = 8;

    bool operator==(const RawFrameLayout&) const = default;
};
// Nothing for a pixel format whose luma is not a plane of its own at the start.
std::optional<RawFrameLayout> raw_frame_layout(const QString& pixel_format, QSize size);

}  // namespace vistrel
