/*
 * Drives the window's video list through its buttons, add_paths() and drops on the label, and
 * checks how paths are filtered, merged, removed and reported. The tests create real but empty
 * files in a temporary folder and queue the dialogs' answers before clicking; a click with no
 * answer queued counts as a cancel. Results are read from the list box, in the platform's
 * separators, and from the status line. Some tests also compare the rows with video_files(), since
 * the widget and the app's own list must agree.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QUrl>
#include <memory>

#include "app/main_window.h"
#include "app/vistrel_app.h"
#include "support/qt_printers.h"
#include "support/recording_dialogs.h"

namespace vistrel {
namespace {

using testing::RecordingDialogs;

// The same words answer a repeated video and an unsupported file.
constexpr const char* NONE_ADDED = "No new compatible video files were added.";

class VideoListWindow : public ::testing::Test {
  protected:
    // Kept apart from the videos folder, so nothing stored here can turn up when a test adds that
    // whole folder.
    QTemporaryDir settings;
    QTemporaryDir videos;
    RecordingDialogs dialogs;
    // make_app() uses settings and dialogs, so this member has to be declared after both.
    std::unique_ptr<VistrelApp> app = make_app(true);

    std::unique_ptr<VistrelApp> make_app(bool drop_available) {
        return std::make_unique<VistrelApp>(
            AppEnvironment{settings.path(), settings.path(), drop_available}, dialogs);
    }

    // Creates an empty file and returns its path. The folders come first because open() does not
    // make them. With no content in any of these files, the extension alone decides whether one is
    // accepted.
    QString video(const QString& name) {
        const QString path = QDir(videos.path()).filePath(name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        return path;
    }

    // Paths as the list shows them: in the platform's own separators.
    static QStringList native(const QStringList& paths) {
        QStringList shown;
        for (const QString& path : paths) {
            shown << QDir::toNativeSeparators(path);
        }
        return shown;
    }

    // Reads the widget rather than video_files(), so that a test can compare the two.
    QStringList rows() const {
        QStringList shown;
        for (int i = 0; i < app->window().listbox->count(); ++i) {
            shown << app->window().listbox->item(i)->text();
        }
        return shown;
    }

    // Sends the enter event before the drop, as a real drag does, and expects it to be accepted
    // even when the payload holds no video. The payload stays the caller's; the events only point
    // to it.
    void drop(QMimeData* payload) {
        QLabel* area = app->window().drop_label;
        const QPoint centre = area->rect().center();
        QDragEnterEvent enter(centre, Qt::CopyAction, payload, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(area, &enter);
        EXPECT_TRUE(enter.isAccepted());
        QDropEvent dropped(centre, Qt::CopyAction, payload, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(area, &dropped);
    }
};

TEST_F(VideoListWindow, AddVideoFilesAsksWithBothFiltersAndSkipsWhatIsNotNew) {
    const QString clip = video("clip.mp4");
    const QString notes = video("notes.txt");
    // One video, one unsupported file and the same video again: only the first makes a row. The
    // second answer repeats a path already listed, so it adds nothing.
    dialogs.file_answers.push_back({clip, notes, clip});
    dialogs.file_answers.push_back({clip});
    app->window().add_files_button->click();
    EXPECT_EQ(rows(), native({clip}));
    EXPECT_EQ(app->status_var(), "Added 1 file(s). Total: 1");
    app->window().add_files_button->click();
    EXPECT_EQ(app->status_var(), NONE_ADDED);
    app->window().add_files_button->click();  // cancelled
    EXPECT_EQ(app->status_var(), NONE_ADDED);

    // The cancelled click asked too, so it is counted along with the two answered ones.
    ASSERT_EQ(dialogs.requests.size(), 3u);
    EXPECT_EQ(dialogs.requests[0].title, "Select one or more video files");
    EXPECT_EQ(dialogs.requests[0].text,
              "Video and animated image files (*.mp4 *.mov *.mkv *.avi *.mxf *.wmv *.m4v *.mpg "
              "*.mpeg *.webm *.webp *.mts *.m2ts);;All files (*.*)");
}

TEST_F(VideoListWindow, AddFolderWalksItAndACancelChangesNothing) {
    // The upper-case extension must be accepted, and sub/b.mkv is found only if the walk enters
    // subfolders.
    const QString upper = video("clip.MP4");
    video("notes.txt");
    const QString nested = video("sub/b.mkv");
    app->window().add_folder_button->click();  // cancelled
    EXPECT_EQ(app->status_var(), "Ready");
    dialogs.folder_answers.push_back(videos.path());
    app->window().add_folder_button->click();
    EXPECT_EQ(rows(), native({upper, nested}));
    EXPECT_EQ(app->video_files().all(), rows());
    EXPECT_EQ(app->status_var(), "Added 2 file(s). Total: 2");
    // Index 1, because the cancelled click left request 0.
    EXPECT_EQ(dialogs.requests[1].title, "Select a folder containing video files");
}

TEST_F(VideoListWindow, SlashVariantsAreOneVideoCaseVariantsAreTwo) {
    const QString lower = video("case.mp4");
    const QString upper = video("CASE.mp4");
    // The middle path cleans up to the first one, so three paths give two rows. Case is kept
    // distinct even where the file system would treat both names as one file.
    app->add_paths({lower, videos.path() + "//./case.mp4", upper});
    EXPECT_EQ(rows(), native({lower, upper}));
}

TEST_F(VideoListWindow, RemoveSelectedAndClearList) {
    QStringList five;
    for (int i = 1; i <= 5; ++i) {
        five << video(QStringLiteral("v%1.mp4").arg(i));
    }
    app->add_paths(five);
    QListWidget* list = app->window().listbox;
    // Rows 0, 2 and 3 mix a lone row with two neighbours; removing by index without allowing for
    // the shift would take the wrong ones. v2 and v5 must remain.
    for (int row : {0, 2, 3}) {
        list->item(row)->setSelected(true);
    }
    app->window().remove_selected_button->click();
    EXPECT_EQ(rows(), native({five[1], five[4]}));
    EXPECT_EQ(app->video_files().all(), rows());
    EXPECT_EQ(app->status_var(), "Remaining files: 2");
    app->window().remove_selected_button->click();  // nothing selected
    EXPECT_EQ(app->status_var(), "Remaining files: 2");

    app->window().clear_list_button->click();
    EXPECT_TRUE(rows().isEmpty());
    EXPECT_EQ(app->video_files().size(), 0);
    EXPECT_EQ(app->status_var(), "File list cleared.");
    app->window().clear_list_button->click();
    EXPECT_EQ(app->status_var(), "File list cleared.");
}

TEST_F(VideoListWindow, DroppedFileUrlsAndTextPayloadsAreAdded) {
    const QString spaced = video("My Clips/a b.mp4");
    const QString plain = video("b.mov");
    const QString folder_video = video("dropped folder/c.mkv");

    QMimeData urls;
    // A file, a folder that is searched for videos, and a web address, which adds no row.
    urls.setUrls({QUrl::fromLocalFile(spaced),
                  QUrl::fromLocalFile(videos.path() + "/dropped folder"),
                  QUrl("https://example.com/remote.mp4")});
    drop(&urls);
    EXPECT_EQ(rows(), native({spaced, folder_video}));

    QMimeData text;
    // Braces hold a path with spaces together, while the other path stands bare. The braced one is
    // already listed, so only b.mov is added and the total goes from 2 to 3.
    text.setText("{" + spaced + "} " + plain);
    drop(&text);
    EXPECT_EQ(rows(), native({spaced, folder_video, plain}));
    EXPECT_EQ(app->status_var(), "Added 1 file(s). Total: 3");

    QMimeData not_videos;
    not_videos.setUrls({QUrl::fromLocalFile(video("readme.txt"))});
    drop(&not_videos);
    EXPECT_EQ(app->status_var(), NONE_ADDED);
}

TEST_F(VideoListWindow, WithoutDropSupportTheAreaExplainsAndAcceptsNothing) {
    // The new app is built before the assignment destroys the old one. Widgets of the old window
    // are gone after this line, so the label is fetched only now.
    app = make_app(false);
    QLabel* area = app->window().drop_label;
    EXPECT_TRUE(area->text().startsWith("Drag and drop available if you install "));
    EXPECT_TRUE(area->text().endsWith(" before building"));
    EXPECT_FALSE(area->acceptDrops());
}

}  // namespace
}  // namespace vistrel
