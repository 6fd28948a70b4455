#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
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

class ProgressPump : public ::testing::Test {
  protected:
    QTemporaryDir dir;
    RecordingDialogs dialogs;
    std::unique_ptr<VistrelApp> app =
        std::make_unique<VistrelApp>(AppEnvironment{dir.path(), dir.path(), true}, dialogs);
};

TEST_F(ProgressPump, OneRunAppliesEverythingWaitingInOrder) {
    for (int i = 1; i <= 10; ++i) {
        app->queue_status(QStringLiteral("status %1").arg(i));
        app->queue_log(QStringLiteral("log %1").arg(i));
    }
    app->progress_queue().post({QStringLiteral("mystery"), QStringLiteral("x"), {}, {}});
    app->queue_progress(140.0);  // kept as posted, not clamped
    app->queue_current_file(QStringLiteral("clip.mp4 (1/1)"));
    app->process_progress_queue();

    EXPECT_EQ(app->status_var(), "status 10");
    QStringList expected;
    for (int i = 1; i <= 10; ++i) {
        expected << QStringLiteral("log %1").arg(i);
    }
    EXPECT_EQ(app->log_lines(), expected);
    EXPECT_EQ(app->progress_var(), 140.0);
    EXPECT_EQ(app->current_file_var(), "clip.mp4 (1/1)");
    EXPECT_TRUE(app->progress_queue().take_all().empty());
}

TEST_F(ProgressPump, AManyLineSummaryInTheStatusLineOverlapsNothing) {
    MainWindow& w = app->window();
    w.show();
    QStringList failures;
    for (int i = 1; i <= 12; ++i) {
        failures << QStringLiteral("clip%1.mp4: FFmpeg failed on clip%1.mp4.").arg(i);
    }
    app->queue_status("Done. Saved 4 JPG file(s) from 12 video(s).\n\nFailures:\n" +
                      failures.join('\n'));
    app->process_progress_queue();
    QApplication::processEvents();
    const int line = w.status_label->fontMetrics().lineSpacing();
    EXPECT_GE(w.status_label->height(), 3 * line);
    EXPECT_LE(w.status_label->height(), 6 * line);
    EXPECT_LE(w.status_label->geometry().bottom(), w.log_text->geometry().top());
    app->queue_status("Ready again");
    app->process_progress_queue();
    EXPECT_EQ(w.status_label->height(), line);
}

TEST_F(ProgressPump, SleepsWhileNoBatchRuns) {
    // An idle window never wakes for the pump; a batch starts it (see the batch tests).
    EXPECT_FALSE(app->progress_pump_running());
    app->queue_status(QStringLiteral("posted while idle"));
    app->process_progress_queue();
    EXPECT_EQ(app->status_var(), "posted while idle");
    EXPECT_FALSE(app->progress_pump_running());
}

TEST_F(ProgressPump, SummaryBoxHoldsTheFinishUntilItIsClosed) {
    MainWindow& w = app->window();
    w.start_button->setEnabled(false);  // as during a batch
    w.cancel_button->setEnabled(true);
    bool start_enabled_while_open = true;
    dialogs.while_box_open = [&](const testing::DialogRequest&) {
        start_enabled_while_open = w.start_button->isEnabled();
    };
    queue_done_message(app->progress_queue(), "Finished", "Done. Saved 3 JPG file(s).");
    queue_error_message(app->progress_queue(), "Error", "Something broke");
    queue_finish(app->progress_queue());
    app->process_progress_queue();

    ASSERT_EQ(dialogs.requests.size(), 2u);
    EXPECT_EQ(dialogs.requests[0].kind, "information");
    EXPECT_EQ(dialogs.requests[0].title, "Finished");
    EXPECT_EQ(dialogs.requests[1].kind, "error");
    EXPECT_FALSE(start_enabled_while_open);
    EXPECT_TRUE(w.start_button->isEnabled());
    EXPECT_FALSE(w.cancel_button->isEnabled());
    EXPECT_EQ(app->log_lines(), QStringList({"Done. Saved 3 JPG file(s).", "Something broke"}));
}

TEST_F(ProgressPump, NothingIsAppliedOnceTheWindowIsGone) {
    app->window().show();
    app->queue_status(QStringLiteral("late"));
    queue_done_message(app->progress_queue(), "Finished", "late");
    app->window().close();
    app->process_progress_queue();
    EXPECT_EQ(app->status_var(), "Ready");
    EXPECT_TRUE(dialogs.requests.empty());
    app.reset();  // the pump's timer dies with the application object
}

TEST_F(ProgressPump, ABoxClosedAfterTheWindowWentAwayDropsTheRest) {
    app->window().show();
    dialogs.while_box_open = [this](const testing::DialogRequest&) { app->window().close(); };
    queue_done_message(app->progress_queue(), "Finished", "Done.");
    app->queue_status(QStringLiteral("after the box"));
    app->process_progress_queue();
    EXPECT_EQ(app->status_var(), "Ready");
}

}  // namespace
}  // namespace vistrel
