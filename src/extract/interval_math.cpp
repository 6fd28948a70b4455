// Interval arithmetic.
#include "extract/interval_math.h"

#include <algorithm>
#include <cmath>

namespace vistrel {

namespace {

// More images than any video holds (a year at 1000 fps is 3e10), and exact in a double.
constexpr double MAX_INTERVAL_IMAGES = 1e15;

}  // namespace

double interval_image_time(double interval, double start, long long k) {
    return start + static_cast<double>(k) * interval;
}

double interval_seek_point(double image_time, double fps, double margin_frames) {
    return std::max(0.0, image_time - margin_frames / fps);
}

long long interval_image_count(double interval, double start, double out) {
    if (!(interval > 0) || !(out > start)) {
        return 0;
    }
    // The division's estimate, settled with the same sum the image times use. An Out beyond
    // any video ("1e30") gives the cap: FFmpeg stops at the video's end long before.
    const double estimate = std::ceil((out - start) / interval);
    if (!(estimate < MAX_INTERVAL_IMAGES)) {
        return static_cast<long long>(MAX_INTERVAL_IMAGES);
    }
    auto count = static_cast<long long>(estimate);
    while (count > 0 && !(start + static_cast<double>(count - 1) * interval < out)) {
        --count;
    }
    while (start + static_cast<double>(count) * interval < out) {
        ++count;
    }
    return count;
}

double keyframe_sample_seconds(double interval) {
    return std::clamp(2.0 * interval, 10.0, 60.0);
}

}  // namespace vistrel
