#include "core/ffmpeg_job.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <thread>

#include "core/errors.h"
#include "support/qt_printers.h"

namespace vistrel {
namespace {

// A child that writes its error output in pieces, a line split across two writes among them.
const QString STAND_IN = QStringLiteral(VISTREL_STAND_IN);

TEST(FFmpegJob, LinesComeInOrderAndTheTailKeepsTheLastOnes) {
    RunControl control;
    QStringList seen;
    const JobResult result =
        run_ffmpeg_job(control, STAND_IN,
                       {"run", "err:one\\ntwo\\r", "err:thr", "sleep:100", "err:ee  \\nfour",
                        "out:json", "exit:3"},
                       [&seen](const QString& line) { seen << line; }, {true, 2});
    EXPECT_EQ(seen, QStringList({"one", "two", "three", "four"}));
    EXPECT_EQ(result.tail, QStringList({"three", "four"}));
    EXPECT_EQ(result.exit_code, 3);
    EXPECT_FALSE(result.succeeded());
    EXPECT_EQ(result.standard_output, "json");
}

TEST(FFmpegJob, CancelStopsTheChildAndAStartFailureThrows) {
    RunControl control;
    QElapsedTimer clock;
    clock.start();
    int lines = 0;
    const JobResult result =
        run_ffmpeg_job(control, STAND_IN, {"run", "ticks:50"}, [&](const QString&) {
            if (++lines == 3) {
                std::thread([&control] { control.request_cancel(); }).join();
            }
        });
    EXPECT_TRUE(result.cancelled);
    EXPECT_FALSE(result.succeeded());
    EXPECT_EQ(lines, 3);                 // no line is handed over once Cancel was seen
    EXPECT_LT(clock.elapsed(), 30'000);  // catches a hang only

    EXPECT_THROW(run_ffmpeg_job(control, "/nonexistent/ffmpeg", {}), PipelineError);
}

}  // namespace
}  // namespace vistrel
