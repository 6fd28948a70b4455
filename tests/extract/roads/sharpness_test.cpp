/*
 * Checks how a sharper frame is picked near each asked time, one stage at a time and without
 * decoding a video. Windows of frame numbers are cut first, then raw frames are measured and their
 * luma scored, and a choice is made among the scored frames of one window. The stages share no
 * state here: the choice test makes up its scores, and the scoring test draws its own planes.
 * Sharpness values are compared only with each other, so no test depends on their absolute scale.
 */
#include "extract/roads/sharpness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace vistrel {
namespace {

// The half width is the smaller of 0.5 s and half the interval. At 0.6 s it is 0.3 s, so the image
// at 0.6 s gets 0.3 s to 0.9 s, frames 7.5 to 22.5, which leaves the whole frames 8 to 22. Out and
// the duration are exclusive as well: 10.2 s is frame 255, so 254 is the last.
TEST(Sharpness, WindowsAreCutToHalfTheIntervalInOutAndTheEnd) {
    const struct {
        const char* name;
        double interval, start;
        std::optional<double> out;
        double duration;
        long long k;
        PickWindow expected;
    } cases[] = {
        // Half a second either side, half-open: 4.5 s (frame 112.5) up to 5.5 s.
        {"plain", 5, 0, {}, 60, 1, {5, 125, 113, 137}},
        {"short interval", 0.6, 0, {}, 60, 1, {0.6, 15, 8, 22}},
        // In at 0.5 s: frames before it are out, but the asked frame (12.5 -> 12) stays.
        {"In", 1, 0.5, {}, 60, 0, {0.5, 12, 12, 24}},
        {"Out", 5, 0, 10.2, 60, 2, {10, 250, 238, 254}},
        {"end", 5, 0, {}, 10.1, 2, {10, 250, 238, 252}},
    };
    for (const auto& c : cases) {
        // Asking for k + 1 images makes the case's window the last one returned; those before it
        // serve the overlap check.
        const auto windows = pick_windows(c.interval, c.start, c.k + 1, c.out, c.duration, 25.0);
        ASSERT_EQ(windows.size(), static_cast<std::size_t>(c.k + 1)) << c.name;
        EXPECT_EQ(windows.back(), c.expected) << c.name;
        // Neighbouring windows must share no frame, or two images could get the same one. At 0.6 s
        // the first window ends at frame 7 and the next starts at 8.
        for (std::size_t i = 1; i < windows.size(); ++i) {
            EXPECT_GT(windows[i].first_frame, windows[i - 1].last_frame) << c.name;
        }
    }
    // A frame rate of 0 gives no frame numbers to cut by, so the result is empty although three
    // images were asked for.
    EXPECT_TRUE(pick_windows(1, 0, 3, {}, 10, 0).empty());
}

// Odd sizes round the chroma planes up: 5x3 in yuv420p is 15 luma bytes and two planes of 3x2, 27
// in all. Ten-bit samples take two bytes each. A packed RGB format or an empty size has no layout.
TEST(Sharpness, RawFrameLayouts) {
    const struct {
        const char* format;
        QSize size;
        std::optional<qsizetype> bytes;
    } cases[] = {{"yuv420p", {5, 3}, 15 + 2 * 3 * 2},
                 {"nv12", {4, 2}, 8 + 4},
                 {"yuv422p10le", {4, 2}, (8 + 2 * 2 * 2) * 2},
                 {"p010le", {4, 2}, (8 + 4) * 2},
                 {"gray", {4, 4}, 16},
                 {"rgb24", {4, 4}, std::nullopt},
                 {"yuv420p", {0, 4}, std::nullopt}};
    for (const auto& c : cases) {
        const auto layout = raw_frame_layout(c.format, c.size);
        EXPECT_EQ(layout ? std::optional(layout->frame_bytes) : std::nullopt, c.bytes) << c.format;
    }
}

// An 8-bit luma plane of `size` from `value(x, y)`.
template <class Value>
QByteArray plane(QSize size, Value value) {
    QByteArray bytes(static_cast<qsizetype>(size.width()) * size.height(), 0);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            // Values above 127 may turn negative as char but keep their bits, so 200 reads back as
            // 200 through unsigned char.
            bytes[static_cast<qsizetype>(y) * size.width() + x] = static_cast<char>(value(x, y));
        }
    }
    return bytes;
}

TEST(Sharpness, EdgesScoreHighBlurLowAndFlatFramesAreBlank) {
    const QSize size(1280, 720);
    const RawFrameLayout gray{size, 1280 * 720, 1, 8};
    const auto score = [&](const QByteArray& bytes) {
        return score_frame(gray, bytes.constData());
    };
    const auto squares = [](int x, int y) { return ((x / 40 + y / 40) % 2) ? 200 : 40; };
    // The same squares with their edges spread over 40 pixels.
    const auto soft = [](int x, int y) {
        // Falls from 1 at v = 20 to 0 at 40 and is back at 1 at 60, so v = 30 gives 0.5.
        const auto ramp = [](int v) { return std::min(1.0, std::abs((v % 80) - 40) / 20.0); };
        return static_cast<int>(40 + 160 * ramp(x) * ramp(y));
    };
    const FrameScore sharp = score(plane(size, squares));
    const FrameScore blurred = score(plane(size, soft));
    EXPECT_GT(sharp.sharpness, 4 * blurred.sharpness);
    EXPECT_FALSE(sharp.blank);
    EXPECT_FALSE(blurred.blank);
    // A flat frame with fine grain: no picture.
    const FrameScore grain =
        score(plane(size, [](int x, int y) { return 16 + (x * 7 + y * 13) % 9; }));
    // The grain spans only 16 to 24. The even grey of 128 is blank too, so blankness is about
    // missing contrast and not about darkness.
    EXPECT_TRUE(grain.blank);
    EXPECT_TRUE(score(plane(size, [](int, int) { return 128; })).blank);

    // Ten bits read as eight: the same picture scores the same.
    QByteArray deep(static_cast<qsizetype>(size.width()) * size.height() * 2, 0);
    const QByteArray shallow = plane(size, squares);
    for (qsizetype i = 0; i < shallow.size(); ++i) {
        const int value = static_cast<unsigned char>(shallow[i]) * 4;
        // Low byte first, as in the "le" formats: 200 becomes 800, stored as 0x20 and then 0x03.
        deep[2 * i] = static_cast<char>(value & 0xff);
        deep[2 * i + 1] = static_cast<char>(value >> 8);
    }
    EXPECT_NEAR(score_frame({size, deep.size(), 2, 10}, deep.constData()).sharpness,
                sharp.sharpness, 1e-6 * sharp.sharpness);
    // Any size scores alike: the same squares on a frame half as large.
    const FrameScore half = score_frame(
        {QSize(640, 360), 640 * 360, 1, 8},
        plane(QSize(640, 360), [&](int x, int y) { return squares(2 * x, 2 * y); }).constData());
    // Taking every second pixel leaves 20-pixel squares at the same relative places; the 10%
    // margin allows for the coarser sampling.
    EXPECT_NEAR(half.sharpness, sharp.sharpness, 0.1 * sharp.sharpness);
}

TEST(Sharpness, TheChoiceInAWindowWhateverTheOrderOfItsFrames) {
    // Frame 100 is the asked one, and both ends, 90 and 110, may still be chosen from.
    const PickWindow window{4, 100, 90, 110};
    const struct {
        const char* name;
        std::vector<std::pair<long long, FrameScore>> frames;
        std::optional<long long> chosen;
    } cases[] = {
        {"the sharpest", {{100, {50, false}}, {95, {80, false}}, {104, {60, false}}}, 95},
        {"near-ties go to the nearest",
         {{100, {95, false}}, {92, {100, false}}, {108, {99, false}}},
         100},
        {"as near: the earlier", {{98, {100, false}}, {102, {100, false}}}, 98},
        {"a blank frame never while another",
         {{100, {10, false}}, {101, {900, true}}, {96, {20, false}}},
         96},
        {"all blank: the asked frame", {{97, {5, true}}, {100, {1, true}}, {103, {9, true}}}, 100},
        {"outside the window: never",
         {{89, {900, false}}, {111, {900, false}}, {100, {1, false}}},
         100},
        // The sharpest decides which frames tie, so a frame it pruned away must not be missed.
        {"a tie decided late",
         {{90, {100, false}}, {99, {88, false}}, {110, {105, false}}, {109, {96, false}}},
         109},
        {"nothing offered", {}, std::nullopt},
    };
    // In the late tie the sharpest is 105 at frame 110. Against it 96 at frame 109 still ties but
    // 88 at frame 99 does not, so 109 wins as the nearest of those that tie.
    for (const auto& c : cases) {
        auto frames = c.frames;
        // next_permutation visits all orders only when it starts from the sorted one. Comparing
        // frame numbers is enough, as no case repeats a frame. The empty case runs the body once.
        std::sort(frames.begin(), frames.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        do {
            WindowChoice choice(window);
            for (const auto& [frame, score] : frames) {
                // The frame number stands in for the pixels, so the check below shows that the
                // bytes kept belong to the chosen frame.
                const QByteArray pixels = QByteArray::number(frame);
                choice.offer(frame, score, pixels);
            }
            const auto chosen = choice.chosen();
            ASSERT_EQ(chosen ? std::optional(chosen->frame) : std::nullopt, c.chosen) << c.name;
            if (chosen) {
                EXPECT_EQ(chosen->pixels, QByteArray::number(chosen->frame));
            }
        } while (
            std::next_permutation(frames.begin(), frames.end(),
                                  [](const auto& a, const auto& b) { return a.first < b.first; }));
    }
}

TEST(Sharpness, TheLogSaysHowManyMovedAndHowFar) {
    // Each value is how far an image moved in seconds, 0 meaning it kept its frame. With no move
    // the distance is left out.
    EXPECT_EQ(picking_summary({0, 0.04, 0.4, 0, 0.12}),
              "5 images: 3 moved to a sharper frame, at most 0.40 s");
    EXPECT_EQ(picking_summary({0, 0}), "2 images: 0 moved to a sharper frame");
}

}  // namespace
}  // namespace vistrel
