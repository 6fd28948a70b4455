// Raw frames from FFmpeg's standard output, each paired in order with its time from the
// "showinfo@w{input}" lines of its error stream: frame i of a run is the one whose time came
// i-th. The roads that read pictures (the picking road, the shot analysis) take them from here.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstddef>
#include <deque>
#include <functional>
#include <utility>
#include <vector>

#include "extract/roads/ffmpeg_output.h"

namespace vistrel {

// The filter that prints, for each frame of input `input`, the line its time is read from.
QString timed_frame_filter(std::size_t input);
// The output that hands a run's frames over: raw pictures in `pixel_format` on standard
// output, every frame as it comes.
QStringList timed_frames_output(const QString& pixel_format);

class TimedFrames {
  public:
    // Receives each frame with the input it came from and its time in that input.
    using Sink = std::function<void(std::size_t input, double seconds, QByteArray pixels)>;

    TimedFrames(qsizetype frame_bytes, Sink sink)
        : frame_bytes_(frame_bytes), sink_(std::move(sink)) {}

    // A new run of `inputs` inputs: nothing of the run before is kept.
    void begin_run(std::size_t inputs);
    // Output comes in pieces that do not follow the frames; each frame gathers in a buffer of
    // its own, which then moves on whole.
    void read_output(const QByteArray& bytes);
    void read_error_line(const QString& line);

  private:
    void hand_over();

    qsizetype frame_bytes_;
    Sink sink_;
    std::vector<ShowinfoTimes> times_;
    std::deque<std::pair<std::size_t, double>> timed_;  // times yet to meet their frames
    std::deque<QByteArray> frames_;                     // frames yet to meet their times
    QByteArray filling_;
};

}  // namespace vistrel
