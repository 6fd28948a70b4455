// Shot detection by analysis.
#include "extract/roads/shot_detection.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace vistrel {

QString transition_name(ShotTransition transition) {
    switch (transition) {
        case ShotTransition::cut:
            return QStringLiteral("cut");
        case ShotTransition::gradual:
            return QStringLiteral("gradual");
        case ShotTransition::start:
            break;
    }
    return QStringLiteral("start");
}

namespace {

constexpr int PIXELS = SHOT_ANALYSIS_WIDTH * SHOT_ANALYSIS_HEIGHT;
// Colours are compared at half the size: their differences need no fine detail, and the flash
// look-ahead compares each frame with several.
constexpr int COLOUR_WIDTH = SHOT_ANALYSIS_WIDTH / 2;
constexpr int COLOUR_HEIGHT = SHOT_ANALYSIS_HEIGHT / 2;
constexpr int COLOUR_PIXELS = COLOUR_WIDTH * COLOUR_HEIGHT;
constexpr std::size_t NEIGHBOURS = 3;  // frames each side whose change a cut's is weighed against
// A frame whose brightness spreads less than this is blank (black, white): no shot's image.
constexpr double BLANK_FLATNESS = 0.03;
// A frame this dark (its mean brightness, 0 to 1) with little spread is nearly black.
constexpr double NEARLY_BLACK = 0.06;
// The least change a cut's is weighed against: still frames differ by this much in noise.
constexpr double LUMA_NOISE = 0.01;
constexpr double STRUCTURE_NOISE = 0.005;
constexpr double COLOUR_NOISE = 0.005;
// A calm side counts at most this much, so that motion beginning after it is no cut.
constexpr double SIDE_RATIO_CAP = 12;
// A cut's whole-picture change of colour against its neighbours' at least.
constexpr double CUT_COLOUR_RATIO = 2.5;
// A cut candidate is a flash when the picture comes back this close to where it was.
constexpr double FLASH_RETURN = 0.5;
// A gradual transition's drift begins above the rules' and lasts while above this share of it.
constexpr double DRIFT_HOLD = 0.5;
// A transition began where its drift stood this share of the way from the calm before it.
constexpr double TRANSITION_BEGIN_SHARE = 0.2;
// A span whose change is mostly undone by lining its frames up is camera motion.
constexpr double MOTION_SHARE = 0.5;
// A gradual transition has settled when less than this share of its change is left.
constexpr double SETTLED_SHARE = 0.04;
// Structure drifts further than colour: a second of a still shot's grain and compression moves
// about a tenth of its edges, where its colours stay within a few hundredths.
constexpr double STRUCTURE_DRIFT_SCALE = 0.6;
// The least share of lines an average position is taken to cross, so a plain picture's seam
// ratio stays finite.
constexpr double SEAM_FLOOR = 0.05;
// A slide's seam crosses this many times more lines than the average position.
constexpr double SLIDE_SEAM = 3.0;
constexpr std::size_t SLIDE_FRAMES = 4;  // and shows on this many frames at least
// How far the seam may lie from where the motion puts it: the shift is measured to a pixel a
// frame.
constexpr int SEAM_REACH = 4;
// A frame is split between two pictures when each holds at least this share of their difference.
constexpr double SPLIT_SHARE = 0.15;
// A span whose frames look more like motion than this (their median) is no transition.
constexpr double MOTION_LIKENESS = 0.45;
// A frame has settled once its change from the frame before is within this many times the new
// shot's own.
constexpr double SETTLED_CHANGE = 3.0;
// A picture with edges on less than this share of its pixels is smooth.
constexpr double FEW_EDGES = 0.02;
// Whether frames mix as a dissolve's do is judged on blocks this size.
constexpr int COARSE_BLOCK_WIDTH = 8;
constexpr int COARSE_BLOCK_HEIGHT = 9;
// An edge: brightness changing by this many of the frame's spreads across two pixels.
constexpr float EDGE_STEEPNESS = 0.6F;

// The means of `brightness` in blocks of COARSE_BLOCK_WIDTH x COARSE_BLOCK_HEIGHT: what moves
// within a block, as people walking in a wide shot, is not seen.
std::vector<float> coarse_of(const std::vector<float>& brightness) {
    constexpr int W = SHOT_ANALYSIS_WIDTH / COARSE_BLOCK_WIDTH;
    constexpr int H = SHOT_ANALYSIS_HEIGHT / COARSE_BLOCK_HEIGHT;
    std::vector<float> coarse(static_cast<std::size_t>(W * H), 0.0F);
    for (int y = 0; y < H * COARSE_BLOCK_HEIGHT; ++y) {
        float* blocks = coarse.data() + static_cast<std::ptrdiff_t>(y / COARSE_BLOCK_HEIGHT) * W;
        const float* line =
            brightness.data() + static_cast<std::ptrdiff_t>(y) * SHOT_ANALYSIS_WIDTH;
        for (int x = 0; x < W * COARSE_BLOCK_WIDTH; ++x) {
            blocks[x / COARSE_BLOCK_WIDTH] += line[x];
        }
    }
    for (float& block : coarse) {
        block /= COARSE_BLOCK_WIDTH * COARSE_BLOCK_HEIGHT;
    }
    return coarse;
}

// The rgb24 picture at half its width and height, each pixel the mean of four.
std::vector<std::uint8_t> half_size(const std::uint8_t* rgb) {
    std::vector<std::uint8_t> half(static_cast<std::size_t>(COLOUR_PIXELS) * 3);
    for (int y = 0; y < COLOUR_HEIGHT; ++y) {
        for (int x = 0; x < COLOUR_WIDTH; ++x) {
            for (int c = 0; c < 3; ++c) {
                const auto at = [&](int dx, int dy) {
                    return static_cast<int>(rgb[static_cast<std::size_t>(
                        ((2 * y + dy) * SHOT_ANALYSIS_WIDTH + 2 * x + dx) * 3 + c)]);
                };
                half[static_cast<std::size_t>((y * COLOUR_WIDTH + x) * 3 + c)] =
                    static_cast<std::uint8_t>((at(0, 0) + at(1, 0) + at(0, 1) + at(1, 1) + 2) / 4);
            }
        }
    }
    return half;
}

// Hue, saturation and value as OpenCV's 8-bit HSV gives them (hue 0..179).
void to_hsv(const std::uint8_t* rgb, std::uint8_t* hsv) {
    for (int p = 0; p < COLOUR_PIXELS; ++p, rgb += 3, hsv += 3) {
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
    for (int y = std::max(0, dy); y < COLOUR_HEIGHT + std::min(0, dy); ++y) {
        for (int x = std::max(0, dx); x < COLOUR_WIDTH + std::min(0, dx); ++x) {
            const std::size_t j = static_cast<std::size_t>(y * COLOUR_WIDTH + x) * 3;
            const std::size_t i = static_cast<std::size_t>((y - dy) * COLOUR_WIDTH + (x - dx)) * 3;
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

void profiles_of(const std::vector<float>& brightness, std::vector<float>& columns,
                 std::vector<float>& rows) {
    columns.assign(SHOT_ANALYSIS_WIDTH, 0.0F);
    rows.assign(SHOT_ANALYSIS_HEIGHT, 0.0F);
    for (int y = 0; y < SHOT_ANALYSIS_HEIGHT; ++y) {
        const float* line =
            brightness.data() + static_cast<std::ptrdiff_t>(y) * SHOT_ANALYSIS_WIDTH;
        float sum = 0;
        for (int x = 0; x < SHOT_ANALYSIS_WIDTH; ++x) {
            columns[static_cast<std::size_t>(x)] += line[x];
            sum += line[x];
        }
        rows[static_cast<std::size_t>(y)] = sum / SHOT_ANALYSIS_WIDTH;
    }
    for (float& column : columns) {
        column /= SHOT_ANALYSIS_HEIGHT;
    }
}

// Brightness in the frame's own contrast (its mean 0, its spread 1), the edges where that changes
// steeply, and the pixels within one of an edge.
void structure_of(const std::uint8_t* rgb, std::vector<float>& raw, std::vector<float>& luma,
                  std::vector<std::uint8_t>& edges, std::vector<std::uint8_t>& near_edges,
                  double& brightness) {
    raw.resize(PIXELS);
    luma.resize(PIXELS);
    double sum = 0;
    double squares = 0;
    for (int p = 0; p < PIXELS; ++p, rgb += 3) {
        const float y = 0.299F * rgb[0] + 0.587F * rgb[1] + 0.114F * rgb[2];
        luma[static_cast<std::size_t>(p)] = y;
        raw[static_cast<std::size_t>(p)] = y;
        sum += y;
        squares += static_cast<double>(y) * y;
    }
    const double mean = sum / PIXELS;
    brightness = mean / 255.0;
    // A flat frame's spread is its noise: kept from growing into structure.
    const double spread = std::max(4.0, std::sqrt(std::max(0.0, squares / PIXELS - mean * mean)));
    for (float& y : luma) {
        y = static_cast<float>((y - mean) / spread);
    }
    edges.assign(PIXELS, 0);
    near_edges.assign(PIXELS, 0);
    constexpr int W = SHOT_ANALYSIS_WIDTH;
    for (int y = 1; y < SHOT_ANALYSIS_HEIGHT - 1; ++y) {
        for (int x = 1; x < W - 1; ++x) {
            const std::size_t i = static_cast<std::size_t>(y * W + x);
            const float gx = luma[i + 1] - luma[i - 1];
            const float gy = luma[i + W] - luma[i - W];
            if (gx * gx + gy * gy > EDGE_STEEPNESS * EDGE_STEEPNESS) {
                edges[i] = 1;
            }
        }
    }
    for (int y = 0; y < SHOT_ANALYSIS_HEIGHT; ++y) {
        for (int x = 0; x < W; ++x) {
            const std::size_t i = static_cast<std::size_t>(y * W + x);
            if (edges[i] == 0) {
                continue;
            }
            for (int ny = std::max(0, y - 1); ny <= std::min(SHOT_ANALYSIS_HEIGHT - 1, y + 1);
                 ++ny) {
                for (int nx = std::max(0, x - 1); nx <= std::min(W - 1, x + 1); ++nx) {
                    near_edges[static_cast<std::size_t>(ny * W + nx)] = 1;
                }
            }
        }
    }
}

// The edge change ratio of `b` against `a` with `b`'s pixel (x, y) over `a`'s (x - dx, y - dy):
// the share of either frame's edges with no edge of the other near them. Each frame's own
// contrast counts, so a cut between two faces in one palette shows as plainly as any.
// Also gives the mean brightness difference over the same pixels.
std::pair<double, double> structure_difference(const std::vector<float>& luma_a,
                                               const std::vector<std::uint8_t>& edges_a,
                                               const std::vector<std::uint8_t>& near_a,
                                               const std::vector<float>& luma_b,
                                               const std::vector<std::uint8_t>& edges_b,
                                               const std::vector<std::uint8_t>& near_b, int dx,
                                               int dy) {
    long long edges = 0;
    long long unmatched = 0;
    double luma = 0;
    long long compared = 0;
    for (int y = std::max(0, dy); y < SHOT_ANALYSIS_HEIGHT + std::min(0, dy); ++y) {
        for (int x = std::max(0, dx); x < SHOT_ANALYSIS_WIDTH + std::min(0, dx); ++x) {
            const std::size_t j = static_cast<std::size_t>(y * SHOT_ANALYSIS_WIDTH + x);
            const std::size_t i =
                static_cast<std::size_t>((y - dy) * SHOT_ANALYSIS_WIDTH + (x - dx));
            edges += edges_a[i] + edges_b[j];
            unmatched += (edges_a[i] & (near_b[j] ^ 1)) + (edges_b[j] & (near_a[i] ^ 1));
            luma += std::abs(luma_a[i] - luma_b[j]);
            ++compared;
        }
    }
    // A smooth picture's few edges are its noise and compression: they weigh as little as they
    // are.
    const double counted =
        std::max(static_cast<double>(edges), 2 * FEW_EDGES * static_cast<double>(compared));
    return {static_cast<double>(unmatched) / counted,
            std::min(1.0, luma / static_cast<double>(std::max(1LL, compared)) / 2.0)};
}

// How far `middle` lies from being a transition between `before` and `after` (see
// ShotScore::motion_likeness).
std::optional<double> motion_likeness_of(const std::vector<float>& before,
                                         const std::vector<float>& middle,
                                         const std::vector<float>& after) {
    double span = 0;
    double mix = 0;
    double nearer = 0;
    double towards_after = 0;  // the span of the pixels nearer `after`
    for (std::size_t p = 0; p < middle.size(); ++p) {
        const float a = before[p];
        const float b = after[p];
        const float m = middle[p];
        const float apart = std::abs(a - b);
        span += apart;
        mix += std::abs(m - 0.5F * (a + b));
        const float to_a = std::abs(m - a);
        const float to_b = std::abs(m - b);
        nearer += std::min(to_a, to_b);
        towards_after += to_b < to_a ? apart : 0.0F;
    }
    // Below a level of a mean 3 of 255 the two frames are one picture and noise.
    if (span < 3.0 * static_cast<double>(middle.size())) {
        return std::nullopt;
    }
    if (mix <= nearer) {
        return std::min(1.0, 2.0 * mix / span);
    }
    // Each pixel as one of the two, as in a wipe, only while the picture is split between them:
    // a frame that is all the one before (or after) says nothing of what happens between.
    const double split = towards_after / span;
    if (split < SPLIT_SHARE || split > 1 - SPLIT_SHARE) {
        return std::nullopt;
    }
    return std::min(1.0, 2.0 * nearer / span);
}

// Continues a run of motion one way: `moved` grows while `step` keeps its sign, else starts over.
// A frame shown twice (no step) neither ends nor continues it; `still` counts those in a row.
int moved_on(int moved, int step, int& still) {
    if (step == 0) {
        return ++still > 1 ? 0 : moved;
    }
    still = 0;
    return (step > 0 && moved > 0) || (step < 0 && moved < 0) ? moved + step : step;
}

// The share of `lines` lines (rows, or columns) crossed steeply at position `at` across them:
// lines lie `along` apart in the picture, positions `across` apart.
double crossed_at(const std::vector<float>& luma, int at, int lines, std::size_t along,
                  std::size_t across) {
    int crossed = 0;
    for (int line = 0; line < lines; ++line) {
        const std::size_t i =
            static_cast<std::size_t>(line) * along + static_cast<std::size_t>(at) * across;
        crossed += std::abs(luma[i + across] - luma[i - across]) > 2 * EDGE_STEEPNESS ? 1 : 0;
    }
    return static_cast<double>(crossed) / lines;
}

// How much more steeply the seam a slide would have after moving `moved` pixels crosses the
// lines than the average position (see ShotScore::seam); none without motion or off the picture.
std::optional<double> seam_of(const std::vector<float>& luma, int moved, int positions, int lines,
                              std::size_t along, std::size_t across) {
    const int at = moved < 0 ? positions + moved : moved;  // the side the new picture comes in
    if (moved == 0 || at < 4 || at > positions - 5) {
        return std::nullopt;
    }
    double average = 0;
    for (int p = 1; p < positions - 1; ++p) {
        average += crossed_at(luma, p, lines, along, across);
    }
    average /= positions - 2;
    double seam = 0;
    for (int p = std::max(1, at - SEAM_REACH); p <= std::min(positions - 2, at + SEAM_REACH); ++p) {
        seam = std::max(seam, crossed_at(luma, p, lines, along, across));
    }
    return seam / std::max(average, SEAM_FLOOR);
}

// Black, white or nearly black (the end of a fade out): no shot's image.
bool blank(const ShotScore& score) {
    return score.flatness < BLANK_FLATNESS ||
           (score.brightness < NEARLY_BLACK && score.flatness < 2 * NEARLY_BLACK);
}

double median(std::vector<double> values) {
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

// How many times `key` of frame `i` stands above its level in the shots either side: the
// geometric mean of how far it stands above the median of NEIGHBOURS frames before and of as
// many after, each at least `floor` (the shot's own noise). A cut into (or out of) a busy shot
// stands far above the calm side; motion that begins stands above one side only.
template <typename Key>
double above_neighbours(const std::vector<ShotScore>& scores, std::size_t i, Key key,
                        double floor) {
    const auto side_level = [&](std::size_t from, std::size_t to) {
        std::vector<double> values;
        for (std::size_t j = from; j <= to && j < scores.size(); ++j) {
            values.push_back(key(scores[j]));
        }
        return std::max(floor, values.empty() ? 0.0 : median(values));
    };
    const double before = side_level(i > NEIGHBOURS ? i - NEIGHBOURS : 1, i - 1);
    const double after = side_level(i + 1, i + NEIGHBOURS);
    const double value = key(scores[i]);
    return std::sqrt(std::min(SIDE_RATIO_CAP, value / before) *
                     std::min(SIDE_RATIO_CAP, value / after));
}

// Hard cuts: brightness and structure (camera motion lined up) both change far more than between
// the frames around it, each measured against the shot's own noise and contrast, unless the
// picture comes back (a flash) or the new picture is blank.
void find_cuts(const std::vector<ShotScore>& scores, const ShotRules& rules,
               std::vector<ShotStart>& found) {
    const std::size_t n = scores.size();
    std::size_t flash_end = 0;
    for (std::size_t i = 1; i < n; ++i) {
        const ShotScore& score = scores[i];
        if (i <= flash_end || score.luma_change < rules.cut_change ||
            score.structure < rules.cut_change) {
            continue;
        }
        const double above = std::min(
            above_neighbours(
                scores, i, [](const ShotScore& s) { return s.luma_change; }, LUMA_NOISE),
            above_neighbours(
                scores, i, [](const ShotScore& s) { return s.structure; }, STRUCTURE_NOISE));
        // The whole picture changes too, not only as lined up: a camera's motion that the
        // profiles misjudge for one frame is no cut.
        if (above < rules.cut_ratio || above_neighbours(
                                           scores, i, [](const ShotScore& s) { return s.change; },
                                           COLOUR_NOISE) < CUT_COLOUR_RATIO) {
            continue;
        }
        if (score.returns_after > 0 && score.returns < FLASH_RETURN * score.still_change) {
            flash_end = i + static_cast<std::size_t>(score.returns_after);
            continue;
        }
        if (!blank(score)) {
            found.push_back({i, score.seconds, {ShotTransition::cut, score.luma_change}});
        }
    }
}

// Whether the motion from `first` to `last` is one picture sliding another out: a seam that moves
// with it on most of its moving frames.
bool slides(const std::vector<ShotScore>& scores, std::size_t first, std::size_t last) {
    std::vector<double> seams;
    for (std::size_t k = first; k <= last && k < scores.size(); ++k) {
        if (scores[k].seam) {
            seams.push_back(*scores[k].seam);
        }
    }
    return seams.size() >= SLIDE_FRAMES && median(seams) >= SLIDE_SEAM;
}

// How far a frame's picture lies from the frame a second before, in colour or in structure,
// on the colour drift's scale.
double drift_of(const ShotScore& score) {
    return std::max(score.drift, score.structure_drift * STRUCTURE_DRIFT_SCALE);
}

// The first frame from `from` on whose picture stays: the frame a gap later has less than
// SETTLED_SHARE of the transition's change left against it, above the new shot's own drift (low
// in the second after `last`, where the drift falls back: its lower quartile there).
std::size_t settled_frame(const std::vector<ShotScore>& scores, std::size_t from, std::size_t last,
                          std::size_t gap, double peak) {
    const std::size_t n = scores.size();
    std::vector<double> after;
    for (std::size_t m = last + 1; m < n && m <= last + gap; ++m) {
        after.push_back(drift_of(scores[m]));
    }
    double own = 0;
    if (!after.empty()) {
        const auto quartile = after.begin() + static_cast<std::ptrdiff_t>(after.size() / 4);
        std::nth_element(after.begin(), quartile, after.end());
        own = *quartile;
    }
    std::size_t settled = last;  // the video ends first: the transition's last moving frame
    for (std::size_t j = from; j + gap < n; ++j) {
        if (drift_of(scores[j + gap]) <= own + SETTLED_SHARE * (peak - own)) {
            settled = std::min(j + 1, n - 1);  // a frame more, clear of the last trace
            break;
        }
    }
    // The drift barely sees the last few blended frames of two like pictures; the change from
    // frame to frame does, until it is back at the new shot's own.
    std::vector<double> calm;
    for (std::size_t m = settled; m < n && m <= settled + gap; ++m) {
        calm.push_back(scores[m].luma_change);
    }
    if (!calm.empty()) {
        const auto middle = calm.begin() + static_cast<std::ptrdiff_t>(calm.size() / 2);
        std::nth_element(calm.begin(), middle, calm.end());
        const double level = std::max(LUMA_NOISE, SETTLED_CHANGE * *middle);
        for (std::size_t m = settled; m + 1 < n && m < settled + gap / 2; ++m) {
            if (scores[m].luma_change <= level) {
                return m;
            }
        }
    }
    return settled;
}

// Whether the span's frames from `first` to `settled` move as the camera or a subject does
// rather than blend two pictures.
bool moves_within_a_shot(const std::vector<ShotScore>& scores, std::size_t first,
                         std::size_t settled, std::size_t gap) {
    // Camera motion: the frames of the span line up once moved, as no blend of two shots
    // does.
    double moving = 0;
    double still = 0;
    for (std::size_t k = first; k <= settled; ++k) {
        moving += scores[k].change;
        still += scores[k].still_change;
    }
    // And what moves within a shot (a hand-held camera, a subject) is no blend of two
    // pictures, as a dissolve, a fade or a wipe is: judged from half a second before the
    // drift showed (it compares a second apart), over every frame that changes.
    const std::size_t began = first > gap / 2 ? first - gap / 2 : 0;
    std::vector<double> likeness;
    for (std::size_t k = began; k <= std::min(settled, first + gap / 2); ++k) {
        if (scores[k].motion_likeness) {
            likeness.push_back(*scores[k].motion_likeness);
        }
    }
    return still < MOTION_SHARE * moving ||
           (!likeness.empty() && median(likeness) > MOTION_LIKENESS);
}

// Where the transition whose drift first stands out at `first` began, at most a second back.
// The drift against the frame a second before climbs from the transition's first frame on:
// back while it still falls, or while it stands a fifth of the way from the calm drift of the
// shot before (the median of the second before that) to the drift at `first`, whichever goes
// further. A dissolve between alike colours climbs slowly but stands out; a fade over a moving
// picture stands out late but climbs steadily.
std::size_t transition_begin(const std::vector<ShotScore>& scores, std::size_t first,
                             std::size_t gap) {
    std::vector<double> calm;
    for (std::size_t k = first > 2 * gap ? first - 2 * gap : 0; k + gap < first; ++k) {
        calm.push_back(drift_of(scores[k]));
    }
    const double level = calm.empty() ? 0 : median(calm);
    const double above = level + TRANSITION_BEGIN_SHARE * (drift_of(scores[first]) - level);
    const auto back_while = [&](const auto& holds) {
        std::size_t begin = first;
        while (begin > 0 && begin + gap > first && holds(begin - 1)) {
            --begin;
        }
        return begin;
    };
    return std::min(back_while([&](std::size_t k) { return drift_of(scores[k]) > above; }),
                    back_while([&](std::size_t k) {
                        return drift_of(scores[k]) < drift_of(scores[k + 1]) &&
                               drift_of(scores[k]) > 0;
                    }));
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
        if (drift_of(scores[i]) < rules.drift) {
            ++i;
            continue;
        }
        // It lasts until the drift falls well back: a fade out and in through black, whose
        // drift dips between them, is one transition.
        const std::size_t first = i;
        double peak = 0;
        while (i < n && drift_of(scores[i]) >= DRIFT_HOLD * rules.drift) {
            peak = std::max(peak, drift_of(scores[i]));
            ++i;
        }
        const std::size_t last = i - 1;
        if (last - first + 1 < shortest) {
            continue;
        }
        // A span that begins with a cut is the cut's own drift for a second, however the new
        // shot moves on; what drifts after that second is looked at afresh.
        const auto cut = std::find_if(cuts.begin(), cuts.end(), [&](const ShotStart& c) {
            return c.frame + 2 >= first && c.frame <= first + 2;
        });
        if (cut != cuts.end()) {
            i = std::min(i, cut->frame + gap + 1);
            continue;
        }
        const std::size_t settled = settled_frame(scores, first, last, gap, peak);
        // A span that settles at once after a cut within it is the drift of the motion before
        // the cut: the cut is the change.
        const bool cut_settles_it = std::any_of(cuts.begin(), cuts.end(), [&](const ShotStart& c) {
            return c.frame <= settled && settled <= c.frame + 2;
        });
        const std::size_t began = first > gap / 2 ? first - gap / 2 : 0;
        if (cut_settles_it || (moves_within_a_shot(scores, first, settled, gap) &&
                               !slides(scores, began, std::max(last, settled)))) {
            continue;
        }
        if (!blank(scores[settled])) {  // a fade to black: the fade in that follows starts the shot
            const auto frames =
                static_cast<long long>(settled - transition_begin(scores, first, gap));
            found.push_back(
                {settled, scores[settled].seconds, {ShotTransition::gradual, peak, frames}});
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

std::size_t mix_reach_frames(double fps) {
    return static_cast<std::size_t>(std::max(2.0, std::round((fps > 0 ? fps : 25.0) * 0.16)));
}

ShotRules shot_rules_for(SceneSensitivity sensitivity) {
    switch (sensitivity) {
        case SceneSensitivity::low:
            return {6.0, 0.10, 0.40, 0.8};
        case SceneSensitivity::medium:
            return {5.5, 0.07, 0.35, 0.6};
        case SceneSensitivity::high:
            break;
        case SceneSensitivity::very_high:
            return {4.5, 0.04, 0.25, 0.4};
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
        // One image per shot: a start too soon after the one before belongs to it.
        if (shot.seconds - shots.back().seconds >= rules.min_shot_seconds) {
            shots.push_back(shot);
        }
    }
    return shots;
}

FrameScorer::FrameScorer(double fps)
    : gap_(drift_gap_frames(fps)),
      look_ahead_(flash_frames(fps)),
      mix_reach_(mix_reach_frames(fps)) {}

void FrameScorer::add(double seconds, const QByteArray& rgb) {
    Picture picture;
    const auto* pixels = reinterpret_cast<const std::uint8_t*>(rgb.constData());
    picture.hsv.resize(static_cast<std::size_t>(COLOUR_PIXELS) * 3);
    to_hsv(half_size(pixels).data(), picture.hsv.data());
    picture.histogram = histogram_of(picture.hsv);
    ShotScore score;
    structure_of(pixels, picture.brightness, picture.luma, picture.edges, picture.near_edges,
                 score.brightness);
    profiles_of(picture.brightness, picture.columns, picture.rows);
    picture.coarse = coarse_of(picture.brightness);

    score.seconds = seconds;
    score.flatness = flatness_of(picture.hsv);
    const std::size_t index = scores_.size();
    if (!pictures_.empty()) {
        compare_with_before(picture, score);
    }
    look_back(index, picture);
    scores_.push_back(score);
    pictures_.push_back(std::move(picture));
    if (pictures_.size() > std::max({gap_, look_ahead_ + 1, 2 * mix_reach_})) {
        pictures_.pop_front();
    }
}

void FrameScorer::compare_with_before(const Picture& picture, ShotScore& score) {
    const Picture& before = pictures_.back();
    score.change = content_difference(before.hsv, picture.hsv);
    // A sixth of the picture a frame: faster than any pan a person follows.
    const int dx = best_shift(before.columns, picture.columns, SHOT_ANALYSIS_WIDTH / 6);
    const int dy = best_shift(before.rows, picture.rows, SHOT_ANALYSIS_HEIGHT / 6);
    score.still_change =
        dx == 0 && dy == 0
            ? score.change
            : std::min(score.change, content_difference(before.hsv, picture.hsv, dx / 2, dy / 2));
    const auto [structure, luma] =
        structure_difference(before.luma, before.edges, before.near_edges, picture.luma,
                             picture.edges, picture.near_edges, dx, dy);
    score.structure = structure;
    score.luma_change = luma;
    moved_x_ = moved_on(moved_x_, dx, still_x_);
    moved_y_ = moved_on(moved_y_, dy, still_y_);
    // Along whichever way it moved more.
    score.seam = std::abs(moved_x_) >= std::abs(moved_y_)
                     ? seam_of(picture.luma, moved_x_, SHOT_ANALYSIS_WIDTH, SHOT_ANALYSIS_HEIGHT,
                               SHOT_ANALYSIS_WIDTH, 1)
                     : seam_of(picture.luma, moved_y_, SHOT_ANALYSIS_HEIGHT, SHOT_ANALYSIS_WIDTH, 1,
                               SHOT_ANALYSIS_WIDTH);
    const Picture& gap_before = pictures_.front();
    score.structure_drift =
        structure_difference(gap_before.luma, gap_before.edges, gap_before.near_edges, picture.luma,
                             picture.edges, picture.near_edges, 0, 0)
            .first;
    score.drift = histogram_distance(gap_before.histogram, picture.histogram);
}

void FrameScorer::look_back(std::size_t index, const Picture& picture) {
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
    // The frame mix_reach_ back is now between two frames as far either side of it.
    if (index >= 2 * mix_reach_ && pictures_.size() >= 2 * mix_reach_) {
        const std::size_t middle = pictures_.size() - mix_reach_;
        scores_[index - mix_reach_].motion_likeness = motion_likeness_of(
            pictures_[middle - mix_reach_].coarse, pictures_[middle].coarse, picture.coarse);
    }
}

}  // namespace vistrel
