// The main window on the screen the offscreen platform was given (see tests/CMakeLists.txt):
// every control in reach, the footer always visible.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <vector>

#include "app/main_window.h"
#include "app/vistrel_app.h"
#include "support/qt_printers.h"
#include "support/recording_dialogs.h"
#include "support/tools.h"

namespace vistrel {
namespace {

QRect rect_in(const QWidget* widget, const QWidget* ancestor) {
    return QRect(widget->mapTo(ancestor, QPoint(0, 0)), widget->size());
}

TEST(SmallScreen, EveryControlCanBeReachedAndTheFooterStaysInView) {
    QTemporaryDir dir;
    testing::RecordingDialogs dialogs;
    VistrelApp app(AppEnvironment{dir.path(), dir.path(), true}, dialogs);
    MainWindow& w = app.window();
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    const QSize available = w.screen()->availableGeometry().size();
    SCOPED_TRACE(QStringLiteral("screen %1x%2")
                     .arg(available.width())
                     .arg(available.height())
                     .toStdString());

    if (available.width() >= 1736 && available.height() >= 1120) {
        EXPECT_EQ(w.size(), QSize(1720, 1080));
        EXPECT_EQ(w.minimumSize(), QSize(1560, 1020));
    } else {
        // The window and its frame fit the screen; so does its minimum.
        EXPECT_LE(w.width() + WINDOW_FRAME_ALLOWANCE.width(), available.width());
        EXPECT_LE(w.height() + WINDOW_FRAME_ALLOWANCE.height(), available.height());
        EXPECT_LE(w.minimumWidth() + WINDOW_FRAME_ALLOWANCE.width(), available.width());
        EXPECT_LE(w.minimumHeight() + WINDOW_FRAME_ALLOWANCE.height(), available.height());
    }

    // The footer lies wholly inside the window, whatever the scroll position.
    for (const QPushButton* button :
         {w.start_button, w.cancel_button, w.about_button, w.quit_button, w.paypal_button}) {
        EXPECT_TRUE(w.rect().contains(rect_in(button, &w))) << button->text().toStdString();
    }

    // Every control of the scrolling part can be brought into view.
    QWidget* viewport = w.scroll_area->viewport();
    const std::vector<QWidget*> controls = {
        w.mode_combo,           w.interval_entry,   w.global_output_entry,
        w.global_output_button, w.add_files_button, w.listbox,
        w.progress_bar,         w.status_label,     w.log_text};
    for (QWidget* control : controls) {
        // Scrolled as a user would until the whole control shows (where it can).
        const QRect place = rect_in(control, w.scroll_area->widget());
        const auto scroll_to = [](QScrollBar* bar, int start, int end, int visible) {
            if (end > bar->value() + visible) {
                bar->setValue(end - visible);
            }
            if (start < bar->value()) {
                bar->setValue(start);
            }
        };
        scroll_to(w.scroll_area->verticalScrollBar(), place.top(), place.bottom() + 1,
                  viewport->height());
        scroll_to(w.scroll_area->horizontalScrollBar(), place.left(), place.right() + 1,
                  viewport->width());
        QApplication::processEvents();
        const QRect shown = rect_in(control, viewport).intersected(viewport->rect());
        const std::string which = control->metaObject()->className();
        EXPECT_FALSE(shown.isEmpty()) << which;
        if (control->width() <= viewport->width() && control->height() <= viewport->height()) {
            EXPECT_EQ(shown.size(), control->size()) << which;
        }
    }
    const bool scrolls = w.scroll_area->verticalScrollBar()->maximum() > 0 ||
                         w.scroll_area->horizontalScrollBar()->maximum() > 0;
    EXPECT_EQ(scrolls, available.height() < 1120 || available.width() < 1736);
}

// A folder with the tests' FFmpeg 9 in it, made before the window that looks for it there.
struct ToolsFolder {
    ToolsFolder() { testing::install_ffmpeg9(dir.path()); }
    QTemporaryDir dir;
};

// A window with the tests' FFmpeg 9 beside it, shown on the screen of the run.
class BatchOnScreen : public ::testing::Test {
  protected:
    BatchOnScreen() { w.show(); }

    // A short clip in the list, ready for Start.
    void add_clip() {
        const QString clip = videos.filePath("clip.mp4");
        testing::make_test_video(
            clip,
            {"-f", "lavfi", "-i", "testsrc=duration=2:size=64x48:rate=25", "-pix_fmt", "yuv420p"});
        app.add_paths({clip});
    }

    ToolsFolder app_dir;
    QTemporaryDir videos;
    testing::RecordingDialogs dialogs;
    VistrelApp app{AppEnvironment{app_dir.dir.path(), app_dir.dir.path(), true}, dialogs};
    MainWindow& w = app.window();
};

TEST_F(BatchOnScreen, StartingABatchBringsItsProgressIntoView) {
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    add_clip();
    w.scroll_area->verticalScrollBar()->setValue(0);

    w.start_button->click();
    QApplication::processEvents();
    QWidget* viewport = w.scroll_area->viewport();
    for (const QWidget* shown : {static_cast<const QWidget*>(w.current_file_label),
                                 static_cast<const QWidget*>(w.progress_bar),
                                 static_cast<const QWidget*>(w.status_label)}) {
        EXPECT_TRUE(viewport->rect().contains(rect_in(shown, viewport)))
            << shown->metaObject()->className();
    }
    EXPECT_TRUE(viewport->rect().intersects(rect_in(w.log_text, viewport)));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !app.is_processing(); }, 120000));
}

// After a batch with a failure, the summary and at least eight lines of the log are in view,
// one above the other.
TEST_F(BatchOnScreen, TheLogStaysReadableAfterABatchWithAFailure) {
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    add_clip();
    QFile broken(videos.filePath("broken.mp4"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("this is not a video\n");
    broken.close();
    app.add_paths({broken.fileName()});
    w.scroll_area->verticalScrollBar()->setValue(0);
    w.start_button->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !app.is_processing(); }, 120000));
    ASSERT_TRUE(app.status_var().contains("Failures:"));
    QApplication::processEvents();

    QWidget* viewport = w.scroll_area->viewport();
    const QRect log = rect_in(w.log_text, viewport);
    EXPECT_TRUE(viewport->rect().contains(log));
    EXPECT_TRUE(viewport->rect().contains(rect_in(w.status_area, viewport)));
    EXPECT_FALSE(rect_in(w.status_area, viewport).intersects(log));
    const int lines = w.log_text->viewport()->height() / w.log_text->fontMetrics().lineSpacing();
    EXPECT_GE(lines, 8);
}

TEST_F(BatchOnScreen, StartingABatchNeverScrollsSideways) {
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    // A window narrower than its form, as on an 800 x 600 screen: the progress group is wider
    // than the view.
    w.setMinimumSize(0, 0);
    w.resize(640, 520);
    QScrollBar* across = w.scroll_area->horizontalScrollBar();
    ASSERT_TRUE(QTest::qWaitFor([&] { return across->maximum() > 0; }, 10000));
    add_clip();
    across->setValue(0);
    w.scroll_area->verticalScrollBar()->setValue(0);

    w.start_button->click();
    QApplication::processEvents();
    EXPECT_EQ(across->value(), 0);
    EXPECT_GT(w.scroll_area->verticalScrollBar()->value(), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !app.is_processing(); }, 120000));
}

}  // namespace
}  // namespace vistrel
