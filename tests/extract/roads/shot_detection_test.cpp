// The shot decision over sequences of frame scores made from a small model of a video: shots
// as mixtures of pictures, so cuts, dissolves, fades, slides, flashes, noise and motion score as
// they would.
#include "extract/roads/shot_detection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

namespace vistrel {
namespace {

constexpr double FPS = 25;
constexpr int BLACK = -1;
constexpr int WHITE = -2;

struct ModelFrame {
    std::map<int, double> mix;  // picture -> weight
    double motion = 0;          // change from the frame before that no picture explains
    double light = 1;           // 1 in daylight; low light dims colours, not structure
    double noise = 0.004;       // sensor noise, of brightness and structure alike
    bool slides = false;        // one picture pushing the other out, its seam in view
};

double distance(const ModelFrame& a, const ModelFrame& b) {
    std::map<int, double> all = a.mix;
    for (const auto& [picture, weight] : b.mix) {
        all[picture] += 0;
    }
    double sum = 0;
    for (const auto& [picture, unused] : all) {
        const double wa = a.mix.count(picture) ? a.mix.at(picture) : 0.0;
        const double wb = b.mix.count(picture) ? b.mix.at(picture) : 0.0;
        sum += std::abs(wa - wb);
    }
    return 0.5 * sum * 0.6;  // two different pictures lie 0.6 apart
}

double weight(const ModelFrame& frame, int picture) {
    return frame.mix.count(picture) ? frame.mix.at(picture) : 0.0;
}

bool is_blank(const ModelFrame& frame) {
    return weight(frame, BLACK) + weight(frame, WHITE) > 0.97;
}

// A timeline of the model, written as the test reads it.
class Timeline {
  public:
    Timeline& shot(int picture, double seconds, double motion = 0.004) {
        for (int i = 0; i < frames(seconds); ++i) {
            frames_.push_back({{{picture, 1.0}}, motion});
        }
        current_ = picture;
        return *this;
    }
    // A dissolve (or, to or from BLACK, a fade) into `picture` over `seconds`; with motion, a
    // pan whose view moves on to other colours.
    Timeline& dissolve(int picture, double seconds, double motion = 0.004) {
        const int n = frames(seconds);
        for (int i = 1; i <= n; ++i) {
            const double alpha = static_cast<double>(i) / (n + 1);
            frames_.push_back({{{current_, 1 - alpha}, {picture, alpha}}, motion});
        }
        current_ = picture;
        return *this;
    }
    Timeline& flash(int frames_long) {
        for (int i = 0; i < frames_long; ++i) {
            frames_.push_back({{{WHITE, 1.0}}, 0});
        }
        return *this;
    }
    // A shot in low light: its colours a sixth as far apart, its noise as high as a cut is
    // small in daylight terms.
    Timeline& dark_shot(int picture, double seconds) {
        shot(picture, seconds);
        for (int i = frames(seconds); i > 0; --i) {
            auto& frame = frames_[frames_.size() - static_cast<std::size_t>(i)];
            frame.light = 1.0 / 6;
            frame.noise = 0.04;
        }
        return *this;
    }
    // `picture` pushes the one before out over `seconds`: every frame moves as in a pan.
    Timeline& slide(int picture, double seconds) {
        const int n = frames(seconds);
        for (int i = 1; i <= n; ++i) {
            const double alpha = static_cast<double>(i) / (n + 1);
            frames_.push_back({{{current_, 1 - alpha}, {picture, alpha}}, 0.12, 1, 0.004, true});
        }
        current_ = picture;
        return *this;
    }

    std::vector<ShotScore> scores() const {
        std::vector<ShotScore> scores;
        const std::size_t gap = drift_gap_frames(FPS);
        const std::size_t ahead = flash_frames(FPS);
        const std::size_t reach = mix_reach_frames(FPS);
        for (std::size_t i = 0; i < frames_.size(); ++i) {
            const ModelFrame& frame = frames_[i];
            ShotScore score;
            score.seconds = static_cast<double>(i) / FPS;
            score.flatness = is_blank(frame) ? 0.0 : 0.3;
            score.brightness = 0.5 * frame.light * (1 - weight(frame, BLACK));
            if (i > 0) {
                const ModelFrame& before = frames_[i - 1];
                const double light = std::min(frame.light, before.light);
                const double noise = std::max(frame.noise, before.noise);
                const double picture = distance(frame, before);
                // A slide's pictures move as a pan's: lined up, they barely change.
                const double lined_up = frame.slides ? picture / 10 : picture;
                score.change = std::min(1.0, picture * light + noise / 4 + frame.motion);
                score.still_change = std::min(score.change, lined_up * light + noise / 4);
                score.luma_change = std::min(1.0, lined_up + noise);
                score.structure = std::min(1.0, lined_up + noise);
                const ModelFrame& gap_before = frames_[i >= gap ? i - gap : 0];
                score.drift = distance(frame, gap_before) / 1.2 * light;
                score.structure_drift = std::min(1.0, distance(frame, gap_before) * 1.5 + noise);
                if (frame.slides) {
                    score.seam = 8;
                }
                for (std::size_t b = 1; b <= ahead && i + b < frames_.size(); ++b) {
                    const double back = distance(frames_[i + b], before);
                    if (back < score.returns) {
                        score.returns = back;
                        score.returns_after = static_cast<int>(b);
                    }
                }
            }
            // Between the frames `reach` either side: as far from their even mix as a dissolve
            // is not, or moving on its own.
            if (i >= reach && i + reach < frames_.size()) {
                const ModelFrame& a = frames_[i - reach];
                const ModelFrame& b = frames_[i + reach];
                ModelFrame even;
                for (const auto& [picture, w] : a.mix) {
                    even.mix[picture] += w / 2;
                }
                for (const auto& [picture, w] : b.mix) {
                    even.mix[picture] += w / 2;
                }
                const double span = distance(a, b);
                // A frame that is all the one before or after tells nothing of what is between.
                const bool one_side = std::min(distance(frame, a), distance(frame, b)) < 0.02;
                if (frame.motion > 0.05) {
                    score.motion_likeness = 0.9;
                } else if (span > 0.05 && !one_side) {
                    score.motion_likeness = std::min(1.0, 2 * distance(frame, even) / span);
                }
            }
            scores.push_back(score);
        }
        return scores;
    }
    int frame_count() const { return static_cast<int>(frames_.size()); }

  private:
    static int frames(double seconds) { return static_cast<int>(std::lround(seconds * FPS)); }
    std::vector<ModelFrame> frames_;
    int current_ = 0;
};

struct Expected {
    int frame;  // the still's frame; gradual ones anywhere in [frame, frame + 3]
    ShotTransition transition;
};

struct Case {
    const char* name;
    Timeline timeline;
    std::vector<Expected> shots;
};

TEST(ShotDecision, FindsShotsAsAPersonMarksThem) {
    const std::vector<Case> cases = {
        {"a cut",
         Timeline().shot(1, 2).shot(2, 2),
         {{0, ShotTransition::start}, {50, ShotTransition::cut}}},
        {"a one-second dissolve settles after its last blended frame",
         Timeline().shot(1, 2).dissolve(2, 1).shot(2, 3),
         {{0, ShotTransition::start}, {75, ShotTransition::gradual}}},
        {"a short dissolve",
         Timeline().shot(1, 2).dissolve(2, 0.6).shot(2, 3),
         {{0, ShotTransition::start}, {65, ShotTransition::gradual}}},
        {"a fade through black gives one start, after the fade in",
         Timeline().shot(1, 2).dissolve(BLACK, 0.5).shot(BLACK, 0.4).dissolve(2, 0.5).shot(2, 3),
         {{0, ShotTransition::start}, {85, ShotTransition::gradual}}},
        {"a two-frame flash is not a shot",
         Timeline().shot(1, 2).flash(2).shot(1, 2),
         {{0, ShotTransition::start}}},
        {"fast motion is not a shot",
         Timeline().shot(1, 1).shot(1, 2, 0.12).shot(1, 1),
         {{0, ShotTransition::start}}},
        {"a fast pan onto other colours is not a shot",
         Timeline().shot(1, 2).dissolve(4, 1.4, 0.12).shot(4, 2),
         {{0, ShotTransition::start}}},
        {"a long static shot stays one", Timeline().shot(1, 30), {{0, ShotTransition::start}}},
        {"a shot shorter than the shortest is part of the one before",
         Timeline().shot(1, 2).shot(2, 0.2).shot(3, 2),
         {{0, ShotTransition::start}, {50, ShotTransition::cut}}},
        {"a cut, then fast motion in the new shot",
         Timeline().shot(1, 2).shot(2, 1.5, 0.12).shot(2, 1),
         {{0, ShotTransition::start}, {50, ShotTransition::cut}}},
        {"a cut in low light, where noise is as large as the colours' change",
         Timeline().dark_shot(1, 2).dark_shot(2, 2),
         {{0, ShotTransition::start}, {50, ShotTransition::cut}}},
        {"grain alone in low light is no shot",
         Timeline().dark_shot(1, 4),
         {{0, ShotTransition::start}}},
        {"a cut to black, then a fade in, gives one start, after the fade in",
         Timeline().shot(1, 2).shot(BLACK, 0.5).dissolve(2, 0.6).shot(2, 3),
         {{0, ShotTransition::start}, {78, ShotTransition::gradual}}},
        {"a slide settles after its last moving frame",
         Timeline().shot(1, 2).slide(2, 0.8).shot(2, 3),
         {{0, ShotTransition::start}, {70, ShotTransition::gradual}}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const std::vector<ShotStart> shots =
            find_shots(test.timeline.scores(), FPS, shot_rules_for(SceneSensitivity::high));
        ASSERT_EQ(shots.size(), test.shots.size());
        for (std::size_t i = 0; i < shots.size(); ++i) {
            const Expected& expected = test.shots[i];
            EXPECT_EQ(shots[i].mark.transition, expected.transition) << "shot " << i;
            const int frame = static_cast<int>(shots[i].frame);
            if (expected.transition == ShotTransition::gradual) {
                EXPECT_GE(frame, expected.frame) << "shot " << i;
                EXPECT_LE(frame, expected.frame + 3) << "shot " << i;
            } else {
                EXPECT_EQ(frame, expected.frame) << "shot " << i;
            }
        }
    }
}

TEST(ShotDecision, NoFramesNoShots) {
    EXPECT_TRUE(find_shots({}, FPS, ShotRules{}).empty());
}

}  // namespace
}  // namespace vistrel
