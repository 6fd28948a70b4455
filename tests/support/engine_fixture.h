// The engine's surroundings as a batch gives them, for the tests of the pipeline: a scratch
// folder, the options, the progress channel, the run control and the context over them, with
// the FFmpeg 9 of the tests.
#pragma once

#include <gtest/gtest.h>

#include <QStringList>
#include <QTemporaryDir>

#include "core/options.h"
#include "core/progress_channel.h"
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
    ProgressChannel progress;
    RunControl control;
    EngineContext context{options,           progress,           control,
                          ffmpeg9_wrapper(), ffprobe9_wrapper(), tested_runtime()};

    // The log lines posted since the last drain of the channel, which this drains.
    QStringList logged();
};

}  // namespace vistrel::testing
