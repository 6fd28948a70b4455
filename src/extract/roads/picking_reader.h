// The picking road's reader: frames from FFmpeg's standard output paired with their times from
// its error lines, each scored on a thread of its own, and each window's choice made as its
// frames come, the chosen frames written to a file in order.
#pragma once

#include <QByteArray>
#include <QFile>
#include <atomic>
#include <cstddef>
#include <optional>
#include <vector>

#include "core/bounded_work_queue.h"
#include "extract/final_images.h"
#include "extract/roads/sharpness.h"
#include "extract/roads/timed_frames.h"
#include "extract/video_plan.h"

namespace vistrel {

// A frame read, on its way to its window's choice.
struct CandidateFrame {
    std::size_t window = 0;
    long long number = 0;
    QByteArray pixels;
};

// The windows' choices, made on the scoring thread as the frames come: a window is settled (its
// frame written, its pick noted) once a later one's frames come.
class WindowPicker {
  public:
    WindowPicker(const VideoPlan& plan, const std::vector<PickWindow>& windows,
                 const RawFrameLayout& layout, QFile& chosen_frames)
        : plan_(plan), windows_(windows), layout_(layout), chosen_frames_(chosen_frames) {}

    void take(const CandidateFrame& frame);
    // Settles every window before `end`; a window no frame reached takes the one before's.
    void settle_until(std::size_t end);

    // Read by the worker for the bar while frames are taken.
    std::size_t settled() const { return settled_; }
    const std::vector<ImagePick>& picks() const { return picks_; }

  private:
    const VideoPlan& plan_;
    const std::vector<PickWindow>& windows_;
    RawFrameLayout layout_;
    QFile& chosen_frames_;
    std::optional<WindowChoice> open_;
    std::size_t open_index_ = 0;
    std::atomic<std::size_t> settled_ = 0;
    std::optional<PickedFrame> last_picked_;
    std::vector<ImagePick> picks_;
};

// Reads a candidate run on the worker: frames from standard output, their times from the error
// stream (frame i of the run is the one whose time came i-th), each frame handed to the scoring
// thread with its window.
class CandidateReader {
  public:
    CandidateReader(const VideoPlan& plan, const std::vector<PickWindow>& windows,
                    const RawFrameLayout& layout, QFile& chosen_frames);

    void begin_run(std::size_t first_window, const std::vector<double>& input_starts);
    void read_output(const QByteArray& bytes) { frames_.read_output(bytes); }
    void read_error_line(const QString& line) { frames_.read_error_line(line); }
    // After a run has ended: its frames scored, and every window before `end` settled.
    void finish_run(std::size_t end);

    std::size_t settled() const { return picker_.settled(); }
    const std::vector<ImagePick>& picks() const { return picker_.picks(); }

  private:
    // A frame with its time: to the scoring thread with its window, if it lies in one.
    void take(std::size_t input, double time, QByteArray pixels);
    std::optional<std::size_t> window_of(long long frame, std::size_t input) const;

    const VideoPlan& plan_;
    const std::vector<PickWindow>& windows_;
    std::size_t first_window_ = 0;
    std::vector<double> input_starts_;
    TimedFrames frames_;
    WindowPicker picker_;
    // After the picker, which its thread uses. At most four frames wait.
    BoundedWorkQueue<CandidateFrame> scoring_;
};

}  // namespace vistrel
