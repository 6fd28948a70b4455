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

TEST(FFmpegJob, TheTailKeepsFFmpegsOwnWordsOnly) {
    // An empty .mp4 as FFmpeg 5.1 reports it, with the statistics period Vistrel sets.
    const QStringList lines = {
        "ffmpeg stats and -progress period set to 0.25.",
        "[mov,mp4,m4a,3gp,3g2,mj2 @ 0x5589] Format mov,mp4,m4a,3gp,3g2,mj2 detected only with "
        "low score of 1, misdetection possible!",
        "[mov,mp4,m4a,3gp,3g2,mj2 @ 0x5589] moov atom not found",
        "Press [q] to stop, [?] for help",
        "frame=1",
        "out_time_us=N/A",
        "progress=end",
        "empty.mp4: Invalid data found when processing input",
        // Lines of the same words that are causes, not notes.
        "Unrecognized option 'stats_period'.",
        "Format image2 is not writable",
    };
    QStringList steps = {"run"};
    for (const QString& line : lines) {
        steps << "err:" + line + "\\n";
    }
    steps << "exit:1";
    RunControl control;
    EXPECT_EQ(
        run_ffmpeg_job(control, STAND_IN, steps).tail,
        QStringList({"[mov,mp4,m4a,3gp,3g2,mj2 @ 0x5589] moov atom not found",
                     "empty.mp4: Invalid data found when processing input",
                     "Unrecognized option 'stats_period'.", "Format image2 is not writable"}));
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
