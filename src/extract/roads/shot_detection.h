// Shots as a person marks them: each frame of a small, fixed-size copy of the video scored
// against the frame before (a cut) and the frame a second before (a dissolve or fade), then the
// shot starts decided over the whole sequence of scores. A flash, fast motion or a zoom is not a
// shot; a gradual transition gives one start, at the first frame after it settles.
#pragma once

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "core/choices.h"

namespace vistrel {

// Every video is analysed at this size, so that any size scores alike.
inline constexpr int SHOT_ANALYSIS_WIDTH = 192;
inline constexpr int SHOT_ANALYSIS_HEIGHT = 108;
inline constexpr int SHOT_ANALYSIS_BYTES = SHOT_ANALYSIS_WIDTH * SHOT_ANALYSIS_HEIGHT * 3;  // rgb24

// How a shot found by analysis began.
enum class ShotTransition {
    start,    // the video's (or In's) first frame
    cut,      // the first frame of the new shot
    gradual,  // the first frame after a dissolve, fade or wipe settled
};
// "start", "cut" or "gradual", as the manifest and the image's XMP give it.
QString transition_name(ShotTransition transition);

struct ShotMark {
    ShotTransition transition = ShotTransition::start;
    double score = 0;  // how far the picture changed across it, 0 to 1
    // A gradual transition's length in frames, from its first changing frame to the settled
    // one the shot starts at; 0 for a cut.
    long long transition_frames = 0;

    bool operator==(const ShotMark&) const = default;
};

// One analysed frame's scores, all from 0 (alike) to 1.
struct ShotScore {
    double seconds = 0;  // the frame's time, as FFmpeg gave it
    // How far its content (hue, saturation, brightness per pixel) lies from the frame before.
    double change = 0;
    // The same, once the frame before is moved by the camera's motion between them (the shift
    // that best lines up their rows and columns): small for a pan, as large for a dissolve.
    double still_change = 0;
    // How far its colours (hue, saturation and brightness histograms) lie from the frame
    // `gap` frames before (the video's first frame for the first ones).
    double drift = 0;
    // The nearest the next few frames come to the frame before this one: small when the
    // picture returns after a flash. `returns_after` is how many frames on that is.
    double returns = 1;
    int returns_after = 0;
    double flatness = 0;  // the spread of its brightness: near 0 for a black or white frame
    // How far its structure lies from the frame before's, camera motion lined up: the share of
    // its edges and the frame before's that the other lacks (edges of brightness measured
    // against the frame's own contrast, so light and noise level weigh nothing).
    double structure = 0;
    // The mean difference of brightness, each frame measured in its own contrast, 0 to 1.
    double luma_change = 0;
    double brightness = 0;  // the mean brightness, 0 to 1
    // The structure's drift: how far it lies from the frame `gap` frames before's, as `structure`
    // without lining up.
    double structure_drift = 0;
    // How little it looks like camera or subject motion between the frames a few before and a
    // few after it: its brightness, against the difference of those two, as far from their even
    // mix (a dissolve or fade) or, pixel by pixel, from the nearer of them (a wipe). 0 for a
    // transition, about 1 for motion; none where those two frames hardly differ.
    std::optional<double> motion_likeness;
    // While the picture moves one way: how much more steeply the column (or row) where a picture
    // sliding in would meet the one sliding out (as far from the edge as the picture moved since
    // it began to) crosses the rows than the average column does. Near 1 for a pan, several times
    // that for a slide.
    std::optional<double> seam;

    bool operator==(const ShotScore&) const = default;
};

// How sensitive the decision is; each of the four sensitivities has its own.
struct ShotRules {
    double cut_ratio = 5.0;    // a cut's change against the average change of its neighbours
    double cut_change = 0.05;  // and at least this much change
    double drift = 0.30;       // a gradual transition moves the colours this far in a second
    double min_shot_seconds = 0.5;

    bool operator==(const ShotRules&) const = default;
};

// The rules of each scene sensitivity.
ShotRules shot_rules_for(SceneSensitivity sensitivity);

struct ShotStart {
    std::size_t frame = 0;  // its place among the scored frames
    double seconds = 0;
    ShotMark mark;

    bool operator==(const ShotStart&) const = default;
};

// The shot starts among `scores` (in frame order, at `fps` frames a second): the first frame,
// then each cut and each gradual transition's settled frame, at least the rules' shortest shot
// apart.
std::vector<ShotStart> find_shots(const std::vector<ShotScore>& scores, double fps,
                                  const ShotRules& rules);

// Scores frames of SHOT_ANALYSIS_WIDTH x SHOT_ANALYSIS_HEIGHT rgb24 as they come; a frame's score
// is complete a few frames later (its flash look-ahead), and all are at finish(). Keeps only the
// last second of frames' histograms and a few frames' pixels.
class FrameScorer {
  public:
    explicit FrameScorer(double fps);
    void add(double seconds, const QByteArray& rgb);
    // Every frame's score, in order.
    const std::vector<ShotScore>& scores() const { return scores_; }

  private:
    struct Picture {
        std::vector<std::uint8_t> hsv;  // hue (0..179), saturation, value per pixel
        std::array<float, 48> histogram;
        std::vector<float> columns;            // mean value of each column
        std::vector<float> rows;               // and of each row
        std::vector<float> brightness;         // as it is, 0 to 255
        std::vector<float> coarse;             // and its means in blocks of 8 x 9
        std::vector<float> luma;               // brightness in the frame's own contrast
        std::vector<std::uint8_t> edges;       // 1 where an edge runs
        std::vector<std::uint8_t> near_edges;  // 1 within a pixel of one
    };
    // The scores of `picture` against the frame before it and the frame a second before.
    void compare_with_before(const Picture& picture, ShotScore& score);
    // What frame `index`, `picture`, tells of the frames before it: where a flash ends, and the
    // motion likeness of the frame mix_reach_ back.
    void look_back(std::size_t index, const Picture& picture);

    std::size_t gap_;               // frames a second apart, for the drift
    std::size_t look_ahead_;        // frames a flash may last
    std::size_t mix_reach_;         // frames each side a frame's motion likeness looks
    std::deque<Picture> pictures_;  // the last gap_ + 1 frames, newest last
    // How far the picture moved since it began to move one way, in pixels across and down.
    int moved_x_ = 0;
    int moved_y_ = 0;
    int still_x_ = 0;  // frames in a row without a step across
    int still_y_ = 0;  // and down
    std::vector<ShotScore> scores_;
};

// How many frames apart the drift compares, how long a flash may last, and how many frames each
// side the motion likeness looks, at `fps`.
std::size_t drift_gap_frames(double fps);
std::size_t flash_frames(double fps);
std::size_t mix_reach_frames(double fps);

}  // namespace vistrel
