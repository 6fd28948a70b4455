#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "app/image_strip.h"
#include "app/main_window.h"
#include "app/video_rows.h"
#include "app/vistrel_app.h"
#include "support/qt_printers.h"
#include "support/recording_dialogs.h"
#include "support/tools.h"

namespace vistrel {
namespace {

using testing::RecordingDialogs;

class BatchWindow : public ::testing::Test {
  protected:
    QTemporaryDir app_dir;
    QTemporaryDir videos;
    RecordingDialogs dialogs;
    std::unique_ptr<VistrelApp> app;

    // `twists` selects how the installed FFmpeg misbehaves or slows down. FFmpeg goes into the
    // folder before the app is built on it. The interval of 1 sets the image counts the tests
    // expect: a clip of 2 seconds gives two images, at 0 s and 1 s.
    void open(const QStringList& twists = {}) {
        testing::install_ffmpeg9(app_dir.path(), twists);
        app = std::make_unique<VistrelApp>(AppEnvironment{app_dir.path(), app_dir.path(), true},
                                           dialogs);
        app->window().show();
        app->window().interval_entry->setText("1");
    }

    // The length in whole seconds is also the number of images the clip yields at the interval of
    // 1 that `open` sets.
    QString video(const QString& name, int seconds = 2) {
        const QString path = videos.filePath(name);
        testing::make_test_video(
            path, {"-f", "lavfi", "-i",
                   QStringLiteral("testsrc=duration=%1:size=64x48:rate=25").arg(seconds),
                   "-pix_fmt", "yuv420p"});
        return path;
    }

    // Bare file names in name order, which for timecode names is also time order. A folder that
    // does not exist gives an empty list just as an empty one does, so tests that care about the
    // folder itself ask `exists()`.
    QStringList images_of(const QString& base) {
        return QDir(videos.filePath(base + " - extracted images"))
            .entryList(QDir::Files, QDir::Name);
    }

    // The state a row of the list shows beside its path.
    QString row_text(int row) const {
        return app->window().listbox->item(row)->data(ROW_STATE_TEXT_ROLE).toString();
    }

    // Runs the event loop until the batch's summary box has been shown and answered.
    testing::DialogRequest wait_for_summary() {
        // The box is recorded while the batch still counts as running, so the wait also needs
        // `is_processing()` to turn false; otherwise the controls would be checked while still
        // locked. Opened links are recorded in the same list and are not taken for the summary.
        const bool shown = QTest::qWaitFor(
            [this] {
                return !dialogs.requests.empty() && dialogs.requests.back().kind != "url" &&
                       !app->is_processing();
            },
            120000);
        // A fatal assertion cannot be used in a function that returns a value, so a timeout is
        // noted here and the next line avoids calling `back()` on an empty list.
        EXPECT_TRUE(shown);
        return dialogs.requests.empty() ? testing::DialogRequest{} : dialogs.requests.back();
    }
};

// A file that is no video fails alone: the clips before and after it still give two images each, 2
// + 2 = 4, and the failed file still counts among the 3 videos.
TEST_F(BatchWindow, ThreeVideosOneOfThemNotAVideo) {
    open();
    const QString first = video("first.mp4");
    QFile fake(videos.filePath("fake.mp4"));
    ASSERT_TRUE(fake.open(QIODevice::WriteOnly));
    fake.write("this is not a video\n");
    fake.close();
    const QString third = video("third.mov");
    app->add_paths({first, videos.filePath("fake.mp4"), third});

    MainWindow& w = app->window();
    // Starts as false, so the test also fails if the hook below is never called.
    bool locked_while_summary_open = false;
    dialogs.while_box_open = [&](const testing::DialogRequest&) {
        locked_while_summary_open = !w.start_button->isEnabled() && w.cancel_button->isEnabled() &&
                                    !w.mode_combo->isEnabled() && !w.interval_entry->isEnabled() &&
                                    !w.quality_percent_entry->isEnabled();
    };
    EXPECT_FALSE(app->progress_pump_running());
    w.start_button->click();
    // Read straight after the click, before the event loop turns again and progress from the batch
    // can replace the text.
    EXPECT_EQ(app->status_var(), "Starting...");
    EXPECT_TRUE(QFile::exists(app_dir.filePath("vistrel_settings.json")));
    // The pump runs on its own while the batch does, and sleeps again at its end.
    EXPECT_TRUE(app->progress_pump_running());
    const auto summary = wait_for_summary();
    EXPECT_FALSE(app->progress_pump_running());

    EXPECT_EQ(summary.kind, "information");
    EXPECT_EQ(summary.title, "Finished");
    // Names carry hours, minutes, seconds and milliseconds. The clip ends at 2 s, so there is no
    // image for 00-00-02-000.
    EXPECT_EQ(images_of("first"),
              QStringList({"first_00-00-00-000.jpg", "first_00-00-01-000.jpg"}));
    EXPECT_EQ(images_of("third"),
              QStringList({"third_00-00-00-000.jpg", "third_00-00-01-000.jpg"}));
    // Only the beginning is compared, because the box goes on after the failure list, whereas the
    // status line further down ends there and is compared whole.
    EXPECT_TRUE(
        summary.text.startsWith("Done. Saved 4 JPG file(s) from 3 video(s).\n\nFailures:\n"
                                "fake.mp4: FFmpeg could not read fake.mp4 as a video: Invalid "
                                "data found when processing input.\n\n"))
        << summary.text.toStdString();
    EXPECT_TRUE(locked_while_summary_open);
    EXPECT_TRUE(w.start_button->isEnabled());
    EXPECT_FALSE(w.cancel_button->isEnabled());
    EXPECT_TRUE(w.mode_combo->isEnabled());
    EXPECT_TRUE(w.interval_entry->isEnabled());
    EXPECT_TRUE(w.quality_percent_entry->isEnabled());
    EXPECT_EQ(app->current_file_var(), "Batch completed");
    // The status line gives each failure by its cause; FFmpeg's lines are in the log and box.
    EXPECT_EQ(app->status_var(),
              "Done. Saved 4 JPG file(s) from 3 video(s).\n\nFailures:\nfake.mp4: FFmpeg could "
              "not read fake.mp4 as a video: Invalid data found when processing input.");
    // A failed video counts as dealt with, so the bar still reaches its end.
    EXPECT_EQ(app->progress_var(), 100.0);

    const QStringList log = app->log_lines();
    // Fatal, so that the fixed indexes below cannot run past the end of a short log.
    ASSERT_GE(log.size(), 4);
    EXPECT_EQ(log[0], "Batch started with 3 video(s).");
    EXPECT_TRUE(log[1].startsWith("ffmpeg version 9.0.0-vistrel-test-"));
    EXPECT_TRUE(log[2].startsWith("FFmpeg 9 hardware APIs: "));
    for (const char* line :
         {"first.mp4: starting with GPU decode", "fake.mp4: starting with GPU decode",
          "fake.mp4: FFmpeg could not read fake.mp4 as a video: Invalid data found when "
          "processing input."}) {
        // `contains` on the list matches a whole entry, while `filter` below finds the words
        // anywhere inside one.
        EXPECT_TRUE(log.contains(line)) << line;
    }
    // An unreadable file is not put down to the GPU, so no video here may report a retry on the
    // CPU.
    EXPECT_TRUE(log.filter("GPU failed").isEmpty()) << log.join('\n').toStdString();
}

// The user's first batch with a broken video last: each row tells how its video ended, the bar
// ends full, and the images, the folder and the contact sheet are a click away.
TEST_F(BatchWindow, TheRowsTellEachVideosEndAndOpenItsResults) {
    open();
    app->options().set_flag(Opt::generate_contact_sheet_var, true);
    QFile broken(videos.filePath("broken.mp4"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("this is not a video\n");
    broken.close();
    app->add_paths({video("first.mp4"), video("second.mp4", 3), broken.fileName()});
    MainWindow& w = app->window();
    w.start_button->click();
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(row_text(row), "Waiting");
    }
    wait_for_summary();

    EXPECT_EQ(row_text(0), "Done: 2 images saved");
    EXPECT_EQ(row_text(1), "Done: 3 images saved");
    EXPECT_EQ(row_text(2),
              "Failed: FFmpeg could not read broken.mp4 as a video: Invalid data found when "
              "processing input.");
    QListWidgetItem* failed = w.listbox->item(2);
    const QString listed = QDir::toNativeSeparators(broken.fileName());
    EXPECT_EQ(failed->text(), listed);  // the path stays as it was listed
    EXPECT_TRUE(failed->toolTip().contains("moov atom not found"))
        << failed->toolTip().toStdString();
    EXPECT_EQ(failed->data(Qt::AccessibleTextRole).toString(), listed + ": " + row_text(2));
    EXPECT_EQ(w.progress_bar->value(), w.progress_bar->maximum());

    // The strip shows the selected video's contact sheet, then its images in order.
    w.listbox->setCurrentRow(1);
    const QString second_folder = videos.filePath("second - extracted images");
    QStringList second_images;
    for (const QString& name : images_of("second")) {
        second_images << second_folder + "/" + name;
    }
    const QStringList shown = w.image_strip->thumbnails().images();
    ASSERT_EQ(shown.size(), 4) << shown.join(' ').toStdString();
    ASSERT_TRUE(app->row_state(1)->contact_sheet.has_value());
    EXPECT_EQ(shown[0], *app->row_state(1)->contact_sheet);
    EXPECT_EQ(shown.mid(1), second_images);
    EXPECT_EQ(w.images_label->text(), "Images of second.mp4 (3)");
    // A thumbnail is read once it is in view, and a click opens its image.
    const QModelIndex first_image = w.image_strip->model()->index(1, 0);
    w.image_strip->scrollTo(first_image);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    w.image_strip->grab();  // the offscreen screen draws only when asked
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return w.image_strip->thumbnails().has_thumbnail(1); }, 60000));
    EXPECT_FALSE(
        w.image_strip->model()->data(first_image, Qt::DecorationRole).value<QImage>().isNull());

    dialogs.requests.clear();
    QTest::mouseClick(w.image_strip->viewport(), Qt::LeftButton, {},
                      w.image_strip->visualRect(first_image).center());
    // A double-click is a press, a release, then the second press an item view takes.
    const QPoint second_row = w.listbox->visualItemRect(w.listbox->item(1)).center();
    QTest::mouseClick(w.listbox->viewport(), Qt::LeftButton, {}, second_row);
    QTest::mouseDClick(w.listbox->viewport(), Qt::LeftButton, {}, second_row);
    for (const int row : {0, 2}) {  // Enter too; a failed video has no folder to open
        w.listbox->setCurrentRow(row);
        QTest::keyClick(w.listbox, Qt::Key_Return);
    }
    ASSERT_EQ(dialogs.requests.size(), 3u);
    EXPECT_EQ(dialogs.requests[0].kind, "open");
    EXPECT_EQ(dialogs.requests[0].text, second_images[0]);
    EXPECT_EQ(dialogs.requests[1].text, second_folder);
    EXPECT_EQ(dialogs.requests[2].text, videos.filePath("first - extracted images"));

    // The row's menu offers what the video has: its folder and its sheet, no review video.
    emit w.listbox->customContextMenuRequested(
        w.listbox->visualItemRect(w.listbox->item(0)).center());
    auto* menu = w.listbox->findChild<QMenu*>();
    ASSERT_NE(menu, nullptr);
    QStringList offered;
    for (QAction* action : menu->actions()) {
        offered << action->text();
    }
    EXPECT_EQ(offered, QStringList({"Open images folder", "Open contact sheet"}));
    menu->actions().at(1)->trigger();
    ASSERT_TRUE(app->row_state(0)->contact_sheet.has_value());
    EXPECT_TRUE(QFileInfo(*app->row_state(0)->contact_sheet).isFile());
    EXPECT_EQ(dialogs.requests.back().text, *app->row_state(0)->contact_sheet);
    menu->close();

    // A change to the list starts the states afresh.
    app->add_paths({video("third.mp4")});
    EXPECT_EQ(row_text(0), "");
    EXPECT_TRUE(w.image_strip->thumbnails().images().isEmpty());
}

// With this twist the GPU attempt fails and the CPU attempt delivers both images. The summary is
// compared whole, which shows that a failure made good by the retry is not listed under
// "Failures".
TEST_F(BatchWindow, GpuFailureIsRetriedOnTheCpu) {
    open({"fail_hwaccel"});
    app->add_paths({video("clip.mp4")});
    app->window().start_button->click();
    const auto summary = wait_for_summary();
    EXPECT_EQ(summary.text, "Done. Saved 2 JPG file(s) from 1 video(s).");
    const QStringList log = app->log_lines();
    EXPECT_TRUE(log.contains("FFmpeg 9 hardware APIs: cuda"));
    EXPECT_TRUE(log.contains("clip.mp4: GPU failed, retrying on CPU"));
    EXPECT_EQ(images_of("clip").size(), 2);
}

TEST_F(BatchWindow, ExistingImagesAreReusedWithBypassOn) {
    open();
    const QString clip = video("clip.mp4");
    QDir().mkpath(videos.filePath("clip - extracted images"));
    QFile kept(videos.filePath("clip - extracted images/clip_00-00-00-000.jpg"));
    ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
    kept.write("earlier");
    kept.close();
    app->window().bypass_existing_check->click();
    app->add_paths({clip});
    app->window().start_button->click();
    EXPECT_EQ(wait_for_summary().text, "Done. Saved 1 JPG file(s) from 1 video(s).");
    EXPECT_TRUE(app->log_lines().contains("clip.mp4: reusing 1 existing extracted file(s)"));
    EXPECT_FALSE(app->log_lines().contains("clip.mp4: starting with GPU decode"));
    EXPECT_EQ(images_of("clip"), QStringList({"clip_00-00-00-000.jpg"}));
    EXPECT_EQ(row_text(0), "Skipped: 1 image reused");
}

// The box ticked in the window reaches the images: the phone's date, camera and the still's
// origin are in the file (read back field by field in the batch tests).
TEST_F(BatchWindow, TheVideosOriginGoesIntoTheImagesWhenTicked) {
    open();
    const QString clip = videos.filePath("IMG_0042.MOV");
    // Without `use_metadata_tags` FFmpeg's MOV writer drops keys it does not know, such as these
    // two, and the clip would carry no origin to pass on.
    testing::make_test_video(
        clip, {"-f", "lavfi", "-i", "testsrc=duration=1:size=64x48:rate=25", "-metadata",
               "com.apple.quicktime.creationdate=2023-06-10T14:03:22+0200", "-metadata",
               "com.apple.quicktime.model=iPhone 14 Pro", "-movflags", "use_metadata_tags",
               "-pix_fmt", "yuv420p"});
    app->window().image_metadata_check->click();
    app->add_paths({clip});
    app->window().start_button->click();
    EXPECT_EQ(wait_for_summary().text, "Done. Saved 1 JPG file(s) from 1 video(s).");
    QFile image(videos.filePath("IMG_0042 - extracted images/IMG_0042_00-00-00-000.jpg"));
    ASSERT_TRUE(image.open(QIODevice::ReadOnly));
    const QByteArray bytes = image.readAll();
    // The date appears in Exif form with the clock time of the recording: 14:03:22+0200 stays
    // 14:03:22 and is not shifted to UTC.
    for (const char* written : {"2023:06:10 14:03:22", "iPhone 14 Pro",
                                "https://vistrel.org/ns/origin/1.0/", "IMG_0042.MOV"}) {
        EXPECT_TRUE(bytes.contains(written)) << written;
    }
}

TEST_F(BatchWindow, CancelDuringTheSecondOfThreeVideos) {
    open({"realtime"});
    app->add_paths({video("a.mp4", 1), video("b.mp4", 20), video("c.mp4", 1)});
    app->window().start_button->click();
    ASSERT_TRUE(QTest::qWaitFor(
        [this] { return app->current_file_var() == "Processing 2/3: b.mp4"; }, 60000));
    // FFmpeg is under way on b.mp4 once its first image stands.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !images_of("b").isEmpty(); }, 60000));
    // Meanwhile the rows follow the batch, and the strip shows the images saved last.
    EXPECT_EQ(row_text(0), "Done: 1 image saved");
    EXPECT_TRUE(row_text(1).startsWith("Extracting ")) << row_text(1).toStdString();
    EXPECT_EQ(row_text(2), "Waiting");
    EXPECT_EQ(app->window().image_strip->thumbnails().images(),
              QStringList({videos.filePath("a - extracted images/a_00-00-00-000.jpg")}));
    QElapsedTimer clock;
    clock.start();
    app->window().cancel_button->click();
    EXPECT_EQ(app->status_var(), "Cancelling...");
    const auto summary = wait_for_summary();
    EXPECT_LT(clock.elapsed(), 60'000);  // catches a hang only
    EXPECT_EQ(summary.title, "Cancelled");
    EXPECT_EQ(summary.text, "Cancelled. Saved 1 JPG file(s) before stopping.");
    EXPECT_EQ(app->current_file_var(), "Batch cancelled");
    EXPECT_EQ(images_of("a").size(), 1);
    // The bar stays where the batch stopped, and the rows say what was done.
    QProgressBar* bar = app->window().progress_bar;
    EXPECT_GE(bar->value(), 33);
    EXPECT_LT(bar->value(), 67);
    EXPECT_EQ(row_text(0), "Done: 1 image saved");
    EXPECT_EQ(row_text(1), "Cancelled");
    EXPECT_EQ(row_text(2), "Not started");
    // The stopped video's temporary images and the folder it made for them are gone.
    EXPECT_FALSE(QDir(videos.filePath("b - extracted images")).exists());
    EXPECT_FALSE(QDir(videos.filePath("c - extracted images")).exists());
    EXPECT_TRUE(app->window().start_button->isEnabled());
}

// Both refusals come at once from the click, with no event loop needed. The first app finds no
// FFmpeg; the second is built after the installation and gets as far as noticing the empty list.
// Both share `dialogs`, so the two boxes stand in one list in that order.
TEST_F(BatchWindow, StartRefusesWithItsDialogs) {
    app =
        std::make_unique<VistrelApp>(AppEnvironment{app_dir.path(), app_dir.path(), true}, dialogs);
    app->window().start_button->click();
    testing::install_ffmpeg9(app_dir.path());
    app =
        std::make_unique<VistrelApp>(AppEnvironment{app_dir.path(), app_dir.path(), true}, dialogs);
    app->window().start_button->click();
    ASSERT_EQ(dialogs.requests.size(), 2u);
    EXPECT_EQ(dialogs.requests[0].kind, "error");
    EXPECT_EQ(dialogs.requests[0].title, "FFmpeg not found");
    EXPECT_EQ(dialogs.requests[1].kind, "warning");
    EXPECT_EQ(dialogs.requests[1].title, "No files");
    EXPECT_FALSE(app->is_processing());
    EXPECT_TRUE(app->ffmpeg_runtime().has_value());
    // A refused start leaves no settings file, unlike one that gets under way.
    EXPECT_FALSE(QFile::exists(app_dir.filePath("vistrel_settings.json")));
}

// The output option is read when a video's turn comes, not once at the start: a.mp4 keeps its 3
// images, and b.mp4 fails because the box was ticked in the meantime.
TEST_F(BatchWindow, AGlobalFolderTickedMidBatchWithoutAPathFailsTheNextVideos) {
    open({"realtime"});
    app->add_paths({video("a.mp4", 3), video("b.mp4", 1)});
    app->window().start_button->click();
    ASSERT_TRUE(QTest::qWaitFor(
        [this] { return app->current_file_var() == "Processing 1/2: a.mp4"; }, 60000));
    // Still usable during a batch; its path entry comes back with it, blank.
    ASSERT_TRUE(app->window().global_output_check->isEnabled());
    app->window().global_output_check->click();
    EXPECT_TRUE(app->window().global_output_entry->isEnabled());
    const auto summary = wait_for_summary();
    EXPECT_EQ(summary.text,
              "Done. Saved 3 JPG file(s) from 2 video(s).\n\nFailures:\n"
              "b.mp4: Choose a global output folder or uncheck the option.");
    // A blank path must not be taken as relative, which would put the images in the current folder
    // or the program's own.
    EXPECT_FALSE(QFileInfo::exists(QDir::current().filePath("b - extracted images")));
    EXPECT_FALSE(QFileInfo::exists(app_dir.filePath("b - extracted images")));
    // The batch's locks come off by the same rules: the path entry follows its check box.
    EXPECT_TRUE(app->window().global_output_entry->isEnabled());
    EXPECT_TRUE(app->window().mode_combo->isEnabled());
}

// The clip of 30 seconds keeps FFmpeg busy well past the first image, so the close falls in the
// middle of its work.
TEST_F(BatchWindow, ClosingTheWindowMidBatchStopsFFmpegAtOnce) {
    open({"realtime"});
    const QString long_video = video("long.mp4", 30);
    app->add_paths({long_video});
    app->window().start_button->click();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !images_of("long").isEmpty(); }, 60000));
    app->window().close();
    QElapsedTimer clock;
    clock.start();
    // The program waits 0.9 s before it ends regardless; here the worker gets all the time a
    // busy machine needs, and must be done with FFmpeg and its leftovers by then.
    EXPECT_TRUE(app->stop_batch_for_exit(std::chrono::seconds(60)));
    EXPECT_LT(clock.elapsed(), 60'000);
    // Nothing of the stopped run is left: not its temporary images, not the folder it made.
    EXPECT_FALSE(QDir(videos.filePath("long - extracted images")).exists());
    // No FFmpeg is left that could write images for that video.
    EXPECT_EQ(testing::running_variant_ffmpegs(app_dir.path()), QList<qint64>());
}

}  // namespace
}  // namespace vistrel
