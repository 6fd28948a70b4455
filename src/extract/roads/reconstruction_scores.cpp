// Frame scores for 3D reconstruction.
#include "extract/roads/reconstruction_scores.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "extract/roads/shot_detection.h"

namespace vistrel {

namespace {

// Each frame passed to MotionScorer::add becomes a luma image, which gives the sharpness variance
// and the blank flag, and is then reduced to block means. Those means are compared with the ones
// held in before_ for up to three earlier frames. Frames must therefore come in order, since the
// entries of scores_ follow the order of the calls and each depends on the frames before it.
constexpr int W = SHOT_ANALYSIS_WIDTH;
constexpr int H = SHOT_ANALYSIS_HEIGHT;
// The camera's motion is read from block means of this size: a shake blur vanishes in them, a
// change of view does not.
constexpr int BLOCK = 8;
// A frame whose luma spans no more than this, 1st to 99th percentile, is blank.
constexpr int BLANK_SPREAD = 12;

// Reads W * H * 3 bytes with no padding between rows, so the caller must pass a full frame. The
// weights add up to 1, which keeps luma within 0 to 255.
std::vector<float> luma_of(const QByteArray& rgb) {
    std::vector<float> luma(static_cast<std::size_t>(W) * H);
    const auto* pixels = reinterpret_cast<const unsigned char*>(rgb.constData());
    for (std::size_t i = 0; i < luma.size(); ++i) {
        luma[i] = 0.299F * pixels[3 * i] + 0.587F * pixels[3 * i + 1] + 0.114F * pixels[3 * i + 2];
    }
    return luma;
}

// Variance of the 4-neighbour Laplacian.
double laplacian_variance(const std::vector<float>& luma) {
    double sum = 0;
    double squares = 0;
    long long count = 0;
    // The outermost pixels are skipped because each value needs all four neighbours.
    for (int y = 1; y + 1 < H; ++y) {
        for (int x = 1; x + 1 < W; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * W + static_cast<std::size_t>(x);
            const double value =
                4.0 * luma[i] - luma[i - 1] - luma[i + 1] - luma[i - W] - luma[i + W];
            sum += value;
            squares += value * value;
            ++count;
        }
    }
    const double mean = sum / static_cast<double>(count);
    return squares / static_cast<double>(count) - mean * mean;
}

bool blank(const std::vector<float>& luma) {
    std::array<int, 256> histogram{};
    for (const float value : luma) {
        ++histogram[static_cast<std::size_t>(std::clamp(static_cast<int>(value), 0, 255))];
    }
    const auto at_share = [&](double share) {
        const auto wanted = static_cast<long long>(share * static_cast<double>(luma.size()));
        long long seen = 0;
        for (int level = 0; level < 256; ++level) {
            seen += histogram[static_cast<std::size_t>(level)];
            // The strict comparison finds the level of the pixel just past the share: of 10000
            // pixels, a share of 0.01 gives the level of the 101st darkest.
            if (seen > wanted) {
                return level;
            }
        }
        return 255;
    };
    return at_share(0.99) - at_share(0.01) <= BLANK_SPREAD;
}

std::vector<float> block_means(const std::vector<float>& luma) {
    std::vector<float> blocks(static_cast<std::size_t>(W / BLOCK) * (H / BLOCK), 0.0F);
    // Rounding down to whole blocks leaves out any remaining rows and columns, which would
    // otherwise index past the last block.
    for (int y = 0; y < H / BLOCK * BLOCK; ++y) {
        for (int x = 0; x < W / BLOCK * BLOCK; ++x) {
            blocks[static_cast<std::size_t>(y / BLOCK) * (W / BLOCK) +
                   static_cast<std::size_t>(x / BLOCK)] +=
                luma[static_cast<std::size_t>(y) * W + static_cast<std::size_t>(x)] /
                (BLOCK * BLOCK);
        }
    }
    return blocks;
}

double mean_change(const std::vector<float>& now, const std::vector<float>& before) {
    double difference = 0;
    for (std::size_t i = 0; i < now.size(); ++i) {
        difference += std::abs(now[i] - before[i]);
    }
    // Dividing by 255 puts the change on a scale of 0 to 1: blocks that all differ by 51 levels
    // give 0.2.
    return difference / static_cast<double>(now.size()) / 255.0;
}

}  // namespace

void MotionScorer::add(const QByteArray& rgb) {
    const std::vector<float> luma = luma_of(rgb);
    MotionScore score{laplacian_variance(luma), 0, blank(luma)};
    std::vector<float> blocks = block_means(luma);
    // Entry 0 receives the change from the newest earlier frame. before_ never holds more than
    // three on entry, so the index stays within this array.
    double* against[] = {&score.motion, &score.motion_2, &score.motion_3};
    for (std::size_t back = 0; back < before_.size(); ++back) {
        *against[back] = mean_change(blocks, before_[back]);
    }
    // Stored only after the comparisons, or the frame would be measured against itself.
    before_.push_front(std::move(blocks));
    if (before_.size() > 3) {
        before_.pop_back();
    }
    scores_.push_back(score);
}

}  // namespace vistrel
