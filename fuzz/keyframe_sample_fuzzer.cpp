// FFprobe's packet list for the start of any video: its bytes decoded and read as the keyframe
// probe does, then the spacing the interval road is chosen by.
#include <algorithm>
#include <cmath>
#include <exception>

#include "core/child_process.h"
#include "ffmpeg_runtime/keyframes.h"
#include "fuzz_support.h"

using namespace vistrel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto text = decode_system_strict(fuzz::bytes_of(data, size));
    if (!text) {
        return 0;
    }
    KeyframeSample sample;
    try {
        sample = parse_keyframe_sample(*text);
    } catch (const std::exception&) {
        return 0;  // the probe turns any failure into an empty sample
    }
    fuzz::require(std::is_sorted(sample.keyframes.cbegin(), sample.keyframes.cend()),
                  "keyframes come in time order");
    for (const double time : sample.keyframes) {
        fuzz::require(std::isfinite(time) && time <= sample.seconds_read,
                      "a keyframe time is finite and within what was read");
    }
    fuzz::require(std::isfinite(sample.keyframe_delay) && sample.keyframe_delay >= 0,
                  "a keyframe is shown a finite time after it is decoded, or at once");
    if (const auto spacing = keyframe_spacing(sample)) {
        fuzz::require(*spacing >= 0, "keyframes are never a negative distance apart");
    }
    return 0;
}
