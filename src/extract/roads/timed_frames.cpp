// Raw frames with their times.
#include "extract/roads/timed_frames.h"

#include <QRegularExpression>
#include <algorithm>

namespace vistrel {

namespace {

// The name each input's "showinfo" goes by, so its lines tell which input a frame came from.
const QString TIMED_SHOWINFO = QStringLiteral("showinfo@w");

}  // namespace

// Input 2 gives "showinfo@w2=checksum=0"; read_error_line() takes the 2 back out of the log line's
// prefix.
QString timed_frame_filter(std::size_t input) {
    return TIMED_SHOWINFO + QString::number(input) + QStringLiteral("=checksum=0");
}

// Passthrough neither repeats nor drops frames, which pairing by order relies on: one picture too
// many would shift every later time.
QStringList timed_frames_output(const QString& pixel_format) {
    return QStringList{"-fps_mode", "passthrough", "-f", "rawvideo", "-pix_fmt"}
           << pixel_format << QStringLiteral("pipe:1");
}

// Sizes times_ to the run's inputs, and drops a frame left half gathered, whose bytes would
// otherwise misalign the new run's first picture.
void TimedFrames::begin_run(std::size_t inputs) {
    times_.assign(inputs, ShowinfoTimes());
    timed_.clear();
    frames_.clear();
    filling_.clear();
}

void TimedFrames::read_output(const QByteArray& bytes) {
    qsizetype used = 0;
    while (used < bytes.size()) {
        if (filling_.isEmpty()) {
            filling_.reserve(frame_bytes_);
        }
        // Never reaches past the current frame: with frames of 100 bytes, 250 bytes make two
        // frames and leave 50 waiting for the next call. frame_bytes_ must be above zero, or
        // `used` would never advance.
        const qsizetype piece = std::min(bytes.size() - used, frame_bytes_ - filling_.size());
        filling_.append(bytes.constData() + used, piece);
        used += piece;
        if (filling_.size() == frame_bytes_) {
            frames_.push_back(std::move(filling_));
            filling_ = QByteArray();
            hand_over();
        }
    }
}

void TimedFrames::read_error_line(const QString& line) {
    static const QRegularExpression SHOWINFO_INSTANCE(
        QStringLiteral("^\\[%1(\\d+) @").arg(QRegularExpression::escape(TIMED_SHOWINFO)));
    const auto instance = SHOWINFO_INSTANCE.match(line);
    if (!instance.hasMatch()) {
        return;
    }
    const auto input = static_cast<std::size_t>(instance.captured(1).toULongLong());
    if (input >= times_.size()) {
        return;
    }
    ShowinfoTimes& times = times_[input];
    const std::size_t before = times.times().size();
    times.read(line);
    // An instance also prints lines that carry no frame time; queueing the last time again for
    // those would break the pairing.
    if (times.times().size() > before) {
        timed_.push_back({input, times.times().back()});
        hand_over();
    }
}

void TimedFrames::hand_over() {
    // Output and error stream advance independently, so either queue may be ahead; its surplus
    // waits here for the other side's next call.
    while (!frames_.empty() && !timed_.empty()) {
        const auto [input, seconds] = timed_.front();
        timed_.pop_front();
        QByteArray pixels = std::move(frames_.front());
        frames_.pop_front();
        sink_(input, seconds, std::move(pixels));
    }
}

}  // namespace vistrel
