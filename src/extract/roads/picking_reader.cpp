// The picking road's reader.
#include "extract/roads/picking_reader.h"

#include <QDir>
#include <algorithm>
#include <cmath>
#include <utility>

#include "core/errors.h"

namespace vistrel {

void WindowPicker::take(const CandidateFrame& frame) {
    // This window's frame is already in the file, so a late candidate can no longer change the
    // choice.
    if (frame.window < settled_) {
        return;
    }
    // Must come before a new window opens, or the open one's choice would be overwritten. If
    // window 2 is open and a frame for 5 comes, 2 is settled and 3 and 4 repeat its frame.
    settle_until(frame.window);
    if (!open_ || open_index_ != frame.window) {
        open_.emplace(windows_[frame.window]);
        open_index_ = frame.window;
    }
    open_->offer(frame.number, score_frame(layout_, frame.pixels.constData()), frame.pixels);
}

void WindowPicker::settle_until(std::size_t end) {
    while (settled_ < end) {
        std::optional<PickedFrame> picked;
        if (open_ && open_index_ == settled_) {
            picked = open_->chosen();
            open_.reset();
        }
        if (!picked) {
            // Only windows before the first one with a frame get here: there is nothing earlier to
            // borrow.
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
                QDir::toNativeSeparators(chosen_frames_.fileName()), chosen_frames_.errorString()));
        }
        // An unmoved pick keeps the exact time asked for, not the frame's. At 25 fps, 10.01 s
        // asked at frame 250 stays 10.01, while a move to frame 252 gives 10.08.
        const bool moved = picked->frame != window.asked_frame;
        picks_.push_back(
            {window.asked_seconds,
             moved ? static_cast<double>(picked->frame) / *plan_.fps : window.asked_seconds,
             picked->frame, picked->score.sharpness});
        // Raised last, so the count covers only windows whose frame and pick are both stored.
        ++settled_;
    }
}

// The plan, windows and file are held by reference and must outlive the reader.
CandidateReader::CandidateReader(const VideoPlan& plan, const std::vector<PickWindow>& windows,
                                 const RawFrameLayout& layout, QFile& chosen_frames)
    : plan_(plan),
      windows_(windows),
      frames_(layout.frame_bytes,
              [this](std::size_t input, double time, QByteArray pixels) {
                  take(input, time, std::move(pixels));
              }),
      picker_(plan, windows, layout, chosen_frames),
      scoring_(4, [this](CandidateFrame& frame) { picker_.take(frame); }) {}

// Call before the run's output is read: the starts turn its frame times into video times.
void CandidateReader::begin_run(std::size_t first_window, const std::vector<double>& input_starts) {
    first_window_ = first_window;
    input_starts_ = input_starts;
    frames_.begin_run(input_starts.size());
}

void CandidateReader::finish_run(std::size_t end) {
    // Settling first would close windows whose frames still wait, and would use the picker from
    // two threads at once.
    scoring_.drain();
    picker_.settle_until(end);
}

void CandidateReader::take(std::size_t input, double time, QByteArray pixels) {
    // An input starting at 10 s with a frame at 0.48 s gives 10.48 s, which is frame 262 at 25
    // fps.
    const double seconds = input_starts_[input] + time;
    const auto number =
        static_cast<long long>(std::nearbyint(seconds * *plan_.fps));  // halves to even
    if (const std::optional<std::size_t> window = window_of(number, input)) {
        scoring_.push({*window, number, std::move(pixels)});
    }
}

std::optional<std::size_t> CandidateReader::window_of(long long frame, std::size_t input) const {
    // Each input reads a single window, so its index is enough: input 2 of a run starting at
    // window 8 belongs to window 10.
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
    // With windows 45 to 55 and 95 to 105, frame 60 finds the first one but lies past its end, so
    // it belongs to none.
    if (frame > window->last_frame) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(window - windows_.begin());
}

}  // namespace vistrel
