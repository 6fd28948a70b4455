// FFprobe's JSON for any file on disk: its bytes decoded and read as the metadata probe does.
#include <cmath>
#include <exception>

#include "core/child_process.h"
#include "ffmpeg_runtime/video_probe.h"
#include "fuzz_support.h"

using namespace vistrel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto text = decode_system_strict(fuzz::bytes_of(data, size));
    if (!text) {
        return 0;
    }
    VideoProbe metadata;
    try {
        metadata = parse_video_metadata(*text);
    } catch (const std::exception&) {
        return 0;  // the probe turns any failure into "no metadata"
    }
    // Progress, image times and frame numbers divide and round with these.
    fuzz::require(
        !metadata.duration || (std::isfinite(*metadata.duration) && *metadata.duration > 0),
        "a duration is a positive finite number");
    fuzz::require(!metadata.fps || (std::isfinite(*metadata.fps) && *metadata.fps > 0),
                  "a frame rate is a positive finite number");
    return 0;
}
