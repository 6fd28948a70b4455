/*
 * Posts events to an app's batch channel by hand, with no batch running, and checks what the
 * window shows once render_batch_events() has applied them. The tests share one path: something is
 * queued with post_status, post_log, post_progress or post_batch, a render call takes it up, and
 * the app's status, log, progress and current-file values are read back. The fixture gives each
 * test its own app over a temporary folder and a recording dialogs object. Message boxes therefore
 * become entries in a list, and a test can run code of its own while a box counts as open.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "app/main_window.h"
#include "app/vistrel_app.h"
#include "support/qt_printers.h"
#include "support/recording_dialogs.h"

namespace vistrel {
namespace {

using testing::RecordingDialogs;

// Both summaries get the same text, so these tests cannot tell which of the two the app uses in a
// given place.
BatchReport ended(const QString& summary) {
    BatchReport report;
    report.summary = summary;
    report.brief_summary = summary;
    return report;
}

class ProgressPump : public ::testing::Test {
  protected:
    // The app takes this folder's path and the dialogs object when it is built, so both have to be
    // declared before it; destruction runs in reverse and ends the app first.
    QTemporaryDir dir;
    RecordingDialogs dialogs;
    std::unique_ptr<VistrelApp> app =
        std::make_unique<VistrelApp>(AppEnvironment{dir.path(), dir.path(), true}, dialogs);
};

TEST_F(ProgressPump, OneRunAppliesEverythingWaitingInOrder) {
    BatchChannel& events = app->batch_events();
    // Each status replaces the one before it, so none of these ten is left at the end, while all
    // ten log lines stay in posting order.
    for (int i = 1; i <= 10; ++i) {
        post_status(events, QStringLiteral("status %1").arg(i));
        post_log(events, QStringLiteral("log %1").arg(i));
    }
    // Goes both ways: it becomes the final status and also the eleventh log line.
    post_logged_status(events, "clip.mp4: GPU failed, retrying on CPU");
    events.post(VideoStartedEvent{1, 2, "clip.mp4"});
    post_progress(events, 140.0);  // kept as posted, not clamped
    app->render_batch_events();

    EXPECT_EQ(app->status_var(), "clip.mp4: GPU failed, retrying on CPU");
    QStringList expected;
    for (int i = 1; i <= 10; ++i) {
        expected << QStringLiteral("log %1").arg(i);
    }
    expected << "clip.mp4: GPU failed, retrying on CPU";
    EXPECT_EQ(app->log_lines(), expected);
    EXPECT_EQ(app->progress_var(), 140.0);
    EXPECT_EQ(app->current_file_var(), "Processing 1/2: clip.mp4");
    // The single render call drained the channel, so nothing is left to be applied twice.
    EXPECT_TRUE(events.take_all().empty());

    // FFmpeg's running account moves the bar and the status line, never the log.
    post_progress(events, 25.0, "clip.mp4: image 3 of 12");
    app->render_batch_events();
    EXPECT_EQ(app->status_var(), "clip.mp4: image 3 of 12");
    EXPECT_EQ(app->progress_var(), 25.0);
    EXPECT_EQ(app->log_lines(), expected);
}

// The status takes the window's width and up to six lines; a longer text scrolls inside it.
TEST_F(ProgressPump, AManyLineSummaryInTheStatusLineScrollsAndOverlapsNothing) {
    MainWindow& w = app->window();
    w.show();
    QStringList failures;
    // Twelve failures after the "Done." line, a blank line and "Failures:" make 15 lines, the
    // number the label's height is checked against below. arg() fills both %1 markers with the
    // same number.
    for (int i = 1; i <= 12; ++i) {
        failures << QStringLiteral("clip%1.mp4: FFmpeg failed on clip%1.mp4.").arg(i);
    }
    post_status(app->batch_events(),
                "Done. Saved 4 JPG file(s) from 12 video(s).\n\nFailures:\n" + failures.join('\n'));
    app->render_batch_events();
    // Qt lays widgets out again through posted events, so the sizes are read only after those have
    // been handled.
    QApplication::processEvents();
    const int line = w.status_label->fontMetrics().lineSpacing();
    EXPECT_GE(w.status_area->height(), 3 * line);
    EXPECT_LE(w.status_area->height(), StatusArea::MAX_LINES * line);
    EXPECT_GE(w.status_label->height(), 15 * line) << "every line is there to scroll to";
    EXPECT_GT(w.status_area->verticalScrollBar()->maximum(), 0);
    EXPECT_GE(w.status_area->width(), w.progress_bar->width());
    EXPECT_LE(w.status_area->geometry().bottom(), w.log_text->geometry().top());
    post_status(app->batch_events(), "Ready again");
    app->render_batch_events();
    // Read without another processEvents(), so the area must already be back to exactly one line
    // when the render call returns.
    EXPECT_EQ(w.status_area->height(), line);
}

TEST_F(ProgressPump, SleepsWhileNoBatchRuns) {
    // An idle window never wakes for the pump; a batch starts it (see the batch tests).
    EXPECT_FALSE(app->progress_pump_running());
    post_status(app->batch_events(), QStringLiteral("posted while idle"));
    // Rendering by hand works without the pump and must not start it.
    app->render_batch_events();
    EXPECT_EQ(app->status_var(), "posted while idle");
    EXPECT_FALSE(app->progress_pump_running());
}

TEST_F(ProgressPump, SummaryBoxHoldsTheFinishUntilItIsClosed) {
    MainWindow& w = app->window();
    w.start_button->setEnabled(false);  // as during a batch
    w.cancel_button->setEnabled(true);
    // Starts as true so that the check below also fails if no box opens and the callback never
    // runs.
    bool start_enabled_while_open = true;
    // Called from inside render_batch_events() while the box is open; the buttons may change over
    // only after it returns.
    dialogs.while_box_open = [&](const testing::DialogRequest&) {
        start_enabled_while_open = w.start_button->isEnabled();
    };
    app->batch_events().post_batch(BatchFinishedEvent{ended("Done. Saved 3 JPG file(s).")});
    app->render_batch_events();

    ASSERT_EQ(dialogs.requests.size(), 1u);
    EXPECT_EQ(dialogs.requests[0].kind, "information");
    EXPECT_EQ(dialogs.requests[0].title, "Finished");
    EXPECT_EQ(dialogs.requests[0].text, "Done. Saved 3 JPG file(s).");
    EXPECT_FALSE(start_enabled_while_open);
    EXPECT_TRUE(w.start_button->isEnabled());
    EXPECT_FALSE(w.cancel_button->isEnabled());
    EXPECT_EQ(app->status_var(), "Done. Saved 3 JPG file(s).");
    EXPECT_EQ(app->current_file_var(), "Batch completed");
    // The text is in both summaries of the report, yet it must be logged just once.
    EXPECT_EQ(app->log_lines(), QStringList({"Done. Saved 3 JPG file(s)."}));
}

TEST_F(ProgressPump, EachEndHasItsOwnBoxAndWords) {
    BatchReport cancelled = ended("Cancelled. Saved 2 PNG file(s) before stopping.");
    // This flag selects the "Cancelled" title and the "Batch cancelled" label; the box is still of
    // the information kind.
    cancelled.cancelled = true;
    BatchReport broken;
    broken.error = "Something broke";
    app->batch_events().post_batch(BatchFinishedEvent{cancelled});
    app->render_batch_events();
    EXPECT_EQ(app->current_file_var(), "Batch cancelled");
    app->batch_events().post_batch(BatchFinishedEvent{broken});
    app->render_batch_events();
    // Only the status line puts "Error: " in front; the box and the log get the bare text.
    EXPECT_EQ(app->status_var(), "Error: Something broke");

    ASSERT_EQ(dialogs.requests.size(), 2u);
    EXPECT_EQ(dialogs.requests[0].kind, "information");
    EXPECT_EQ(dialogs.requests[0].title, "Cancelled");
    EXPECT_EQ(dialogs.requests[1].kind, "error");
    EXPECT_EQ(dialogs.requests[1].title, "Error");
    EXPECT_EQ(dialogs.requests[1].text, "Something broke");
    EXPECT_EQ(app->log_lines(),
              QStringList({"Cancelled. Saved 2 PNG file(s) before stopping.", "Something broke"}));
}

TEST_F(ProgressPump, NothingIsAppliedOnceTheWindowIsGone) {
    app->window().show();
    // Both events are still waiting when the window closes. The render call must then open no box
    // and leave the status at its starting "Ready".
    post_status(app->batch_events(), QStringLiteral("late"));
    app->batch_events().post_batch(BatchFinishedEvent{ended("late")});
    app->window().close();
    app->render_batch_events();
    EXPECT_EQ(app->status_var(), "Ready");
    EXPECT_TRUE(dialogs.requests.empty());
    app.reset();  // the pump's timer dies with the application object
}

TEST_F(ProgressPump, ABoxClosedAfterTheWindowWentAwayDropsTheRest) {
    app->window().show();
    // Closes the window from within the box, so render_batch_events() resumes with its window gone
    // and a status still queued.
    dialogs.while_box_open = [this](const testing::DialogRequest&) { app->window().close(); };
    app->batch_events().post_batch(BatchFinishedEvent{ended("Done.")});
    // Queued behind the finish, so it would replace "Done." if rendering carried on after the box.
    post_status(app->batch_events(), QStringLiteral("after the box"));
    app->render_batch_events();
    EXPECT_EQ(app->status_var(), "Done.");                 // said before the box opened
    EXPECT_TRUE(app->window().start_button->isEnabled());  // never locked: no batch ran
}

}  // namespace
}  // namespace vistrel
