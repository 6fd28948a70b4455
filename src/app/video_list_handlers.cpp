// VistrelApp's video list: the Add buttons, drops on the window, removing and clearing.
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <algorithm>
#include <functional>

#include "app/dialogs.h"
#include "app/main_window.h"
#include "app/vistrel_app.h"
#include "core/video_paths.h"

namespace vistrel {

void VistrelApp::list_changed(qsizetype first_new) {
    if (is_processing_) {
        mark_waiting(first_new);  // the batch reaches the videos added while it runs
        show_selected_images();
    } else {
        reset_rows();  // the last batch's states no longer describe this list
    }
}

// Fills and empties the video list. The two Add buttons and drops on the window all end in
// add_paths, which expands the paths, stores the new ones and shows them. The list widget and
// video_files_ must hold the same entries in the same order, because remove_selected uses the
// widget's row numbers for both; any change to one has to be made to the other.
void VistrelApp::add_files() {
    const QStringList chosen = dialogs_.choose_files(
        window_.get(), QStringLiteral("Select one or more video files"),
        {QStringLiteral("Video and animated image files (%1)").arg(video_name_patterns()),
         QStringLiteral("All files (*.*)")});
    add_paths(chosen);  // a cancelled dialog still reports that nothing was added
}

void VistrelApp::add_folder() {
    const auto folder = dialogs_.choose_folder(
        window_.get(), QStringLiteral("Select a folder containing video files"));
    // Unlike add_files, a cancelled dialog leaves the status line as it was.
    if (folder) {
        add_paths({*folder});
    }
}

void VistrelApp::add_paths(const QStringList& paths) {
    const QStringList added = video_files_.add(collect_video_paths(paths));
    window_->listbox->addItems(added);
    list_changed(video_files_.size() - added.size());
    if (added.isEmpty()) {
        set_status(QStringLiteral("No new compatible video files were added."));
    } else {
        set_status(QStringLiteral("Added %1 file(s). Total: %2")
                       .arg(added.size())
                       .arg(video_files_.size()));
    }
}

void VistrelApp::on_drop(const QMimeData& payload) {
    // File managers send file URLs; a plain-text payload is read as a Tcl-style list.
    if (payload.hasUrls()) {
        QStringList paths;
        for (const QUrl& url : payload.urls()) {
            // Links that are not local files are skipped; if none remain, add_paths reports that
            // nothing was added.
            if (url.isLocalFile()) {
                paths.append(url.toLocalFile());
            }
        }
        add_paths(paths);
    } else {
        add_paths(split_dropped_files(payload.text()));
    }
}

bool VistrelApp::eventFilter(QObject* watched, QEvent* event) {
    // Compared by address only: events still arrive while the window is being torn down.
    if (watched != nullptr && watched == drop_area_) {
        if (event->type() == QEvent::DragEnter) {
            auto* drag = static_cast<QDragEnterEvent*>(event);
            // Qt delivers the drop only if the drag was accepted when it entered.
            if (drag->mimeData()->hasUrls() || drag->mimeData()->hasText()) {
                drag->acceptProposedAction();
            }
            return true;
        }
        if (event->type() == QEvent::Drop) {
            auto* drop = static_cast<QDropEvent*>(event);
            on_drop(*drop->mimeData());
            drop->acceptProposedAction();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void VistrelApp::remove_selected() {
    QListWidget* list = window_->listbox;
    QList<int> rows;
    for (const QModelIndex& index : list->selectionModel()->selectedRows()) {
        rows.append(index.row());
    }
    std::sort(rows.begin(), rows.end(), std::greater<>());
    video_files_.remove_at(rows);
    for (const int row : rows) {
        delete list->takeItem(row);
    }
    list_changed(video_files_.size());
    set_status(QStringLiteral("Remaining files: %1").arg(video_files_.size()));
}

void VistrelApp::clear_list() {
    window_->listbox->clear();
    video_files_.clear();
    list_changed(0);
    set_status(QStringLiteral("File list cleared."));
}

}  // namespace vistrel
