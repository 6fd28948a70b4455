// The engine fixture.
#include "support/engine_fixture.h"

#include <QDir>
#include <QFile>

#include "batch/per_video.h"
#include "ffmpeg_runtime/ffmpeg_runtime.h"

namespace vistrel::testing {

// Gives the fixture's tests their reference frames and readable engine events. The frames come
// from a real run under temporarily changed options, whose files are read into memory and then
// deleted. Event lines are taken out of the shared queue, so a line read once is gone for the next
// call.
const FFmpegRuntime& tested_runtime() {
    // Four FFmpeg starts saved in every test that builds the fixture.
    static const FFmpegRuntime runtime = probe_runtime(ffmpeg9_wrapper());
    return runtime;
}

std::map<long long, QByteArray> EngineFixture::every_frame(const QString& video) {
    // Only these two options are changed, and both are put back before returning, so later runs
    // see the test's own settings.
    const QString mode = options.text(Opt::extract_mode_var);
    const bool pick = options.flag(Opt::pick_sharpest_var);
    options.set_text(Opt::extract_mode_var, QStringLiteral("interval"));
    options.set_flag(Opt::pick_sharpest_var, false);
    BatchOutputNames names;
    const VideoResult plain =
        run_one_video(context, options, video, {0.04, 92, {}, {}}, {1, 1}, false, names);
    std::map<long long, QByteArray> frames;
    for (const ImageRecord& record : plain.records) {
        QFile file(record.path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        frames[record.frame_number] = file.readAll();
    }
    QDir(plain.output.output_dir).removeRecursively();
    options.set_text(Opt::extract_mode_var, mode);
    options.set_flag(Opt::pick_sharpest_var, pick);
    return frames;
}

QStringList EngineFixture::lines(bool logged_only) {
    QStringList lines;
    for (const EngineEvent& event : events.take_all()) {
        if (const auto* log = std::get_if<LogEvent>(&event)) {
            // Log lines count either way; an unlogged status is left out when logged_only is true,
            // yet still leaves the queue.
            lines << log->text;
        } else if (const auto* status = std::get_if<StatusEvent>(&event);
                   status && (status->logged || !logged_only)) {
            lines << status->text;
        }
    }
    return lines;
}

}  // namespace vistrel::testing
