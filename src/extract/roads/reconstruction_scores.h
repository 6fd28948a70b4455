// What a 3D reconstruction needs to know of each frame, scored at the shot analysis size: how
// sharp it is, whether it is blank, and how far the camera moved since the frame before.
#pragma once

#include <QByteArray>
#include <deque>
#include <vector>

#include "extract/roads/reconstruction_choice.h"

namespace vistrel {

// Scores frames of SHOT_ANALYSIS_WIDTH x SHOT_ANALYSIS_HEIGHT rgb24 in order, keeping only the
// three frames before.
class MotionScorer {
  public:
    void add(const QByteArray& rgb);
    const std::vector<MotionScore>& scores() const { return scores_; }

  private:
    std::deque<std::vector<float>> before_;  // the frames before's block means, newest first
    std::vector<MotionScore> scores_;
};

}  // namespace vistrel
