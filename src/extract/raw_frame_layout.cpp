// Raw frame layouts.
#include "extract/raw_frame_layout.h"

#include <array>

namespace vistrel {

namespace {

// Turns a pixel format name and a picture size into the byte count of one raw frame and the depth
// of its luma samples. The name is looked up in a fixed table, and the chosen row's shifts give
// the chroma planes' size. A format without a row yields nothing, so a row may be added only where
// luma is a plane of its own at the start.
struct PlanarFormat {
    const char* name;
    int sample_bytes;
    // p010le counts as 16 because its ten bits sit at the top of each 16-bit sample.
    int luma_bits;
    int chroma_planes;  // 0 for grey; two chroma planes or one interleaved pair both count 2
    int chroma_shift_x;
    int chroma_shift_y;
};

// The pixel formats decoders give that keep luma as a plane of its own, first.
constexpr std::array PLANAR_FORMATS{
    PlanarFormat{"yuv420p", 1, 8, 2, 1, 1},      PlanarFormat{"yuvj420p", 1, 8, 2, 1, 1},
    PlanarFormat{"yuv422p", 1, 8, 2, 1, 0},      PlanarFormat{"yuvj422p", 1, 8, 2, 1, 0},
    PlanarFormat{"yuv444p", 1, 8, 2, 0, 0},      PlanarFormat{"yuvj444p", 1, 8, 2, 0, 0},
    PlanarFormat{"yuv411p", 1, 8, 2, 2, 0},      PlanarFormat{"yuv440p", 1, 8, 2, 0, 1},
    PlanarFormat{"nv12", 1, 8, 2, 1, 1},         PlanarFormat{"nv21", 1, 8, 2, 1, 1},
    PlanarFormat{"gray", 1, 8, 0, 0, 0},         PlanarFormat{"yuv420p10le", 2, 10, 2, 1, 1},
    PlanarFormat{"yuv422p10le", 2, 10, 2, 1, 0}, PlanarFormat{"yuv444p10le", 2, 10, 2, 0, 0},
    PlanarFormat{"yuv420p12le", 2, 12, 2, 1, 1}, PlanarFormat{"yuv422p12le", 2, 12, 2, 1, 0},
    PlanarFormat{"yuv444p12le", 2, 12, 2, 0, 0}, PlanarFormat{"p010le", 2, 16, 2, 1, 1},
    PlanarFormat{"gray10le", 2, 10, 0, 0, 0},
};

}  // namespace

std::optional<RawFrameLayout> raw_frame_layout(const QString& pixel_format, QSize size) {
    if (size.width() <= 0 || size.height() <= 0) {
        return std::nullopt;
    }
    for (const PlanarFormat& format : PLANAR_FORMATS) {
        if (pixel_format != QLatin1String(format.name)) {
            continue;
        }
        const qsizetype luma = static_cast<qsizetype>(size.width()) * size.height();
        // Rounded up, since an odd last column still has a chroma sample: width 1921 with shift 1
        // gives 1922 >> 1 = 961.
        const qsizetype chroma_width =
            (size.width() + (1 << format.chroma_shift_x) - 1) >> format.chroma_shift_x;
        const qsizetype chroma_height =
            (size.height() + (1 << format.chroma_shift_y) - 1) >> format.chroma_shift_y;
        // For 1920 x 1080 in yuv420p: 2073600 + 2 * 960 * 540 = 3110400 samples, and twice as many
        // bytes in yuv420p10le.
        const qsizetype samples = luma + format.chroma_planes * chroma_width * chroma_height;
        return RawFrameLayout{size, samples * format.sample_bytes, format.sample_bytes,
                              format.luma_bits};
    }
    return std::nullopt;
}

}  // namespace vistrel
