// VistrelApp's side of a batch: Start, Cancel, the events rendered as they come, the end, and
// the stop when the window closes during a batch. The session does the rest.
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include "app/dialogs.h"
#include "app/main_window.h"
#include "app/vistrel_app.h"
#include "core/choices.h"

namespace vistrel {

void VistrelApp::render_batch_events() {
    if (window_closed_) {
        return;
    }
    for (const BatchEvent& event : session_.events().take_all()) {
        // A box closed after the window went away: the rest is discarded.
        if (window_closed_) {
            return;
        }
        apply(event);
    }
    if (!window_closed_ && is_processing_) {
        pump_timer_.start();
    }
}

void VistrelApp::apply(const BatchEvent& event) {
    std::visit(
        Overloaded{[this](const ProgressEvent& progress) {
                       set_progress(progress.percent);
                       video_progress(progress.percent);
                       if (!progress.status.isEmpty()) {
                           set_status(progress.status);
                       }
                   },
                   [this](const StatusEvent& status) {
                       set_status(status.text);
                       if (status.logged) {
                           append_log(status.text);
                       }
                   },
                   [this](const LogEvent& log) { append_log(log.text); },
                   [this](const VideoStartedEvent& started) {
                       current_slice_ = {started.index, started.total};
                       set_current_file(video_started_text(started));
                   },
                   [this](const ImagesSavedEvent& saved) { images_saved(saved.paths); },
                   [this](const VideoBeganEvent& began) { video_began(began.video_id); },
                   [this](const VideoEndedEvent& ended) { video_ended(ended.report); },
                   [this](const BatchFinishedEvent& finished) { apply_end(finished.report); }},
        event);
}

void VistrelApp::apply_end(const BatchReport& report) {
    if (report.error) {
        set_status(QStringLiteral("Error: %1").arg(*report.error));
        append_log(*report.error);
        dialogs_.error(window_.get(), QStringLiteral("Error"), *report.error);
    } else {
        // A batch that went through its list ends with the bar full, whatever failed; after
        // Cancel the bar stays where the batch stopped.
        if (!report.cancelled) {
            set_progress(100.0);
        }
        // Each failure's cause in view; the whole text goes to the log and the summary box.
        set_status(report.brief_summary);
        set_current_file(report.cancelled ? QStringLiteral("Batch cancelled")
                                          : QStringLiteral("Batch completed"));
        append_log(report.summary);
        bring_progress_into_view();  // the summary and the log's last lines in view
        dialogs_.information(
            window_.get(),
            report.cancelled ? QStringLiteral("Cancelled") : QStringLiteral("Finished"),
            report.summary);
    }
    // The box above held this until it was closed; a window gone meanwhile takes nothing more.
    if (!window_closed_) {
        finish_processing();
    }
}

void VistrelApp::start_processing() {
    if (is_processing_) {
        return;
    }
    run_control_.clear_cancel();
    const StartDecision decision = session_.start({options_,
                                                   video_files_,
                                                   ffmpeg_path_,
                                                   ffprobe_path_,
                                                   environment_.app_dir,
                                                   {},
                                                   environment_.working_dir});
    if (decision.runtime) {
        ffmpeg_runtime_ = decision.runtime;
    }
    if (decision.problem) {
        const StartDialog& dialog = *decision.problem;
        if (dialog.kind == StartDialog::Kind::warning) {
            dialogs_.warning(window_.get(), dialog.title, dialog.message);
        } else {
            dialogs_.error(window_.get(), dialog.title, dialog.message);
        }
        return;
    }

    // The worker has begun; what it posts is rendered once the pump first runs, after this.
    persist_settings();
    is_processing_ = true;
    MainWindow& w = *window_;
    w.start_button->setEnabled(false);
    w.cancel_button->setEnabled(true);
    for (const BatchLock& lock : batch_locks()) {
        lock.control->setEnabled(false);
    }
    set_progress(0);
    reset_rows();
    mark_waiting(0);
    set_status(QStringLiteral("Starting..."));
    set_current_file(QStringLiteral("Preparing batch..."));
    bring_progress_into_view();
    pump_timer_.start();
}

void VistrelApp::bring_progress_into_view() {
    MainWindow& w = *window_;
    // The status may have just grown: its layouts are redone now, before the group is scrolled
    // to. Each asks its parent's in turn (the status area, the group, the form, the scroll
    // area), one pass of posted requests per level.
    constexpr int LAYOUT_LEVELS = 4;
    for (int level = 0; level < LAYOUT_LEVELS; ++level) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    }
    // On a small screen the progress and the log lie below the fold. Down only: in a window
    // narrower than the form the group is wider than the view, and Qt would scroll to its
    // right end.
    QScrollBar* across = w.scroll_area->horizontalScrollBar();
    const int left = across->value();
    w.scroll_area->ensureWidgetVisible(w.progress_group, 0, 0);
    across->setValue(left);
}

void VistrelApp::cancel_processing() {
    if (!is_processing_) {
        return;
    }
    run_control_.request_cancel();
    set_status(QStringLiteral("Cancelling..."));
}

bool VistrelApp::stop_batch_for_exit(std::chrono::milliseconds grace) {
    if (!session_.running()) {
        session_.join();
        return true;
    }
    run_control_.request_exit();
    if (!session_.wait(grace)) {
        return false;
    }
    session_.join();
    return true;
}

std::vector<VistrelApp::BatchLock> VistrelApp::batch_locks() {
    MainWindow& w = *window_;
    const auto always = [] { return true; };
    const auto in_interval_mode = [this] {
        return extract_mode(options_) == ExtractMode::interval;
    };
    const auto global_on = [this] { return options_.flag(Opt::global_output_var); };
    // The quality entry is shown for JPG only, so locking it for every format changes nothing
    // that can be seen.
    return {{w.interval_entry, in_interval_mode},
            {w.output_format_combo, always},
            {w.mode_combo, always},
            {w.gpu_check, always},
            {w.global_output_entry, global_on},
            {w.global_output_button, global_on},
            {w.quality_percent_entry, always}};
}

void VistrelApp::finish_processing() {
    MainWindow& w = *window_;
    is_processing_ = false;
    session_.join();  // the batch's end was the worker's last event
    w.start_button->setEnabled(true);
    w.cancel_button->setEnabled(false);
    for (const BatchLock& lock : batch_locks()) {
        lock.control->setEnabled(lock.enabled_when_idle());
    }
    update_mode_ui();
    toggle_global_output();
    update_quality_ui();
    update_contact_sheet_ui();
}

}  // namespace vistrel
