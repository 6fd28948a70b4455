// Sharpness and the choice of frames.
#include "extract/roads/sharpness.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "extract/final_images.h"
#include "extract/interval_math.h"

namespace vistrel {

namespace {

// The first frame at or after `seconds`.
long long first_frame_from(double seconds, double fps) {
    // The small allowance absorbs rounding error: a product of 50.0000001 gives frame 50, where a
    // bare ceil would give 51.
    return static_cast<long long>(std::ceil(seconds * fps - 1e-6));
}

}  // namespace

// Gives one window per image, in order, or none when the rate is not positive or no image is
// asked. Each window is cut to the frames between start and the earlier of out_sec and the
// duration, then widened if needed to hold its asked frame.
std::vector<PickWindow> pick_windows(double interval, double start, long long count,
                                     std::optional<double> out_sec, double duration, double fps) {
    std::vector<PickWindow> windows;
    if (!(fps > 0) || count <= 0) {
        return windows;
    }
    // Half the interval at most, so that neighbouring windows do not share frames before the
    // widening below. At 10 fps with a reach of 0.5 s, an image asked at 2 s gets frames 15 to 24
    // and one asked at 3 s starts at 25.
    const double reach = std::min(PICK_REACH, interval / 2.0);
    const double end = out_sec ? std::min(*out_sec, duration) : duration;
    const long long first_allowed = std::max(0LL, first_frame_from(start, fps));
    // The end itself is excluded, hence the minus one. The max keeps at least one allowed frame
    // when the range is shorter than a frame.
    const long long last_allowed = std::max(first_allowed, first_frame_from(end, fps) - 1);
    for (long long k = 0; k < count; ++k) {
        PickWindow window;
        window.asked_seconds = interval_image_time(interval, start, k);
        window.asked_frame = frame_number_for(window.asked_seconds, static_cast<int>(k + 1), fps);
        window.first_frame =
            std::max(first_allowed, first_frame_from(window.asked_seconds - reach, fps));
        window.last_frame =
            std::min(last_allowed, first_frame_from(window.asked_seconds + reach, fps) - 1);
        // The asked frame is always a candidate: the image the plain road gives.
        window.first_frame = std::min(window.first_frame, window.asked_frame);
        window.last_frame = std::max(window.last_frame, window.asked_frame);
        windows.push_back(window);
    }
    return windows;
}

namespace {

// The luma plane averaged down to `analysis` (width x height), in 8 bits: each analysis pixel is
// the mean of the source pixels it covers (at least one). Rows are summed whole, which the
// compiler turns into vector additions; 16-bit rows are copied out first, since a raw frame's
// bytes may hold them at any address.
template <class Sample>
void average_down(const char* luma, QSize size, QSize analysis, double to_8_bits,
                  std::vector<double>& out) {
    const int width = size.width();
    const int height = size.height();
    // Stays empty for 8-bit samples, which are read in place.
    std::vector<Sample> row(sizeof(Sample) > 1 ? static_cast<std::size_t>(width) : 0);
    // 32 bits hold the sum of 65537 rows of the largest 16-bit sample, far more than one analysis
    // row covers in ordinary video.
    std::vector<std::uint32_t> row_sums(static_cast<std::size_t>(width));
    out.assign(static_cast<std::size_t>(analysis.width()) * analysis.height(), 0.0);
    for (int j = 0; j < analysis.height(); ++j) {
        // The product is taken in 64 bits, then divided, so the bands meet without gaps: 1080 rows
        // averaged to 270 give band 1 the rows 4 to 7. When the source is smaller, y0 + 1 keeps a
        // band from being empty: 2 rows spread over 4 use each row twice.
        const int y0 = static_cast<int>(static_cast<long long>(j) * height / analysis.height());
        const int y1 =
            std::min(height, std::max(y0 + 1, static_cast<int>(static_cast<long long>(j + 1) *
                                                               height / analysis.height())));
        std::fill(row_sums.begin(), row_sums.end(), 0U);
        for (int y = y0; y < y1; ++y) {
            // Rows are taken to follow each other without padding.
            const char* bytes = luma + static_cast<std::size_t>(y) * width * sizeof(Sample);
            const Sample* samples = reinterpret_cast<const Sample*>(bytes);
            if constexpr (sizeof(Sample) > 1) {
                std::memcpy(row.data(), bytes, row.size() * sizeof(Sample));
                samples = row.data();
            }
            for (int x = 0; x < width; ++x) {
                row_sums[static_cast<std::size_t>(x)] += samples[x];
            }
        }
        for (int i = 0; i < analysis.width(); ++i) {
            const int x0 = static_cast<int>(static_cast<long long>(i) * width / analysis.width());
            const int x1 =
                std::min(width, std::max(x0 + 1, static_cast<int>(static_cast<long long>(i + 1) *
                                                                  width / analysis.width())));
            std::uint64_t sum = 0;
            for (int x = x0; x < x1; ++x) {
                sum += row_sums[static_cast<std::size_t>(x)];
            }
            out[static_cast<std::size_t>(j) * analysis.width() + i] =
                static_cast<double>(sum) / ((y1 - y0) * (x1 - x0)) * to_8_bits;
        }
    }
}

}  // namespace

// Scores only the luma plane, which must come first in the frame. Both the blank test and the
// sharpness use the reduced image, so scores of frames of different source sizes are measured at
// the same analysis width.
FrameScore score_frame(const RawFrameLayout& layout, const char* frame) {
    const int width = layout.size.width();
    const int height = layout.size.height();
    const int analysis_width = ANALYSIS_WIDTH;
    // At least 3 rows, so that a very wide picture still has an inner row for the Laplacian.
    const int analysis_height = std::max(
        3, static_cast<int>(std::lround(static_cast<double>(ANALYSIS_WIDTH) * height / width)));
    // For 10-bit luma this is 1/4, which takes 1023 to 255.75.
    const double to_8_bits = 1.0 / (1 << (layout.luma_bits - 8));
    std::vector<double> analysis;
    const QSize analysis_size(analysis_width, analysis_height);
    // Samples deeper than 8 bits come as little-endian 16-bit words, as FFmpeg writes them here.
    if (layout.sample_bytes == 1) {
        average_down<std::uint8_t>(frame, layout.size, analysis_size, to_8_bits, analysis);
    } else {
        average_down<std::uint16_t>(frame, layout.size, analysis_size, to_8_bits, analysis);
    }

    std::array<long long, 256> histogram{};
    for (const double value : analysis) {
        // Clamping is needed for deep samples: 255.75 rounds to 256, one past the last level.
        ++histogram[static_cast<std::size_t>(std::clamp(std::lround(value), 0L, 255L))];
    }
    const auto percentile = [&](double fraction) {
        const auto wanted = static_cast<long long>(fraction * static_cast<double>(analysis.size()));
        long long seen = 0;
        for (std::size_t level = 0; level < histogram.size(); ++level) {
            seen += histogram[level];
            if (seen > wanted) {
                return static_cast<int>(level);
            }
        }
        return 255;
    };
    FrameScore score;
    score.blank = percentile(0.99) - percentile(0.01) <= BLANK_LUMA_SPREAD;

    double sum = 0;
    double sum_of_squares = 0;
    long long n = 0;
    for (int y = 1; y + 1 < analysis_height; ++y) {
        for (int x = 1; x + 1 < analysis_width; ++x) {
            const auto at = [&](int dx, int dy) {
                return analysis[static_cast<std::size_t>(y + dy) * analysis_width + (x + dx)];
            };
            const double laplacian = at(-1, 0) + at(1, 0) + at(0, -1) + at(0, 1) - 4.0 * at(0, 0);
            sum += laplacian;
            sum_of_squares += laplacian * laplacian;
            ++n;
        }
    }
    if (n > 0) {
        const double mean = sum / static_cast<double>(n);
        // Rounding can leave the variance of a flat picture slightly below zero, hence the max.
        score.sharpness = std::max(0.0, sum_of_squares / static_cast<double>(n) - mean * mean);
    }
    return score;
}

// On equal distance the earlier frame wins: with frame 100 asked, 98 is nearer than 102. A frame
// is never nearer than itself.
bool WindowChoice::nearer(long long a, long long b) const {
    const long long distance_a = std::llabs(a - window_.asked_frame);
    const long long distance_b = std::llabs(b - window_.asked_frame);
    return distance_a != distance_b ? distance_a < distance_b : a < b;
}

// Keeps only frames that could still be chosen, so few pixel buffers are held. With frame 100
// asked, 100 at sharpness 50 and 104 at 80 both stay, one being nearer and the other sharper. If
// 102 then comes at 90, it removes 104 but not 100.
void WindowChoice::offer(long long frame, const FrameScore& score, const QByteArray& pixels) {
    if (frame < window_.first_frame || frame > window_.last_frame) {
        return;
    }
    if (score.blank) {
        // Only a window of blanks takes one, and then the asked frame or the nearest.
        if (blanks_.empty() || nearer(frame, blanks_.front().frame)) {
            blanks_ = {PickedFrame{frame, score, pixels}};
        }
        return;
    }
    // A frame both at least as sharp and nearer than another leaves that one no chance.
    const auto beats = [&](const PickedFrame& a, long long frame_b, double sharpness_b) {
        return a.score.sharpness >= sharpness_b && nearer(a.frame, frame_b);
    };
    for (const PickedFrame& kept : candidates_) {
        if (beats(kept, frame, score.sharpness)) {
            return;
        }
    }
    std::erase_if(candidates_, [&](const PickedFrame& kept) {
        return score.sharpness >= kept.score.sharpness && nearer(frame, kept.frame);
    });
    candidates_.push_back({frame, score, pixels});
}

std::optional<PickedFrame> WindowChoice::chosen() const {
    // A blank frame is returned only when no other frame was kept, and nothing when no frame of
    // the window was offered.
    if (candidates_.empty()) {
        return blanks_.empty() ? std::nullopt : std::optional(blanks_.front());
    }
    double sharpest = 0;
    for (const PickedFrame& kept : candidates_) {
        sharpest = std::max(sharpest, kept.score.sharpness);
    }
    const PickedFrame* pick = nullptr;
    // Among frames within NEAR_TIE of the sharpest, the nearest wins; were it 0.1 and the best
    // score 100, frames from 90 up would compete. Frames dropped by offer cannot change the
    // result, as each lost to one at least as sharp and nearer.
    for (const PickedFrame& kept : candidates_) {
        if (kept.score.sharpness >= sharpest * (1.0 - NEAR_TIE) &&
            (pick == nullptr || nearer(kept.frame, pick->frame))) {
            pick = &kept;
        }
    }
    return *pick;
}

// Counts only moves above zero, so the caller passes distances without a sign. Moves of 0, 0.2 and
// 0.04 read "3 images: 2 moved to a sharper frame, at most 0.20 s".
QString picking_summary(const std::vector<double>& moves) {
    int moved = 0;
    double farthest = 0;
    for (const double move : moves) {
        if (move > 0) {
            ++moved;
            farthest = std::max(farthest, move);
        }
    }
    QString text = QStringLiteral("%1 images: %2 moved to a sharper frame")
                       .arg(QString::number(moves.size()), QString::number(moved));
    if (moved > 0) {
        text += QStringLiteral(", at most %1 s").arg(farthest, 0, 'f', 2);
    }
    return text;
}

}  // namespace vistrel
