// FFmpeg's error stream during an extraction: "-progress pipe:2" records and "showinfo" lines,
// cut into lines as they arrive in reads of any size, decoded and read as the runner does.
#include <cmath>
#include <cstring>
#include <vector>

#include "core/child_process.h"
#include "core/text.h"
#include "extract/roads/ffmpeg_output.h"
#include "fuzz_support.h"

using namespace vistrel;

namespace {

std::vector<QByteArray> all_lines(LineSplitter& splitter) {
    splitter.finish();
    std::vector<QByteArray> lines;
    while (auto line = splitter.take_line()) {
        lines.push_back(std::move(*line));
    }
    return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Steering: the read size, then a duration as FFprobe could give it (positive, finite).
    if (size < 1 + sizeof(double)) {
        return 0;
    }
    const qsizetype read_size = data[0] % 64 + 1;
    double stored_duration = 0;
    std::memcpy(&stored_duration, data + 1, sizeof stored_duration);
    const std::optional<double> duration = std::isfinite(stored_duration) && stored_duration > 0
                                               ? std::optional(stored_duration)
                                               : std::nullopt;
    const QByteArray stream = fuzz::bytes_of(data + 1 + sizeof(double), size - 1 - sizeof(double));

    LineSplitter in_reads;
    for (qsizetype at = 0; at < stream.size(); at += read_size) {
        in_reads.feed(stream.mid(at, read_size));
    }
    LineSplitter at_once;
    at_once.feed(stream);
    const std::vector<QByteArray> lines = all_lines(in_reads);
    fuzz::require(lines == all_lines(at_once), "the lines do not depend on how reads cut them");

    ShowinfoTimes times;
    for (const QByteArray& raw : lines) {
        const QString line = without_trailing_space(decode_utf8_lenient(raw));
        times.read(line);
        if (const auto report = read_progress_line(line, QStringLiteral("clip.mp4"), duration,
                                                   ProgressSlice{2, 3})) {
            fuzz::require(report->percent > 100.0 / 3 - 1e-9 && report->percent < 200.0 / 3 + 1e-9,
                          "the second of three videos stays within its slice");
            fuzz::require(report->status.startsWith(QLatin1String("clip.mp4: ")),
                          "the status names the video");
        }
    }
    for (const double time : times.times()) {
        fuzz::require(std::isfinite(time), "a frame time is finite");
    }
    return 0;
}
