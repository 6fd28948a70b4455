// The picking road's reader: frames from FFmpeg's standard output paired with their times from
// its error lines, each scored on a thread of its own, and each window's choice made as its
// frames come, the chosen frames written to a file in order.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <atomic>
#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include "core/bounded_work_queue.h"
#include "core/errors.h"
#include "extract/ffmpeg_output.h"
#include "extract/final_images.h"
#include "extract/sharpness.h"
#include "extract/timed_frames.h"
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

    void take(const CandidateFrame& frame) {
        if (frame.window < settled_) {
            return;
        }
        settle_until(frame.window);
        if (!open_ || open_index_ != frame.window) {
            open_.emplace(windows_[frame.window]);
            open_index_ = frame.window;
        }
        open_->offer(frame.number, score_frame(layout_, frame.pixels.constData()), frame.pixels);
    }

    // Settles every window before `end`; a window no frame reached takes the one before's.
    void settle_until(std::size_t end) {
        while (settled_ < end) {
            std::optional<PickedFrame> picked;
            if (open_ && open_index_ == settled_) {
                picked = open_->chosen();
                open_.reset();
            }
            if (!picked) {
                if (!last_picked_) {
                    throw PipelineError(QStringLiteral("FFmpeg gave no frame near %1 s")
                                            .arg(windows_[settled_].asked_seconds));
                }
                picked = last_picked_;
            }
            last_picked_ = picked;
            const PickWindow& window = windows_[settled_];
            if (chosen_frames_.write(picked->pixels) != picked->pixels.size()) {
                throw PipelineError(QStringLiteral("%1: %2").arg(
                    QDir::toNativeSeparators(chosen_frames_.fileName()),
                    chosen_frames_.errorString()));
            }
            const bool moved = picked->frame != window.asked_frame;
            picks_.push_back(
                {window.asked_seconds,
                 moved ? static_cast<double>(picked->frame) / *plan_.fps : window.asked_seconds,
                 picked->frame, picked->score.sharpness});
            ++settled_;
        }
    }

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
                    const RawFrameLayout& layout, QFile& chosen_frames)
        : plan_(plan),
          windows_(windows),
          frames_(layout.frame_bytes,
                  [this](std::size_t input, double time, QByteArray pixels) {
                      take(input, time, std::move(pixels));
                  }),
          picker_(plan, windows, layout, chosen_frames),
          scoring_(4, [this](CandidateFrame& frame) { picker_.take(frame); }) {}

    void begin_run(std::size_t first_window, const std::vector<double>& input_starts) {
        first_window_ = first_window;
        input_starts_ = input_starts;
        frames_.begin_run(input_starts.size());
    }
    void read_output(const QByteArray& bytes) { frames_.read_output(bytes); }
    void read_error_line(const QString& line) { frames_.read_error_line(line); }

    // After a run has ended: its frames scored, and every window before `end` settled.
    void finish_run(std::size_t end) {
        scoring_.drain();
        picker_.settle_until(end);
    }

    std::size_t settled() const { return picker_.settled(); }
    const std::vector<ImagePick>& picks() const { return picker_.picks(); }

  private:
    // A frame with its time: to the scoring thread with its window, if it lies in one.
    void take(std::size_t input, double time, QByteArray pixels) {
        const double seconds = input_starts_[input] + time;
        const auto number =
            static_cast<long long>(std::nearbyint(seconds * *plan_.fps));  // halves to even
        if (const std::optional<std::size_t> window = window_of(number, input)) {
            scoring_.push({*window, number, std::move(pixels)});
        }
    }

    std::optional<std::size_t> window_of(long long frame, std::size_t input) const {
        if (std::get<PickingRoad>(plan_.road).decode == PickingRoad::Decode::seek) {
            return first_window_ + input;
        }
        // Windows are in order and apart: the one whose span holds the frame.
        const auto after = std::upper_bound(
            windows_.begin(), windows_.end(), frame,
            [](long long number, const PickWindow& window) { return number < window.first_frame; });
        if (after == windows_.begin()) {
            return std::nullopt;
        }
        const auto window = std::prev(after);
        if (frame > window->last_frame) {
            return std::nullopt;
        }
        return static_cast<std::size_t>(window - windows_.begin());
    }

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
