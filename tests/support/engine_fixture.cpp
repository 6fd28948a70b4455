// The engine fixture.
#include "support/engine_fixture.h"

#include "ffmpeg_runtime/ffmpeg_runtime.h"

namespace vistrel::testing {

const FFmpegRuntime& tested_runtime() {
    // Four FFmpeg starts saved in every test that builds the fixture.
    static const FFmpegRuntime runtime = probe_runtime(ffmpeg9_wrapper());
    return runtime;
}

QStringList EngineFixture::lines(bool logged_only) {
    QStringList lines;
    for (const EngineEvent& event : events.take_all()) {
        if (const auto* log = std::get_if<LogEvent>(&event)) {
            lines << log->text;
        } else if (const auto* status = std::get_if<StatusEvent>(&event);
                   status && (status->logged || !logged_only)) {
            lines << status->text;
        }
    }
    return lines;
}

}  // namespace vistrel::testing
