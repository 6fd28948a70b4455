#include "extract/roads/reconstruction_choice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace vistrel {
namespace {

// `frames` frames moving `motion` each, all equally sharp.
std::vector<MotionScore> stretch(std::size_t frames, double motion, double sharpness = 100) {
    return std::vector<MotionScore>(frames,
                                    MotionScore{sharpness, motion, false, 2 * motion, 3 * motion});
}

std::vector<MotionScore> joined(std::initializer_list<std::vector<MotionScore>> parts) {
    std::vector<MotionScore> all;
    for (const auto& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

std::size_t chosen_within(const ReconstructionChoice& choice, std::size_t first, std::size_t end) {
    return static_cast<std::size_t>(
        std::count_if(choice.frames.begin(), choice.frames.end(),
                      [&](std::size_t frame) { return frame >= first && frame < end; }));
}

// What every choice holds to: frames in order, none blank or blurred beside its neighbours.
void expect_usable(const std::vector<MotionScore>& scores, const ReconstructionChoice& choice) {
    EXPECT_TRUE(std::is_sorted(choice.frames.begin(), choice.frames.end()));
    EXPECT_EQ(std::adjacent_find(choice.frames.begin(), choice.frames.end()), choice.frames.end());
    for (const std::size_t frame : choice.frames) {
        ASSERT_LT(frame, scores.size());
        EXPECT_FALSE(scores[frame].blank) << frame;
        EXPECT_GE(scores[frame].sharpness, 50) << frame;  // the cases' blurred frames are below
    }
}

// Rules in round numbers for the table: at rest below 0.002 a frame, images 0.02 apart.
const ReconstructionRules RULES{0.002, 12, 0.02, 0.6, 6};

TEST(ReconstructionChoice, SpreadsTheCountOverMotionNotTime) {
    struct Case {
        std::string name;
        std::vector<MotionScore> scores;
        std::size_t count;
        std::size_t expected;  // images chosen
        bool too_little_motion;
    };
    // Slow for 100 frames, at rest for 60, then fast for 50, every third moving frame shaken.
    std::vector<MotionScore> walk =
        joined({stretch(100, 0.005), stretch(60, 0), stretch(50, 0.03)});
    std::size_t shaken = 0;
    for (std::size_t i = 0; i < walk.size(); ++i) {
        if (walk[i].motion > 0 && i % 3 == 0) {
            walk[i].sharpness = 30;
            ++shaken;
        }
    }
    // A soft video: every frame alike and low, nothing rejected.
    const std::vector<MotionScore> soft = stretch(300, 0.01, 60);
    // Sharp frames with one blurred one, a flat black one and a fade's blank frame among them.
    std::vector<MotionScore> flawed = stretch(40, 0.01);
    flawed[12].sharpness = 20;
    flawed[20].blank = true;
    flawed[21] = {200, 0.01, true, 0.02, 0.03};  // sharp by noise, yet blank
    const std::vector<MotionScore> long_walk = stretch(20000, 0.01);
    const Case cases[] = {
        {"slow still fast", walk, 20, 20, false},
        {"all soft", soft, 30, 30, false},
        {"one blurred and two blank", flawed, 10, 10, false},
        {"less motion than the count", stretch(11, 0.01), 150, 5, true},
        {"a camera that never moves", stretch(50, 0), 10, 1, true},
        {"count 10", long_walk, 10, 10, false},
        {"count 5000", long_walk, 5000, 5000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ReconstructionChoice choice = choose_reconstruction_frames(c.scores, c.count, RULES);
        EXPECT_EQ(choice.frames.size(), c.expected);
        EXPECT_EQ(choice.too_little_motion, c.too_little_motion);
        expect_usable(c.scores, choice);
    }

    const ReconstructionChoice chosen = choose_reconstruction_frames(walk, 20, RULES);
    EXPECT_EQ(chosen.blurred, shaken);
    EXPECT_EQ(chosen.still_stretches, 1U);
    EXPECT_LE(chosen_within(chosen, 100, 160), 1U);  // at most one where the camera stood
    // Denser where the camera moved faster: six times the motion a frame, about six times the
    // images a frame.
    const double slow = static_cast<double>(chosen_within(chosen, 0, 100)) / 100;
    const double fast = static_cast<double>(chosen_within(chosen, 160, 210)) / 50;
    EXPECT_GT(fast, 3 * slow) << slow << " " << fast;
    EXPECT_EQ(choose_reconstruction_frames(soft, 30, RULES).blurred, 0U);
    EXPECT_EQ(choose_reconstruction_frames(flawed, 10, RULES).blurred, 1U);
}

// No two images nearer than the least spacing, whatever the count asks.
TEST(ReconstructionChoice, NeverTwoNearDuplicates) {
    const std::vector<MotionScore> scores = stretch(400, 0.004);
    const ReconstructionRules rules;
    const ReconstructionChoice choice = choose_reconstruction_frames(scores, 400, rules);
    EXPECT_TRUE(choice.too_little_motion);
    for (std::size_t i = 1; i < choice.frames.size(); ++i) {
        const double apart = 0.004 * static_cast<double>(choice.frames[i] - choice.frames[i - 1]);
        EXPECT_GE(apart + 1e-12, rules.least_spacing) << choice.frames[i];
    }
}

}  // namespace
}  // namespace vistrel
