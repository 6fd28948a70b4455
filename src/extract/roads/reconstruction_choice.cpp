// The frames a 3D reconstruction takes.
#include "extract/roads/reconstruction_choice.h"

#include <algorithm>
#include <optional>

namespace vistrel {

namespace {

double median_of(std::vector<double> values) {
    if (values.empty()) {
        return 0;
    }
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

// Whether frame `i` is blurred: less sharp than its neighbours' median by the rules' share, so
// that a soft video as a whole loses nothing.
bool blurred(const std::vector<MotionScore>& scores, std::size_t i,
             const ReconstructionRules& rules) {
    std::vector<double> around;
    const std::size_t first = i > rules.neighbours ? i - rules.neighbours : 0;
    const std::size_t last = std::min(scores.size() - 1, i + rules.neighbours);
    for (std::size_t k = first; k <= last; ++k) {
        if (k != i && !scores[k].blank) {
            around.push_back(scores[k].sharpness);
        }
    }
    return !around.empty() && scores[i].sharpness < rules.blur_share * median_of(around);
}

// How far the camera had moved by each frame, counting no motion while it stood still.
std::vector<double> travelled(const std::vector<MotionScore>& scores,
                              const ReconstructionRules& rules) {
    std::vector<double> along(scores.size(), 0.0);
    for (std::size_t i = 1; i < scores.size(); ++i) {
        const double step = scores[i].motion >= rules.still_motion ? scores[i].motion : 0.0;
        along[i] = along[i - 1] + step;
    }
    return along;
}

std::size_t count_still_stretches(const std::vector<MotionScore>& scores,
                                  const ReconstructionRules& rules) {
    std::size_t stretches = 0;
    std::size_t run = 0;
    for (std::size_t i = 1; i <= scores.size(); ++i) {
        if (i < scores.size() && scores[i].motion < rules.still_motion) {
            ++run;
            continue;
        }
        stretches += run >= rules.still_frames ? 1 : 0;
        run = 0;
    }
    return stretches;
}

}  // namespace

ReconstructionChoice choose_reconstruction_frames(const std::vector<MotionScore>& scores,
                                                  std::size_t count,
                                                  const ReconstructionRules& rules) {
    ReconstructionChoice choice;
    if (scores.empty() || count == 0) {
        return choice;
    }
    std::vector<bool> usable(scores.size());
    for (std::size_t i = 0; i < scores.size(); ++i) {
        const bool soft = !scores[i].blank && blurred(scores, i, rules);
        choice.blurred += soft ? 1 : 0;
        usable[i] = !scores[i].blank && !soft;
    }
    choice.still_stretches = count_still_stretches(scores, rules);
    const std::vector<double> along = travelled(scores, rules);
    const double total = along.back();
    // As many stretches as the motion holds at the least spacing; one for a camera at rest.
    const auto room =
        std::max<std::size_t>(1, static_cast<std::size_t>(total / rules.least_spacing + 1e-9));
    const std::size_t stretches = std::min(count, room);
    choice.too_little_motion = stretches < count;
    const double length = total / static_cast<double>(stretches);
    std::optional<std::size_t> last;
    std::size_t i = 0;
    for (std::size_t stretch = 0; stretch < stretches; ++stretch) {
        const double end =
            stretch + 1 == stretches ? total : length * static_cast<double>(stretch + 1);
        std::optional<std::size_t> best;
        // The frames whose travel lies in this stretch (the last stretch takes the rest).
        for (; i < scores.size() && (along[i] < end || stretch + 1 == stretches); ++i) {
            const bool apart = !last || along[i] - along[*last] >= rules.least_spacing;
            if (usable[i] && apart && (!best || scores[i].sharpness > scores[*best].sharpness)) {
                best = i;
            }
        }
        if (best) {
            choice.frames.push_back(*best);
            last = best;
        }
    }
    choice.too_little_motion = choice.too_little_motion || choice.frames.size() < count;
    return choice;
}

}  // namespace vistrel
