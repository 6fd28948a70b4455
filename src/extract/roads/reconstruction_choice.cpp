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

// How far the camera had moved by each frame, followed from usable frame to usable frame (a
// blurred frame's own change is no motion), counting nothing while it stood still. A frame that
// is not usable stays where the frame before it was.
std::vector<double> travelled(const std::vector<MotionScore>& scores,
                              const std::vector<bool>& usable, const ReconstructionRules& rules) {
    std::vector<double> along(scores.size(), 0.0);
    std::optional<std::size_t> previous;
    for (std::size_t i = 0; i < scores.size(); ++i) {
        along[i] = i > 0 ? along[i - 1] : 0.0;
        if (!usable[i]) {
            continue;
        }
        if (previous) {
            const std::size_t back = i - *previous;
            double step = back == 1   ? scores[i].motion
                          : back == 2 ? scores[i].motion_2
                          : back == 3 ? scores[i].motion_3
                                      : 0.0;
            if (back > 3) {  // far past unusable frames: the steps between, as they were
                for (std::size_t k = *previous + 1; k <= i; ++k) {
                    step += scores[k].motion;
                }
            }
            along[i] = along[*previous] +
                       (step >= rules.still_motion * static_cast<double>(back) ? step : 0.0);
        }
        previous = i;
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
    const std::vector<double> along = travelled(scores, usable, rules);
    const double total = along.back();
    // As many stretches as the motion holds at the least spacing; one for a camera at rest.
    const auto room =
        std::max<std::size_t>(1, static_cast<std::size_t>(total / rules.least_spacing + 1e-9));
    const std::size_t stretches = std::min(count, room);
    choice.too_little_motion = stretches < count;
    // Image k aims at k spacings along the travel, the first at the start, the last at the end;
    // it is the sharpest usable frame near its aim, nearer than a third of the spacing where
    // there is one, else within half of it, else within the whole of it (a fast camera passes
    // an aim in a frame or two, and one of them may be blurred).
    const double spacing = stretches > 1 ? total / static_cast<double>(stretches - 1) : 0.0;
    std::optional<std::size_t> last;
    for (std::size_t k = 0; k < stretches; ++k) {
        const double aim = spacing * static_cast<double>(k);
        std::optional<std::size_t> best;
        for (const double reach : {spacing / 3, spacing / 2, spacing}) {
            const auto first = std::lower_bound(along.begin(), along.end(), aim - reach);
            const auto end = std::upper_bound(along.begin(), along.end(), aim + reach);
            for (auto at = first; at != end; ++at) {
                const auto frame = static_cast<std::size_t>(at - along.begin());
                const bool apart = !last || *at - along[*last] >= rules.least_spacing;
                if (usable[frame] && apart &&
                    (!best || scores[frame].sharpness > scores[*best].sharpness)) {
                    best = frame;
                }
            }
            if (best) {
                break;
            }
        }
        if (best) {
            choice.frames.push_back(*best);
            choice.travel.push_back(along[*best]);
            last = best;
        }
    }
    choice.too_little_motion = choice.too_little_motion || choice.frames.size() < count;
    return choice;
}

}  // namespace vistrel
