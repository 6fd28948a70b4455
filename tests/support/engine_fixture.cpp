// The engine fixture.
#include "support/engine_fixture.h"

#include "ffmpeg_runtime/ffmpeg_runtime.h"

namespace vistrel::testing {

const FFmpegRuntime& tested_runtime() {
    // Four FFmpeg starts saved in every test that builds the fixture.
    static const FFmpegRuntime runtime = probe_runtime(ffmpeg9_wrapper());
    return runtime;
}

QStringList EngineFixture::logged() {
    QStringList lines;
    for (const ProgressMessage& message : progress.take_all()) {
        if (message.action == QLatin1String("log")) {
            lines << std::get<QString>(message.value);
        }
    }
    return lines;
}

}  // namespace vistrel::testing
