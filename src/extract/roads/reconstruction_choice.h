// Which frames of a walk-around video a 3D reconstruction can use: a count of images spread over
// how far the camera moved rather than over time, each the sharpest frame of its stretch, never
// one blurred beside its neighbours, never two alike, at most one where the camera stood still.
#pragma once

#include <cstddef>
#include <vector>

namespace vistrel {

// One analysed frame.
struct MotionScore {
    double sharpness = 0;  // variance of the Laplacian of its luma, at the analysis size
    // How far the picture moved since the frame before, a change of view of any kind (the
    // mean change of its blocks' brightness, 0 to 1); 0 for the first frame.
    double motion = 0;
    bool blank = false;  // black, white or one flat colour: no use to a reconstruction
    // The same against the frames two and three before (0 where there are none), so that the
    // camera's travel can be followed from sharp frame to sharp frame past a blurred one.
    double motion_2 = 0;
    double motion_3 = 0;

    bool operator==(const MotionScore&) const = default;
};

struct ReconstructionRules {
    // Less motion than this from one frame to the next is a camera at rest: it moves nothing on.
    double still_motion = 0.0003;
    // A run of at least this many frames at rest is a still stretch.
    std::size_t still_frames = 12;
    // Two images are at least this far apart in motion: closer, they are near-duplicates.
    double least_spacing = 0.004;
    // A frame less sharp than this share of the median of its neighbours is blurred.
    double blur_share = 0.6;
    std::size_t neighbours = 6;  // each side

    bool operator==(const ReconstructionRules&) const = default;
};

struct ReconstructionChoice {
    std::vector<std::size_t> frames;  // the chosen frames' places among the scores, in order
    std::vector<double> travel;       // how far the camera had moved by each chosen frame
    std::size_t blurred = 0;          // frames passed over as blurred
    std::size_t still_stretches = 0;  // stretches at rest, each given at most one image
    // The camera moved too little for the count: fewer images were chosen.
    bool too_little_motion = false;

    bool operator==(const ReconstructionChoice&) const = default;
};

// Up to `count` frames among `scores` (in frame order), spread evenly over the accumulated
// motion (fewer where it holds less than `count` times the least spacing): near each one's
// place, the sharpest frame that is neither blank nor blurred, none nearer the one before than
// the least spacing.
ReconstructionChoice choose_reconstruction_frames(const std::vector<MotionScore>& scores,
                                                  std::size_t count,
                                                  const ReconstructionRules& rules = {});

}  // namespace vistrel
