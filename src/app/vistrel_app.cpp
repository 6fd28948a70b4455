// VistrelApp: construction and bindings, the control-state rules, the display values, the log,
// settings and closing. The list's handlers and the batch's live beside it.
#include "app/vistrel_app.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <algorithm>
#include <cmath>
#include <utility>

#include "app/dialogs.h"
#include "app/image_strip.h"
#include "app/main_window.h"
#include "app/option_binding.h"
#include "core/app_info.h"
#include "core/app_paths.h"
#include "core/choices.h"
#include "core/settings_file.h"
#include "core/text.h"

namespace vistrel {

// Builds the window around the loaded options and keeps the two in step. The constructor binds
// each option to its control first, then connects the handlers, so that a rule reading an option
// finds the new value, and then runs the rules once. The rules read the options, not the controls,
// and set what is enabled, shown or labelled. Status, current file and progress are kept as values
// beside the widgets that draw them. Closing saves the settings unless quit_without_saving asked
// for the opposite.
VistrelApp::VistrelApp(AppEnvironment environment, Dialogs& dialogs)
    : environment_(std::move(environment)),
      dialogs_(dialogs),
      options_(load_settings(vistrel::settings_path(environment_.app_dir))),
      ffmpeg_path_(find_ffmpeg(environment_.app_dir, environment_.working_dir)),
      ffprobe_path_(find_ffprobe(environment_.app_dir, environment_.working_dir)),
      status_var_(QStringLiteral("Ready")),
      current_file_var_(QStringLiteral("No file in progress")) {
    // window_ is declared after options_, so it is destroyed first and the bound controls do not
    // outlive the store they are bound to.
    window_ = std::make_unique<MainWindow>(environment_.drop_available);
    MainWindow& w = *window_;

    bind_combo(w.mode_combo, options_, Opt::extract_mode_var);
    bind_combo(w.scene_threshold_combo, options_, Opt::scene_threshold_var);
    bind_check_box(w.adaptive_shots_check, options_, Opt::adaptive_shots_var);
    bind_spin_box(w.reconstruction_images_spin, options_, Opt::reconstruction_images_var);
    bind_check_box(w.image_metadata_check, options_, Opt::image_metadata_var);
    bind_line_edit(w.interval_entry, options_, Opt::interval_var);
    bind_check_box(w.pick_sharpest_check, options_, Opt::pick_sharpest_var);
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
    bind_list(w.shot_list_check, w.shot_list_format_checks, options_, Opt::shot_list_var);
    bind_check_box(w.global_output_check, options_, Opt::global_output_var);
    bind_line_edit(w.global_output_entry, options_, Opt::global_output_path_var);

    // Both texts were set before there was a window, so the labels take them here.
    w.current_file_label->setText(current_file_var_);
    w.status_label->setText(status_var_);
    w.progress_bar->setValue(0);

    connect_handlers();
    // The rules for combos and the output check box hang on activated and clicked, which Qt sends
    // for the user's actions and not for values set by code. Without this pass, controls would not
    // match the loaded settings until the user touched them.
    update_contact_sheet_ui();
    update_shot_list_ui();
    toggle_global_output();
    update_mode_ui();
    update_quality_ui();
    // The list is still empty, so this puts the placeholder and the plain "Images" title in place.
    show_selected_images();

    // Single-shot and re-armed after each run, so a modal box inside a run holds the pump; it
    // runs only while a batch does, so an idle window never wakes for it.
    pump_timer_.setSingleShot(true);
    pump_timer_.setInterval(DRAIN_PERIOD);
    connect(&pump_timer_, &QTimer::timeout, this, &VistrelApp::render_batch_events);

    w.set_close_handler([this] { on_close(); });
}

// Defaulted here and not in the header, which only declares MainWindow: unique_ptr needs the whole
// type to delete it.
VistrelApp::~VistrelApp() = default;

void VistrelApp::connect_handlers() {
    MainWindow& w = *window_;
    // The bindings above connected first, so each rule sees the option already updated.
    connect(w.mode_combo, &QComboBox::activated, this, &VistrelApp::update_mode_ui);
    connect(w.output_format_combo, &QComboBox::activated, this, &VistrelApp::update_quality_ui);
    connect(w.contact_sheet_size_combo, &QComboBox::activated, this,
            &VistrelApp::update_contact_sheet_ui);
    connect(w.global_output_check, &QCheckBox::clicked, this, &VistrelApp::toggle_global_output);
    // Several check boxes write this one option, so the rule listens to the store and not to a
    // control. The filter matters because the signal comes for other options too.
    connect(&options_, &OptionStore::changed, this, [this](Opt changed) {
        if (changed == Opt::shot_list_var) {
            update_shot_list_ui();
        }
    });
    connect(w.global_output_button, &QPushButton::clicked, this,
            &VistrelApp::pick_global_output_folder);
    connect(w.add_files_button, &QPushButton::clicked, this, &VistrelApp::add_files);
    connect(w.add_folder_button, &QPushButton::clicked, this, &VistrelApp::add_folder);
    connect(w.remove_selected_button, &QPushButton::clicked, this, &VistrelApp::remove_selected);
    connect(w.clear_list_button, &QPushButton::clicked, this, &VistrelApp::clear_list);
    // Double-click or Enter on a row opens its images' folder; its menu offers the rest.
    connect(w.listbox, &QListWidget::itemActivated, this,
            [this](QListWidgetItem* item) { open_images_folder(window_->listbox->row(item)); });
    connect(w.listbox, &QListWidget::customContextMenuRequested, this, &VistrelApp::show_row_menu);
    connect(w.listbox, &QListWidget::itemSelectionChanged, this, &VistrelApp::show_selected_images);
    connect(w.image_strip, &ImageStrip::image_chosen, this,
            [this](const QString& path) { dialogs_.open_path(path); });
    // Both halves are needed: the label has to accept drops for drag events to arrive, and
    // eventFilter acts on them only once drop_area_ points at that label. Without drop support
    // drop_area_ stays null and the filter lets everything through.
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

// Status texts go through here: setting the label directly would leave status_var() with the old
// text.
void VistrelApp::set_status(const QString& text) {
    status_var_ = text;
    window_->status_label->setText(text);
    window_->status_area->fit();
}

void VistrelApp::set_current_file(const QString& text) {
    current_file_var_ = text;
    window_->current_file_label->setText(text);
}

void VistrelApp::set_progress(double percent) {
    progress_var_ = percent;
    // The value is kept as posted; only the bar's drawing is bounded.
    const double shown = std::isfinite(percent) ? std::clamp(percent, 0.0, 100.0) : 0.0;
    // A post of 41.6 draws 42 and one of 130 draws 100. NaN and infinity draw 0, since clamping
    // does not tame NaN and rounding it to an integer has no defined value. progress_var() still
    // returns what was posted.
    window_->progress_bar->setValue(static_cast<int>(std::lround(shown)));
}

QString VistrelApp::settings_path() const {
    // The namespace is spelled out because the member of the same name hides the free function
    // here.
    return vistrel::settings_path(environment_.app_dir);
}

void VistrelApp::persist_settings() {
    save_settings(settings_path(), options_.to_settings());
}

// Settings are saved before the window is marked closed. Stopping the pump cancels a pending run,
// so its timer no longer renders events into a window that has gone.
void VistrelApp::on_close() {
    if (!closing_without_saving_) {
        persist_settings();
    }
    window_closed_ = true;
    pump_timer_.stop();
}

void VistrelApp::quit_without_saving() {
    // on_close reads this flag when the window closes, so it has to be set before close().
    closing_without_saving_ = true;
    window_->close();
}

// The switch words the interval row for the mode; the lines after it enable each control in the
// one mode that uses it. In every-frame mode all five are off. A new mode needs both its texts and
// a look at these conditions.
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
        case ExtractMode::reconstruction:
            w.interval_label->setText(QStringLiteral("3D reconstruction mode"));
            w.interval_suffix->setText(
                QStringLiteral("spreads its images over the camera's motion"));
            break;
    }
    w.reconstruction_images_spin->setEnabled(mode == ExtractMode::reconstruction);
    w.interval_entry->setEnabled(mode == ExtractMode::interval);
    w.pick_sharpest_check->setEnabled(mode == ExtractMode::interval);
    w.scene_threshold_combo->setEnabled(mode == ExtractMode::scene_cut);
    w.adaptive_shots_check->setEnabled(mode == ExtractMode::scene_cut);
    // Comes after the switch so that a screen reader announces the entry with the label of the
    // current mode, not the one before.
    w.interval_entry->setAccessibleName(w.interval_label->text());
}

// The quality box is hidden, not just disabled, for formats other than JPG. PNG therefore loses
// the quality box but keeps the metadata check box.
void VistrelApp::update_quality_ui() {
    const ImageFormat format = image_format(options_);
    window_->quality_box->setVisible(format == ImageFormat::jpg);
    // EXR and DPX keep their own headers: the option has nothing to write there.
    window_->image_metadata_check->setEnabled(format == ImageFormat::jpg ||
                                              format == ImageFormat::png);
}

void VistrelApp::update_contact_sheet_ui() {
    window_->contact_sheet_custom_width_entry->setEnabled(contact_sheet_size(options_) ==
                                                          SheetSize::custom);
}

void VistrelApp::update_shot_list_ui() {
    // The formats are chosen once the export is on.
    const bool on = !shot_list_formats(options_).empty();
    // An empty format list stands for the export being off, so there is no separate flag to keep
    // in step with it.
    for (QCheckBox* format : window_->shot_list_format_checks) {
        format->setEnabled(on);
    }
}

void VistrelApp::toggle_global_output() {
    // Reads the option and not the check box, which works because the binding connected first and
    // has already stored the click.
    const bool on = options_.flag(Opt::global_output_var);
    window_->global_output_entry->setEnabled(on);
    window_->global_output_button->setEnabled(on);
}

// Does nothing until the window and its log exist, so an early message is dropped and not counted.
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
    // Counts entries, not lines: one message of three lines adds 1 here and three lines to
    // log_lines().
    ++log_entry_count_;
    // The maximum grows with the text, so it is read after the line is in. Each entry scrolls the
    // log to its end, even if the user had scrolled up.
    log->verticalScrollBar()->setValue(log->verticalScrollBar()->maximum());
}

QStringList VistrelApp::log_lines() const {
    // Splitting the empty document would give a list with one empty string, so an unused log is
    // answered separately.
    if (log_entry_count_ == 0) {
        return {};
    }
    return window_->log_text->toPlainText().split(QLatin1Char('\n'));
}

void VistrelApp::pick_global_output_folder() {
    const auto folder =
        dialogs_.choose_folder(window_.get(), QStringLiteral("Select global output folder"));
    // A cancelled dialog gives no folder, and the path chosen earlier stays.
    if (folder) {
        options_.set_text(Opt::global_output_path_var, *folder);
    }
}

void VistrelApp::show_about() {
    dialogs_.information(window_.get(), QStringLiteral("About"), app_about());
}

void VistrelApp::open_paypal() {
    dialogs_.open_url(PAYPAL_URL);
}

}  // namespace vistrel
