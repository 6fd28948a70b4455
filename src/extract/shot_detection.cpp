// Shot detection by analysis.
#include "extract/shot_detection.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace vistrel {

namespace {

constexpr int PIXELS = SHOT_ANALYSIS_WIDTH * SHOT_ANALYSIS_HEIGHT;
constexpr int NEIGHBOURS = 2;  // frames each side whose change a cut's is weighed against
// A frame whose brightness spreads less than this is blank (black, white): no shot's still.
constexpr double BLANK_FLATNESS = 0.03;
// A cut candidate is a flash when the picture comes back this close to where it was.
constexpr double FLASH_RETURN = 0.5;
// A gradual transition's drift begins above the rules' and lasts while above this share of it.
constexpr double DRIFT_HOLD = 0.5;
// A span whose change is mostly undone by lining its frames up is camera motion.
constexpr double MOTION_SHARE = 0.5;
// A gradual transition has settled when less than this share of its change is left.
constexpr double SETTLED_SHARE = 0.04;

// Hue, saturation and value as OpenCV's 8-bit HSV gives them (hue 0..179).
void to_hsv(const std::uint8_t* rgb, std::uint8_t* hsv) {
    for (int p = 0; p < PIXELS; ++p, rgb += 3, hsv += 3) {
        const int r = rgb[0];
        const int g = rgb[1];
        const int b = rgb[2];
        const int v = std::max({r, g, b});
        const int delta = v - std::min({r, g, b});
        int h = 0;
        if (delta > 0) {
            if (v == r) {
                h = 30 * (g - b) / delta;
            } else if (v == g) {
                h = 60 + 30 * (b - r) / delta;
            } else {
                h = 120 + 30 * (r - g) / delta;
            }
            h = (h + 180) % 180;
        }
        hsv[0] = static_cast<std::uint8_t>(h);
        hsv[1] = static_cast<std::uint8_t>(v > 0 ? 255 * delta / v : 0);
        hsv[2] = static_cast<std::uint8_t>(v);
    }
}

// The mean per-pixel difference of hue, saturation and value, from 0 to 1. Hue counts as far as
// both pixels are coloured and lit, saturation as far as both are lit: in the dark both are
// noise.
// With a shift, pixel (x, y) of `b` is compared with pixel (x - dx, y - dy) of `a`, where both
// lie in the picture.
double content_difference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b,
                          int dx = 0, int dy = 0) {
    long long hue = 0;
    long long saturation = 0;
    long long value = 0;
    long long compared = 0;
    for (int y = std::max(0, dy); y < SHOT_ANALYSIS_HEIGHT + std::min(0, dy); ++y) {
        for (int x = std::max(0, dx); x < SHOT_ANALYSIS_WIDTH + std::min(0, dx); ++x) {
            const std::size_t j = static_cast<std::size_t>(y * SHOT_ANALYSIS_WIDTH + x) * 3;
            const std::size_t i =
                static_cast<std::size_t>((y - dy) * SHOT_ANALYSIS_WIDTH + (x - dx)) * 3;
            int dh = std::abs(a[i] - b[j]);
            dh = std::min(dh, 180 - dh);  // hue is a circle
            const int lit = std::min(a[i + 2], b[j + 2]);
            hue += static_cast<long long>(dh) * std::min(a[i + 1], b[j + 1]) * lit;
            saturation += static_cast<long long>(std::abs(a[i + 1] - b[j + 1])) * lit;
            value += std::abs(a[i + 2] - b[j + 2]);
            ++compared;
        }
    }
    const double pixels = static_cast<double>(std::max(1LL, compared));
    return (static_cast<double>(hue) / (90.0 * 255.0 * 255.0) +
            static_cast<double>(saturation) / (255.0 * 255.0) +
            static_cast<double>(value) / 255.0) /
           (3.0 * pixels);
}

// Histograms of hue (of coloured pixels), saturation and value, 16 bins each, each summing to 1.
std::array<float, 48> histogram_of(const std::vector<std::uint8_t>& hsv) {
    std::array<float, 48> bins{};
    float coloured = 0;
    for (std::size_t i = 0; i < hsv.size(); i += 3) {
        const float weight = static_cast<float>(hsv[i + 1]) / 255.0F;
        bins[static_cast<std::size_t>(hsv[i] * 16 / 180)] += weight;
        coloured += weight;
        bins[16 + static_cast<std::size_t>(hsv[i + 1] / 16)] += 1.0F;
        bins[32 + static_cast<std::size_t>(hsv[i + 2] / 16)] += 1.0F;
    }
    const auto pixels = static_cast<float>(hsv.size() / 3);
    for (std::size_t b = 0; b < 16; ++b) {
        bins[b] = coloured > 0 ? bins[b] / coloured : 0.0F;
        bins[16 + b] /= pixels;
        bins[32 + b] /= pixels;
    }
    return bins;
}

// Half the L1 distance of each histogram, averaged: 0 alike, 1 nothing in common.
double histogram_distance(const std::array<float, 48>& a, const std::array<float, 48>& b) {
    double sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        sum += std::abs(a[i] - b[i]);
    }
    return sum / 6.0;
}

double flatness_of(const std::vector<std::uint8_t>& hsv) {
    double sum = 0;
    double squares = 0;
    for (std::size_t i = 2; i < hsv.size(); i += 3) {
        sum += hsv[i];
        squares += static_cast<double>(hsv[i]) * hsv[i];
    }
    const double n = static_cast<double>(hsv.size() / 3);
    const double mean = sum / n;
    return std::sqrt(std::max(0.0, squares / n - mean * mean)) / 128.0;
}

// The shift of `now` against `before` (within `reach`) that best lines up a profile of means.
int best_shift(const std::vector<float>& before, const std::vector<float>& now, int reach) {
    const int size = static_cast<int>(now.size());
    int best = 0;
    double best_cost = 0;
    for (int shift = -reach; shift <= reach; ++shift) {
        double cost = 0;
        int count = 0;
        for (int k = std::max(0, shift); k < size + std::min(0, shift); ++k) {
            cost += std::abs(now[static_cast<std::size_t>(k)] -
                             before[static_cast<std::size_t>(k - shift)]);
            ++count;
        }
        cost /= std::max(1, count);
        if (shift == -reach || cost < best_cost - 1e-9 ||
            (std::abs(cost - best_cost) <= 1e-9 && std::abs(shift) < std::abs(best))) {
            best = shift;
            best_cost = cost;
        }
    }
    return best;
}

void profiles_of(const std::vector<std::uint8_t>& hsv, std::vector<float>& columns,
                 std::vector<float>& rows) {
    columns.assign(SHOT_ANALYSIS_WIDTH, 0.0F);
    rows.assign(SHOT_ANALYSIS_HEIGHT, 0.0F);
    for (int y = 0; y < SHOT_ANALYSIS_HEIGHT; ++y) {
        for (int x = 0; x < SHOT_ANALYSIS_WIDTH; ++x) {
            const float value = hsv[static_cast<std::size_t>(y * SHOT_ANALYSIS_WIDTH + x) * 3 + 2];
            columns[static_cast<std::size_t>(x)] += value / SHOT_ANALYSIS_HEIGHT;
            rows[static_cast<std::size_t>(y)] += value / SHOT_ANALYSIS_WIDTH;
        }
    }
}

bool blank(const ShotScore& score) {
    return score.flatness < BLANK_FLATNESS;
}

// Hard cuts: a change well above its neighbours' (the camera's motion lined up), unless the picture
// comes back (a flash) or the new picture is blank.
void find_cuts(const std::vector<ShotScore>& scores, const ShotRules& rules,
               std::vector<ShotStart>& found) {
    const std::size_t n = scores.size();
    std::size_t flash_end = 0;
    for (std::size_t i = 1; i < n; ++i) {
        // Camera motion lined up, so a fast pan around a cut neither hides it nor makes one.
        const double change = scores[i].still_change;
        if (i <= flash_end || change < rules.cut_change) {
            continue;
        }
        double sum = 0;
        int count = 0;
        for (std::size_t j = i > NEIGHBOURS ? i - NEIGHBOURS : 1; j <= i + NEIGHBOURS && j < n;
             ++j) {
            if (j != i) {
                sum += scores[j].still_change;
                ++count;
            }
        }
        const double around = count > 0 ? sum / count : 0.0;
        if (change < rules.cut_ratio * std::max(around, 0.005)) {
            continue;
        }
        if (scores[i].returns_after > 0 && scores[i].returns < FLASH_RETURN * change) {
            flash_end = i + static_cast<std::size_t>(scores[i].returns_after);
            continue;
        }
        if (!blank(scores[i])) {
            found.push_back({i, scores[i].seconds, {ShotTransition::cut, change}});
        }
    }
}

// The first frame from `from` on whose picture stays: the frame a gap later has less than
// SETTLED_SHARE of the transition's change left against it, above the new shot's own drift (low
// in the second after `last`, where the drift falls back: its lower quartile there).
std::size_t settled_frame(const std::vector<ShotScore>& scores, std::size_t from, std::size_t last,
                          std::size_t gap, double peak) {
    const std::size_t n = scores.size();
    std::vector<double> after;
    for (std::size_t m = last + 1; m < n && m <= last + gap; ++m) {
        after.push_back(scores[m].drift);
    }
    double own = 0;
    if (!after.empty()) {
        const auto quartile = after.begin() + static_cast<std::ptrdiff_t>(after.size() / 4);
        std::nth_element(after.begin(), quartile, after.end());
        own = *quartile;
    }
    for (std::size_t j = from; j + gap < n; ++j) {
        if (scores[j + gap].drift <= own + SETTLED_SHARE * (peak - own)) {
            return std::min(j + 1, n - 1);  // a frame more, clear of the last trace
        }
    }
    return last;  // the video ends first: the transition's last moving frame
}

// Gives the spans [first, settled] of the transitions found.
std::vector<std::pair<std::size_t, std::size_t>> find_gradual(const std::vector<ShotScore>& scores,
                                                              double fps, const ShotRules& rules,
                                                              const std::vector<ShotStart>& cuts,
                                                              std::vector<ShotStart>& found) {
    std::vector<std::pair<std::size_t, std::size_t>> spans;
    const std::size_t n = scores.size();
    const std::size_t gap = drift_gap_frames(fps);
    const std::size_t shortest = std::max<std::size_t>(3, gap / 2);
    std::size_t i = 1;
    while (i < n) {
        if (scores[i].drift < rules.drift) {
            ++i;
            continue;
        }
        // It lasts until the drift falls well back: a fade out and in through black, whose
        // drift dips between them, is one transition.
        const std::size_t first = i;
        double peak = 0;
        while (i < n && scores[i].drift >= DRIFT_HOLD * rules.drift) {
            peak = std::max(peak, scores[i].drift);
            ++i;
        }
        const std::size_t last = i - 1;
        if (last - first + 1 < shortest) {
            continue;
        }
        const std::size_t settled = settled_frame(scores, first, last, gap, peak);
        // A cut's own drift settles at once after it.
        const bool cut_made_it = std::any_of(cuts.begin(), cuts.end(), [&](const ShotStart& cut) {
            return cut.frame <= settled && settled <= cut.frame + 2;
        });
        // Camera motion: the frames of the span line up once moved, as no blend of two shots
        // does.
        double moving = 0;
        double still = 0;
        for (std::size_t k = first; k <= settled; ++k) {
            moving += scores[k].change;
            still += scores[k].still_change;
        }
        if (cut_made_it || still < MOTION_SHARE * moving) {
            continue;
        }
        if (!blank(scores[settled])) {  // a fade to black: the fade in that follows starts the shot
            found.push_back({settled, scores[settled].seconds, {ShotTransition::gradual, peak}});
            spans.emplace_back(first, settled);
        }
        i = std::max(i, settled + 1);
    }
    return spans;
}

}  // namespace

std::size_t drift_gap_frames(double fps) {
    return static_cast<std::size_t>(std::max(2.0, std::round(fps > 0 ? fps : 25.0)));
}

std::size_t flash_frames(double fps) {
    return static_cast<std::size_t>(std::max(2.0, std::round((fps > 0 ? fps : 25.0) * 0.2)));
}

ShotRules shot_rules_for(SceneSensitivity sensitivity) {
    switch (sensitivity) {
        case SceneSensitivity::low:
            return {4.0, 0.12, 0.40, 0.8};
        case SceneSensitivity::medium:
            return {3.5, 0.10, 0.35, 0.6};
        case SceneSensitivity::high:
            break;
        case SceneSensitivity::very_high:
            return {2.5, 0.06, 0.25, 0.4};
    }
    return {};
}

std::vector<ShotStart> find_shots(const std::vector<ShotScore>& scores, double fps,
                                  const ShotRules& rules) {
    if (scores.empty()) {
        return {};
    }
    std::vector<ShotStart> cuts;
    find_cuts(scores, rules, cuts);
    std::vector<ShotStart> gradual;
    const auto spans = find_gradual(scores, fps, rules, cuts, gradual);
    // A jump within a gradual transition, or as it begins (a quick fade to black), is part of it.
    std::vector<ShotStart> proposed = gradual;
    for (const ShotStart& cut : cuts) {
        if (std::none_of(spans.begin(), spans.end(), [&](const auto& span) {
                return cut.frame + 2 >= span.first && cut.frame <= span.second;
            })) {
            proposed.push_back(cut);
        }
    }
    std::stable_sort(proposed.begin(), proposed.end(),
                     [](const ShotStart& a, const ShotStart& b) { return a.frame < b.frame; });
    std::vector<ShotStart> shots{{0, scores.front().seconds, {ShotTransition::start, 0}}};
    for (const ShotStart& shot : proposed) {
        // One still per shot: a start too soon after the one before belongs to it.
        if (shot.seconds - shots.back().seconds >= rules.min_shot_seconds) {
            shots.push_back(shot);
        }
    }
    return shots;
}

FrameScorer::FrameScorer(double fps)
    : gap_(drift_gap_frames(fps)), look_ahead_(flash_frames(fps)) {}

void FrameScorer::add(double seconds, const QByteArray& rgb) {
    Picture picture;
    picture.hsv.resize(static_cast<std::size_t>(PIXELS) * 3);
    to_hsv(reinterpret_cast<const std::uint8_t*>(rgb.constData()), picture.hsv.data());
    picture.histogram = histogram_of(picture.hsv);
    profiles_of(picture.hsv, picture.columns, picture.rows);
    ShotScore score;
    score.seconds = seconds;
    score.flatness = flatness_of(picture.hsv);
    const std::size_t index = scores_.size();
    if (!pictures_.empty()) {
        const Picture& before = pictures_.back();
        score.change = content_difference(before.hsv, picture.hsv);
        // A sixth of the picture a frame: faster than any pan a person follows.
        const int dx = best_shift(before.columns, picture.columns, SHOT_ANALYSIS_WIDTH / 6);
        const int dy = best_shift(before.rows, picture.rows, SHOT_ANALYSIS_HEIGHT / 6);
        score.still_change =
            dx == 0 && dy == 0
                ? score.change
                : std::min(score.change, content_difference(before.hsv, picture.hsv, dx, dy));
        score.drift = histogram_distance(pictures_.front().histogram, picture.histogram);
    }
    // The frames still looking ahead for a flash's end: how near this one comes to the frame
    // before each of them.
    for (std::size_t back = 1; back <= look_ahead_ && back < index; ++back) {
        const std::size_t i = index - back;
        const std::size_t before = pictures_.size() - back - 1;  // frame i - 1
        const double returns = content_difference(pictures_[before].hsv, picture.hsv);
        if (returns < scores_[i].returns) {
            scores_[i].returns = returns;
            scores_[i].returns_after = static_cast<int>(back);
        }
    }
    scores_.push_back(score);
    pictures_.push_back(std::move(picture));
    if (pictures_.size() > std::max(gap_, look_ahead_ + 1)) {
        pictures_.pop_front();
    }
}

}  // namespace vistrel
