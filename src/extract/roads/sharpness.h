// Choosing the sharpest frame near each interval time: the window of frames around each time,
// the layout of a raw frame, a frame's sharpness, and the choice within a window, made as the
// frames stream past with only the frames that may still win kept.
#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>
#include <optional>
#include <vector>

#include "extract/raw_frame_layout.h"

namespace vistrel {

// How far either side of its time an image may move, at most; half the interval when that is
// less, so that windows never overlap.
inline constexpr double PICK_REACH = 0.5;
// Every frame is scored at this width (its height by its shape), so videos of any size score
// alike and the cost per frame stays small.
inline constexpr int ANALYSIS_WIDTH = 384;
// A frame whose luma, from its 1st to its 99th percentile, spans no more than this (of 255) is
// blank: black, white or one flat colour. A fade's last frames and a flash land well inside it;
// a real picture, even a dark or misty one, spans several times more.
inline constexpr int BLANK_LUMA_SPREAD = 12;
// Frames within this fraction of the sharpest one count as equally sharp: the one nearest the
// time wins, so compression noise never moves a still of a calm shot.
inline constexpr double NEAR_TIE = 0.10;

// What the picking road chose for one image.
struct ImagePick {
    double asked_seconds = 0;  // from the start of the source
    double seconds = 0;        // the chosen frame's, the asked time when it did not move
    long long frame = 0;
    double sharpness = 0;

    bool operator==(const ImagePick&) const = default;
};

// The frames an image may be chosen from: frame numbers first..last, the asked time's own frame
// among them.
struct PickWindow {
    double asked_seconds = 0;  // from the start of the source
    long long asked_frame = 0;
    long long first_frame = 0;
    long long last_frame = 0;

    bool operator==(const PickWindow&) const = default;
};

// One window per interval image: the frames within PICK_REACH of its time (half-open, so a frame
// on a boundary belongs to the later window), cut to half the interval, to In and Out and to
// the video's frames. `count` images from `start`.
std::vector<PickWindow> pick_windows(double interval, double start, long long count,
                                     std::optional<double> out_sec, double duration, double fps);

struct FrameScore {
    double sharpness = 0;  // variance of the Laplacian of the luma at the analysis size
    bool blank = false;

    bool operator==(const FrameScore&) const = default;
};
// `frame` holds at least layout.frame_bytes.
FrameScore score_frame(const RawFrameLayout& layout, const char* frame);

// The frame a window gave its image.
struct PickedFrame {
    long long frame = 0;
    FrameScore score;
    QByteArray pixels;
};

// The choice within one window, offered its frames in any order: the sharpest frame that is not
// blank, near-ties going to the frame nearest the asked time (the earlier of two as near); the
// asked frame itself when every frame is blank.
class WindowChoice {
  public:
    explicit WindowChoice(const PickWindow& window) : window_(window) {}

    // `pixels` are kept (shared, not copied) only while the frame may still win.
    void offer(long long frame, const FrameScore& score, const QByteArray& pixels);
    bool empty() const { return candidates_.empty() && blanks_.empty(); }
    std::optional<PickedFrame> chosen() const;

  private:
    // Nearer first: by distance from the asked frame, then the earlier.
    bool nearer(long long a, long long b) const;

    PickWindow window_;
    std::vector<PickedFrame> candidates_;  // not blank; none both sharper and nearer than another
    std::vector<PickedFrame> blanks_;      // the nearest blank frame, for a window of blanks
};

// The log's account of a video's choices: "12 images: 9 moved to a sharper frame, at most
// 0.40 s".
QString picking_summary(const std::vector<double>& moves);

}  // namespace vistrel
