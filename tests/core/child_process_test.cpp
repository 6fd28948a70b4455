/*
 * Runs real child processes through ChildProcess and run_child(), with a helper program whose
 * arguments script what it writes, how long it sleeps and how it exits. The order of use is
 * start(), then read_error_line() until it gives nothing, then wait() for the exit code and
 * standard output; another thread may ask for termination meanwhile. LineSplitter, which cuts byte
 * chunks into lines, and the text decoding are also tested alone.
 */
#include "core/child_process.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <thread>

#include "core/errors.h"
#include "support/qt_printers.h"

namespace vistrel {
namespace {

const QString STAND_IN = QStringLiteral(VISTREL_STAND_IN);

// With finish false, text after the last line end stays in the splitter and is not returned, as
// the "partial" case shows.
std::vector<QByteArray> split(const std::vector<QByteArray>& chunks, bool finish = true) {
    LineSplitter splitter;
    for (const QByteArray& chunk : chunks) {
        splitter.feed(chunk);
    }
    if (finish) {
        splitter.finish();
    }
    std::vector<QByteArray> lines;
    while (auto line = splitter.take_line()) {
        lines.push_back(*line);
    }
    return lines;
}

TEST(LineSplitter, LfCrLfAndLoneCrEachEndOneLine) {
    using L = std::vector<QByteArray>;
    EXPECT_EQ(split({"a\nb\r\nc\rd"}), (L{"a", "b", "c", "d"}));
    // A CR LF pair may be torn between two chunks: the LF that opens the second chunk belongs to
    // the CR before it and must not add an empty line.
    EXPECT_EQ(split({"frame=1\r", "\nframe=2\r", "frame=3\r\n"}),
              (L{"frame=1", "frame=2", "frame=3"}));
    EXPECT_EQ(split({"out_time", "_ms=5", "00\n"}), (L{"out_time_ms=500"}));
    // Read as LF, CR LF, CR: three empty lines, and finish() adds none after them.
    EXPECT_EQ(split({"\n\r\n\r"}), (L{"", "", ""}));
    EXPECT_EQ(split({"partial"}, false), L{});
}

TEST(ChildProcess, ReadsErrorLinesAndExitCode) {
    ChildProcess child;
    child.start(STAND_IN, {"run", "err:one\\rtwo\\r\\nthr\\xffee\\n", "out:out", "exit:3"});
    std::vector<QString> lines;
    while (auto line = child.read_error_line()) {
        lines.push_back(decode_utf8_lenient(*line));
    }
    // The byte FF is not valid UTF-8 and becomes U+FFFD, written here as EF BF BD. The literal is
    // split because "ee" would otherwise be read as more digits of the last escape.
    EXPECT_EQ(lines, (std::vector<QString>{"one", "two",
                                           QString::fromUtf8("thr\xEF\xBF\xBD"
                                                             "ee")}));
    const ChildResult result = child.wait();
    EXPECT_EQ(result.exit_code, 3);
    EXPECT_FALSE(result.succeeded());
    EXPECT_EQ(result.standard_output, "out");
}

TEST(ChildProcess, StopsPromptlyWhenAnotherThreadAsks) {
    // Each child says it is running (and, for the second, deaf to the polite stop) before the
    // other thread asks.
    for (const QStringList& script : {QStringList{"run", "err:ready\\n", "sleep:30000"},
                                      QStringList{"run", "ignore-term", "err:ready\\n", "hang"}}) {
        ChildProcess child;
        child.start(STAND_IN, script);
        EXPECT_EQ(child.read_error_line(), QByteArray("ready"));
        QElapsedTimer clock;
        clock.start();
        // The request arrives while this thread waits in read_error_line(), which must then return
        // nothing. The first child would sleep 30 s, so a request without effect breaks the 10 s
        // limit below.
        std::thread canceller([&child] { child.request_termination(); });
        EXPECT_FALSE(child.read_error_line().has_value());
        const ChildResult result = child.wait();
        // Joined before child goes out of scope, because the thread holds a reference to it.
        canceller.join();
        EXPECT_TRUE(result.crashed) << script.join(' ').toStdString();
        // A hang would be caught here, not speed.
        EXPECT_LT(clock.elapsed(), 10000) << script.join(' ').toStdString();
    }
}

TEST(ChildProcess, ProgramsThatCannotStartReportThePlatformsText) {
    try {
        run_child("/nonexistent/ffmpeg9", {"-version"});
        FAIL();
    } catch (const PipelineError& error) {
        EXPECT_FALSE(error.message().isEmpty());
    }
    const ChildResult result = run_child(STAND_IN, {"run", "out:hi\\n", "err:err\\n"});
    EXPECT_TRUE(result.succeeded());
    EXPECT_EQ(result.standard_output, "hi\n");
    EXPECT_EQ(result.standard_error, "err\n");
}

TEST(ChildProcess, ChildrenStartWithoutAConsoleWindow) {
    // A console program started plainly on Windows opens a console window of its own: FFmpeg's
    // would flash up over the window at every run.
    EXPECT_EQ(run_child(STAND_IN, {"run", "report-console"}).standard_output, "no console\n");
}

TEST(TextDecoding, LineEndsAndEncodings) {
    EXPECT_EQ(normalize_line_ends("a\r\nb\rc\n"), "a\nb\nc\n");
    EXPECT_EQ(decode_utf8_lenient("ok\xff"), QString::fromUtf8("ok\xEF\xBF\xBD"));
}

}  // namespace
}  // namespace vistrel
