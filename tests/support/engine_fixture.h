// The engine's surroundings as a batch gives them, for the tests of the pipeline: a scratch
// folder, the options, the engine's events, the run control and the context over them, with
// the FFmpeg 9 of the tests.
#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QStringList>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <map>
#include <thread>
#include <variant>

#include "core/engine_events.h"
#include "core/options.h"
#include "core/run_control.h"
#include "extract/engine_context.h"
#include "support/tools.h"

namespace vistrel::testing {

// The FFmpeg of the tests as Start's checks record it, probed once per test program.
const FFmpegRuntime& tested_runtime();

class EngineFixture : public ::testing::Test {
  protected:
    QTemporaryDir dir;
    OptionStore options;
    EngineEventQueue events;
    RunControl control;
    EngineContext context{events, control, ffmpeg9_wrapper(), ffprobe9_wrapper(), tested_runtime()};

    // What `run` gives when Cancel is asked, as a window would, once the bar first moves: an
    // analysis under way.
    template <class Run>
    auto cancelled_once_moving(Run run) {
        std::atomic<bool> returned{false};
        std::thread window_thread([&] {
            const auto moving = [&] {
                for (const EngineEvent& event : events.take_all()) {
                    if (std::holds_alternative<ProgressEvent>(event)) {
                        return true;
                    }
                }
                return false;
            };
            while (!returned && !moving()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            control.request_cancel();
        });
        auto result = run();
        returned = true;
        window_thread.join();
        return result;
    }

    // Every frame of `video` as interval mode writes it with the other options as they are, by
    // frame number: the reference an image is compared with to show the frame its name says.
    std::map<long long, QByteArray> every_frame(const QString& video);

    // The lines the log got since the last drain of the events, which this drains.
    QStringList logged() { return lines(true); }
    // Every status and log line since the last drain, which this drains.
    QStringList said() { return lines(false); }

  private:
    QStringList lines(bool logged_only);
};

}  // namespace vistrel::testing
