// VistrelApp's rows of the video list: each video's state as the batch goes, the selected
// video's images in the strip, and its folder, contact sheet and review video a click away.
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QMenu>

#include "app/dialogs.h"
#include "app/image_strip.h"
#include "app/main_window.h"
#include "app/vistrel_app.h"

namespace vistrel {

namespace {

// Keeps one VideoRowState per list entry and copies what a row shows of it into the list item's
// data roles, from which the delegate paints. States are keyed by the entry's id, not its row, so
// they stay with their video when rows are removed during a batch. A batch drives them through
// video_began, then video_progress and images_saved, which carry no id and act on current_video_,
// then video_ended, whose report names its video. The image strip is filled from the same map.
VideoRowState::Kind kind_of(VideoReport::Outcome outcome) {
    switch (outcome) {
        case VideoReport::Outcome::done:
            return VideoRowState::Kind::done;
        case VideoReport::Outcome::reused:
            return VideoRowState::Kind::skipped;
        case VideoReport::Outcome::failed:
            return VideoRowState::Kind::failed;
        case VideoReport::Outcome::cancelled:
            return VideoRowState::Kind::cancelled;
        case VideoReport::Outcome::not_started:
            break;
    }
    return VideoRowState::Kind::not_started;
}

// What the strip shows of a video: its contact sheet first, then its images.
QStringList strip_images(const VideoRowState& state) {
    QStringList images;
    if (state.contact_sheet) {
        images << *state.contact_sheet;
    }
    return images + state.images;
}

}  // namespace

// Gives null when the row has no id or its video has no state yet. The pointer aims into
// row_states_ and is good until that entry goes, as when reset_rows clears the map.
const VideoRowState* VistrelApp::row_state(int row) const {
    const auto id = video_files_.id_at(row);
    if (!id) {
        return nullptr;
    }
    const auto it = row_states_.find(*id);
    return it == row_states_.end() ? nullptr : &it->second;
}

void VistrelApp::reset_rows() {
    row_states_.clear();
    current_video_.reset();
    last_saved_video_.reset();
    QListWidget* list = window_->listbox;
    for (int row = 0; row < list->count(); ++row) {
        QListWidgetItem* item = list->item(row);
        for (const int role :
             {ROW_STATE_TEXT_ROLE, ROW_STATE_KIND_ROLE, static_cast<int>(Qt::ToolTipRole),
              static_cast<int>(Qt::AccessibleTextRole)}) {
            // An invalid QVariant reads back as an empty text, so the delegate draws no state and
            // gives the path the whole row.
            item->setData(role, QVariant());
        }
    }
    show_selected_images();
}

// The list items must exist already, or refresh_row has nothing to write to. In a list of 5,
// from_position 3 marks 3 and 4; remove_selected passes the new size, which marks none.
void VistrelApp::mark_waiting(qsizetype from_position) {
    for (qsizetype position = from_position; position < video_files_.size(); ++position) {
        if (const auto id = video_files_.id_at(position)) {
            row_states_[*id] = VideoRowState{};
            refresh_row(*id);
        }
    }
}

// The list widget and video_files_ keep the same order, so a position serves as a row. An id
// without a position, a state or an item is left undrawn.
void VistrelApp::refresh_row(quint64 id) {
    const auto position = video_files_.position_of(id);
    const auto it = row_states_.find(id);
    if (!position || it == row_states_.end()) {
        return;
    }
    QListWidgetItem* item = window_->listbox->item(static_cast<int>(*position));
    if (item == nullptr) {
        return;
    }
    const VideoRowState& state = it->second;
    const QString text = row_state_text(state);
    item->setData(ROW_STATE_TEXT_ROLE, text);
    item->setData(ROW_STATE_KIND_ROLE, static_cast<int>(state.kind));
    // A failure's whole text is a hover away; the row shows its first line.
    item->setData(Qt::ToolTipRole, state.kind == VideoRowState::Kind::failed
                                       ? state.failure
                                       : QDir::toNativeSeparators(item->text()));
    item->setData(Qt::AccessibleTextRole, QStringLiteral("%1: %2").arg(item->text(), text));
}

void VistrelApp::video_began(quint64 id) {
    current_video_ = id;
    VideoRowState& state = row_states_[id];
    state = VideoRowState{};
    state.kind = VideoRowState::Kind::extracting;
    refresh_row(id);
}

void VistrelApp::video_progress(double percent) {
    if (!current_video_) {
        return;
    }
    VideoRowState& state = row_states_[*current_video_];
    const double share = current_slice_.fraction_of(percent);
    // Redrawn when the whole percent it shows moves, not at every progress line.
    if (state.kind == VideoRowState::Kind::extracting &&
        static_cast<int>(share * 100.0) != static_cast<int>(state.share * 100.0)) {
        // The stored share is the one last drawn: from 0.421, a step to 0.428 still truncates to
        // 42 and is dropped, while 0.431 gives 43 and redraws.
        state.share = share;
        refresh_row(*current_video_);
    }
}

void VistrelApp::images_saved(const QStringList& paths) {
    if (!current_video_) {
        return;
    }
    row_states_[*current_video_].images = paths;
    // Outlives current_video_, which video_ended resets, so the strip can go on showing these
    // images while no row is selected.
    last_saved_video_ = current_video_;
    show_selected_images();
}

void VistrelApp::video_ended(const VideoReport& report) {
    VideoRowState& state = row_states_[report.video_id];
    state.kind = kind_of(report.outcome);
    const VideoResult& result = report.result;
    // The same count goes to one of two fields: 7 images of a skipped video are reused, 7 of any
    // other outcome are saved.
    if (state.kind == VideoRowState::Kind::skipped) {
        state.reused = result.images;
    } else {
        state.saved = result.images;
    }
    state.failure = report.failure;
    // Its images came as they were saved (images_saved); the folder holds them.
    if (result.images > 0) {
        // A video that began and ended with 0 images keeps its blank folder, so activating its row
        // opens nothing.
        state.images_folder = result.output.output_dir;
    }
    state.contact_sheet = result.review.contact_sheet;
    state.review_video = result.review.review_video;
    if (current_video_ == report.video_id) {
        current_video_.reset();
    }
    refresh_row(report.video_id);
    show_selected_images();
}

// A current row that is selected wins. With nothing selected the video that saved last is shown;
// with rows selected but the current one not among them there is none, and the strip falls back to
// its placeholder.
std::optional<quint64> VistrelApp::shown_video() const {
    QListWidget* list = window_->listbox;
    QListWidgetItem* current = list->currentItem();
    if (current != nullptr && current->isSelected()) {
        return video_files_.id_at(list->row(current));
    }
    return list->selectedItems().isEmpty() ? last_saved_video_ : std::nullopt;
}

void VistrelApp::show_selected_images() {
    MainWindow& w = *window_;
    const auto id = shown_video();
    const auto it = id ? row_states_.find(*id) : row_states_.end();
    if (it == row_states_.end() || strip_images(it->second).isEmpty()) {
        w.image_strip->thumbnails().set_images({});
        w.images_label->setText(QStringLiteral("Images"));
        w.image_strip->set_placeholder(
            is_processing_
                ? QStringLiteral("Each video's images appear here once they are saved.")
                : QStringLiteral("Select a video the batch has done to see its images."));
        return;
    }
    const QStringList images = strip_images(it->second);
    w.image_strip->thumbnails().set_images(images);
    const auto position = video_files_.position_of(*id);
    const QString name =
        position ? QFileInfo(*video_files_.at(*position)).fileName() : QStringLiteral("video");
    // Counts the images without the contact sheet: a sheet and 7 images fill the strip with 8
    // pictures under the title "(7)".
    w.images_label->setText(
        QStringLiteral("Images of %1 (%2)").arg(name, QString::number(it->second.images.size())));
}

void VistrelApp::open_images_folder(int row) {
    const VideoRowState* state = row_state(row);
    if (state != nullptr && !state->images_folder.isEmpty() &&
        QFileInfo(state->images_folder).isDir()) {
        dialogs_.open_path(state->images_folder);
    }
}

void VistrelApp::show_row_menu(QPoint at) {
    QListWidget* list = window_->listbox;
    const int row = list->row(list->itemAt(at));
    const VideoRowState* state = row_state(row);
    if (state == nullptr) {
        return;
    }
    auto* menu = new QMenu(list);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const auto offer = [&](const QString& text, const std::optional<QString>& path, bool folder) {
        if (path && !path->isEmpty() &&
            (folder ? QFileInfo(*path).isDir() : QFileInfo(*path).isFile())) {
            // The path is copied into the action because popup() returns at once, and the row's
            // state may be gone by the time an entry is clicked.
            menu->addAction(text, this, [this, target = *path] { dialogs_.open_path(target); });
        }
    };
    offer(QStringLiteral("Open images folder"), state->images_folder, true);
    offer(QStringLiteral("Open contact sheet"), state->contact_sheet, false);
    offer(QStringLiteral("Open review video"), state->review_video, false);
    if (menu->actions().isEmpty()) {
        // A menu that is never shown never closes, so WA_DeleteOnClose would not free it.
        delete menu;
        return;
    }
    menu->popup(list->viewport()->mapToGlobal(at));
}

}  // namespace vistrel
