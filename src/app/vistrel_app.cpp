// VistrelApp: construction sequence, control-state rules, log, settings and the progress pump.
#include "app/vistrel_app.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBlock>
#include <algorithm>
#include <cmath>
#include <utility>

#include "app/dialogs.h"
#include "app/main_window.h"
#include "app/option_binding.h"
#include "core/app_info.h"
#include "core/app_paths.h"
#include "core/choices.h"
#include "core/settings_file.h"
#include "core/text.h"
#include "core/video_paths.h"

namespace vistrel {

VistrelApp::VistrelApp(AppEnvironment environment, Dialogs& dialogs)
    : environment_(std::move(environment)),
      dialogs_(dialogs),
      options_(load_settings(vistrel::settings_path(environment_.app_dir))),
      ffmpeg_path_(find_ffmpeg(environment_.app_dir, environment_.working_dir)),
      ffprobe_path_(find_ffprobe(environment_.app_dir, environment_.working_dir)),
      status_var_(QStringLiteral("Ready")),
      current_file_var_(QStringLiteral("No file in progress")) {
    window_ = std::make_unique<MainWindow>(environment_.drop_available);
    MainWindow& w = *window_;

    bind_combo(w.mode_combo, options_, Opt::extract_mode_var);
    bind_combo(w.scene_threshold_combo, options_, Opt::scene_threshold_var);
    bind_line_edit(w.interval_entry, options_, Opt::interval_var);
    bind_combo(w.output_format_combo, options_, Opt::output_format_var);
    bind_line_edit(w.quality_percent_entry, options_, Opt::quality_percent_var);
    bind_line_edit(w.in_entry, options_, Opt::in_var);
    bind_line_edit(w.out_entry, options_, Opt::out_var);
    bind_check_box(w.gpu_check, options_, Opt::use_gpu_var);
    bind_check_box(w.timecode_names_check, options_, Opt::timecode_names_var);
    bind_check_box(w.frame_number_names_check, options_, Opt::frame_number_names_var);
    bind_check_box(w.bypass_existing_check, options_, Opt::bypass_existing_var);
    bind_check_box(w.generate_contact_sheet_check, options_, Opt::generate_contact_sheet_var);
    bind_check_box(w.contact_sheet_pdf_check, options_, Opt::contact_sheet_pdf_var);
    bind_check_box(w.contact_sheet_timecode_check, options_, Opt::contact_sheet_timecode_var);
    bind_check_box(w.contact_sheet_caption_check, options_, Opt::contact_sheet_caption_var);
    bind_combo(w.contact_sheet_size_combo, options_, Opt::contact_sheet_size_var);
    bind_line_edit(w.contact_sheet_custom_width_entry, options_,
                   Opt::contact_sheet_custom_width_var);
    bind_check_box(w.generate_review_video_check, options_, Opt::generate_review_video_var);
    bind_combo(w.review_video_width_combo, options_, Opt::review_video_width_var);
    bind_combo(w.review_video_crop_mode_combo, options_, Opt::review_video_crop_mode_var);
    bind_combo(w.review_video_fps_combo, options_, Opt::review_video_fps_var);
    bind_check_box(w.global_output_check, options_, Opt::global_output_var);
    bind_line_edit(w.global_output_entry, options_, Opt::global_output_path_var);

    w.current_file_label->setText(current_file_var_);
    w.status_label->setText(status_var_);
    w.progress_bar->setValue(0);

    connect_handlers();
    update_contact_sheet_ui();
    toggle_global_output();
    update_mode_ui();
    update_quality_ui();

    // Single-shot and re-armed after each run, so a modal box inside a run holds the pump; it
    // runs only while a batch does, so an idle window never wakes for it.
    pump_timer_.setSingleShot(true);
    pump_timer_.setInterval(DRAIN_PERIOD);
    connect(&pump_timer_, &QTimer::timeout, this, &VistrelApp::render_batch_events);

    w.set_close_handler([this] { on_close(); });
}

VistrelApp::~VistrelApp() = default;

void VistrelApp::connect_handlers() {
    MainWindow& w = *window_;
    // The bindings above connected first, so each rule sees the option already updated.
    connect(w.mode_combo, &QComboBox::activated, this, &VistrelApp::update_mode_ui);
    connect(w.output_format_combo, &QComboBox::activated, this, &VistrelApp::update_quality_ui);
    connect(w.contact_sheet_size_combo, &QComboBox::activated, this,
            &VistrelApp::update_contact_sheet_ui);
    connect(w.global_output_check, &QCheckBox::clicked, this, &VistrelApp::toggle_global_output);
    connect(w.global_output_button, &QPushButton::clicked, this,
            &VistrelApp::pick_global_output_folder);
    connect(w.add_files_button, &QPushButton::clicked, this, &VistrelApp::add_files);
    connect(w.add_folder_button, &QPushButton::clicked, this, &VistrelApp::add_folder);
    connect(w.remove_selected_button, &QPushButton::clicked, this, &VistrelApp::remove_selected);
    connect(w.clear_list_button, &QPushButton::clicked, this, &VistrelApp::clear_list);
    if (environment_.drop_available) {
        w.drop_label->setAcceptDrops(true);
        w.drop_label->installEventFilter(this);
        drop_area_ = w.drop_label;
    }
    connect(w.start_button, &QPushButton::clicked, this, &VistrelApp::start_processing);
    connect(w.cancel_button, &QPushButton::clicked, this, &VistrelApp::cancel_processing);
    connect(w.about_button, &QPushButton::clicked, this, &VistrelApp::show_about);
    connect(w.quit_button, &QPushButton::clicked, this, &VistrelApp::quit_without_saving);
    connect(w.paypal_button, &QPushButton::clicked, this, &VistrelApp::open_paypal);
}

void VistrelApp::set_status(const QString& text) {
    status_var_ = text;
    QLabel* label = window_->status_label;
    label->setText(text);
    // A summary can run to many lines: the label takes the height of its wrapped text, up to
    // six lines (the whole text is in the log and the summary box), so nothing overlaps.
    const QFontMetrics metrics(label->font());
    const int wrapped =
        metrics.boundingRect(QRect(0, 0, label->maximumWidth(), 1 << 20), Qt::TextWordWrap, text)
            .height();
    label->setFixedHeight(std::clamp(wrapped, metrics.lineSpacing(), metrics.lineSpacing() * 6));
}

void VistrelApp::set_current_file(const QString& text) {
    current_file_var_ = text;
    window_->current_file_label->setText(text);
}

void VistrelApp::set_progress(double percent) {
    progress_var_ = percent;
    // The value is kept as posted; only the bar's drawing is bounded.
    const double shown = std::isfinite(percent) ? std::clamp(percent, 0.0, 100.0) : 0.0;
    window_->progress_bar->setValue(static_cast<int>(std::lround(shown)));
}

QString VistrelApp::settings_path() const {
    return vistrel::settings_path(environment_.app_dir);
}

void VistrelApp::persist_settings() {
    save_settings(settings_path(), options_.to_settings());
}

void VistrelApp::on_close() {
    if (!closing_without_saving_) {
        persist_settings();
    }
    window_closed_ = true;
    pump_timer_.stop();
}

void VistrelApp::quit_without_saving() {
    closing_without_saving_ = true;
    window_->close();
}

void VistrelApp::update_mode_ui() {
    MainWindow& w = *window_;
    const ExtractMode mode = extract_mode(options_);
    switch (mode) {
        case ExtractMode::interval:
            w.interval_label->setText(QStringLiteral("Extract one image every"));
            w.interval_suffix->setText(QStringLiteral("second(s)"));
            break;
        case ExtractMode::scene_cut:
            w.interval_label->setText(QStringLiteral("Scene cut detector mode"));
            w.interval_suffix->setText(QStringLiteral("exports first frame of each detected shot"));
            break;
        case ExtractMode::every_frame:
            w.interval_label->setText(QStringLiteral("Every frame no duplicates mode"));
            w.interval_suffix->setText(QStringLiteral("ignores the interval value"));
            break;
    }
    w.interval_entry->setEnabled(mode == ExtractMode::interval);
    w.scene_threshold_combo->setEnabled(mode == ExtractMode::scene_cut);
    w.interval_entry->setAccessibleName(w.interval_label->text());
}

void VistrelApp::update_quality_ui() {
    window_->quality_box->setVisible(image_format(options_) == ImageFormat::jpg);
}

void VistrelApp::update_contact_sheet_ui() {
    window_->contact_sheet_custom_width_entry->setEnabled(contact_sheet_size(options_) ==
                                                          SheetSize::custom);
}

void VistrelApp::toggle_global_output() {
    const bool on = options_.flag(Opt::global_output_var);
    window_->global_output_entry->setEnabled(on);
    window_->global_output_button->setEnabled(on);
}

void VistrelApp::append_log(const QString& message) {
    if (!window_ || !window_->log_text) {
        return;
    }
    QPlainTextEdit* log = window_->log_text;
    const QString line = without_trailing_space(message);
    // The first entry fills the document's initial empty block; every later one adds lines.
    if (log_entry_count_ == 0) {
        log->setPlainText(line);
    } else {
        log->appendPlainText(line);
    }
    ++log_entry_count_;
    log->verticalScrollBar()->setValue(log->verticalScrollBar()->maximum());
}

QStringList VistrelApp::log_lines() const {
    if (log_entry_count_ == 0) {
        return {};
    }
    return window_->log_text->toPlainText().split(QLatin1Char('\n'));
}

void VistrelApp::pick_global_output_folder() {
    const auto folder =
        dialogs_.choose_folder(window_.get(), QStringLiteral("Select global output folder"));
    if (folder) {
        options_.set_text(Opt::global_output_path_var, *folder);
    }
}

void VistrelApp::show_about() {
    dialogs_.information(window_.get(), QStringLiteral("About"), APP_ABOUT);
}

void VistrelApp::open_paypal() {
    dialogs_.open_url(PAYPAL_URL);
}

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
    if (folder) {
        add_paths({*folder});
    }
}

void VistrelApp::add_paths(const QStringList& paths) {
    const QStringList added = video_files_.add(collect_video_paths(paths));
    window_->listbox->addItems(added);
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
    set_status(QStringLiteral("Remaining files: %1").arg(video_files_.size()));
}

void VistrelApp::clear_list() {
    window_->listbox->clear();
    video_files_.clear();
    set_status(QStringLiteral("File list cleared."));
}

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
    if (const auto* progress = std::get_if<ProgressEvent>(&event)) {
        set_progress(progress->percent);
        if (!progress->status.isEmpty()) {
            set_status(progress->status);
        }
    } else if (const auto* status = std::get_if<StatusEvent>(&event)) {
        set_status(status->text);
        if (status->logged) {
            append_log(status->text);
        }
    } else if (const auto* log = std::get_if<LogEvent>(&event)) {
        append_log(log->text);
    } else if (const auto* started = std::get_if<VideoStartedEvent>(&event)) {
        set_current_file(video_started_text(*started));
    } else if (const auto* finished = std::get_if<BatchFinishedEvent>(&event)) {
        apply_end(finished->report);
    }
}

void VistrelApp::apply_end(const BatchReport& report) {
    if (report.error) {
        set_status(QStringLiteral("Error: %1").arg(*report.error));
        append_log(*report.error);
        dialogs_.error(window_.get(), QStringLiteral("Error"), *report.error);
    } else {
        set_status(report.summary);
        set_current_file(report.cancelled ? QStringLiteral("Batch cancelled")
                                          : QStringLiteral("Batch completed"));
        append_log(report.summary);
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
    const StartDecision decision =
        session_.start({options_, video_files_, ffmpeg_path_, ffprobe_path_, environment_.app_dir});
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
    set_status(QStringLiteral("Starting..."));
    set_current_file(QStringLiteral("Preparing batch..."));
    // On a small screen the progress and the log lie below the fold: a batch shows them.
    w.scroll_area->ensureWidgetVisible(w.progress_group, 0, 0);
    pump_timer_.start();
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
