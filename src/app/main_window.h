// The main window's controls and layout. Behaviour lives in VistrelApp; this is the view.
#pragma once

#include <QScrollArea>
#include <QSize>
#include <QWidget>
#include <functional>
#include <utility>
#include <vector>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QVBoxLayout;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QSplitter;

namespace vistrel {

class ImageStrip;

// The window's size and minimum for a screen's available area: 1720 x 1080 and 1560 x 1020
// where the area holds them with the window frame, else both fitted into it (the groups then
// scroll).
struct WindowSizes {
    QSize size;
    QSize minimum;
};
inline constexpr QSize WINDOW_FRAME_ALLOWANCE{16, 40};
WindowSizes window_sizes_for(QSize available);

// The status line: as tall as its wrapped text across the whole width, up to six lines; a
// longer text (a summary with many failures) scrolls inside it, so all of it can be read.
class StatusArea final : public QScrollArea {
  public:
    StatusArea(QLabel* label, QWidget* parent);
    // Takes the height the label's text needs; call after the text changes.
    void fit();

    static constexpr int MAX_LINES = 6;

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    QLabel* label_;
};

class MainWindow : public QWidget {
    Q_OBJECT
  public:
    explicit MainWindow(bool drop_available, QWidget* parent = nullptr);

    // Sizes the window for a screen whose available area is `available` (see window_sizes_for).
    void fit_to_screen(QSize available);

    // Runs when the window manager asks the window to close (title bar, system menu, Alt+F4).
    void set_close_handler(std::function<void()> handler) { close_handler_ = std::move(handler); }

    QGroupBox* settings_group = nullptr;
    QGroupBox* video_group = nullptr;
    QGroupBox* progress_group = nullptr;
    QWidget* footer_bar = nullptr;
    QScrollArea* scroll_area = nullptr;  // holds the three groups

    QComboBox* mode_combo = nullptr;
    QComboBox* scene_threshold_combo = nullptr;
    QCheckBox* adaptive_shots_check = nullptr;       // scene cut detector mode only
    QSpinBox* reconstruction_images_spin = nullptr;  // 3D reconstruction mode only
    QCheckBox* image_metadata_check = nullptr;
    QLabel* interval_label = nullptr;
    QLineEdit* interval_entry = nullptr;
    QLabel* interval_suffix = nullptr;
    QCheckBox* pick_sharpest_check = nullptr;  // interval mode only
    QComboBox* output_format_combo = nullptr;
    QWidget* quality_box = nullptr;  // the three JPG-quality controls, shown together
    QLabel* quality_label = nullptr;
    QLineEdit* quality_percent_entry = nullptr;
    QLabel* quality_percent_suffix = nullptr;
    QLineEdit* in_entry = nullptr;
    QLineEdit* out_entry = nullptr;
    QCheckBox* gpu_check = nullptr;
    QCheckBox* timecode_names_check = nullptr;
    QCheckBox* frame_number_names_check = nullptr;
    QCheckBox* bypass_existing_check = nullptr;
    QCheckBox* generate_contact_sheet_check = nullptr;
    QCheckBox* contact_sheet_pdf_check = nullptr;
    QCheckBox* contact_sheet_timecode_check = nullptr;
    QCheckBox* contact_sheet_caption_check = nullptr;
    QComboBox* contact_sheet_size_combo = nullptr;
    QLineEdit* contact_sheet_custom_width_entry = nullptr;
    QCheckBox* generate_review_video_check = nullptr;
    QComboBox* review_video_width_combo = nullptr;
    QComboBox* review_video_crop_mode_combo = nullptr;
    QComboBox* review_video_fps_combo = nullptr;
    QCheckBox* shot_list_check = nullptr;  // any list for editors
    // One per list format, in the option's order, each named by the format's own name.
    std::vector<QCheckBox*> shot_list_format_checks;
    QCheckBox* global_output_check = nullptr;
    QLineEdit* global_output_entry = nullptr;
    QPushButton* global_output_button = nullptr;

    QPushButton* add_files_button = nullptr;
    QPushButton* add_folder_button = nullptr;
    QPushButton* remove_selected_button = nullptr;
    QPushButton* clear_list_button = nullptr;
    QLabel* drop_label = nullptr;
    QListWidget* listbox = nullptr;  // each row: a video's path, and its state in the batch
    QSplitter* list_and_images = nullptr;
    QLabel* images_label = nullptr;  // whose images the strip shows
    ImageStrip* image_strip = nullptr;

    QLabel* current_file_label = nullptr;
    QProgressBar* progress_bar = nullptr;
    QLabel* status_label = nullptr;
    StatusArea* status_area = nullptr;  // holds status_label
    QPlainTextEdit* log_text = nullptr;
    static constexpr int LOG_LINES = 8;  // in view whatever the window's height

    QPushButton* start_button = nullptr;
    QPushButton* cancel_button = nullptr;
    QPushButton* about_button = nullptr;
    QPushButton* quit_button = nullptr;
    QPushButton* paypal_button = nullptr;

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void build_settings_group();
    void add_extraction_rows(QVBoxLayout* rows);
    void add_review_rows(QVBoxLayout* rows);
    void build_video_group(bool drop_available);
    QWidget* build_images_pane(QWidget* parent);
    void build_progress_group();
    void build_footer();
    void apply_character_widths();

    // Entry and list widths are given in characters of the control's own font.
    std::vector<std::pair<QWidget*, int>> character_widths_;
    std::function<void()> close_handler_;
};

}  // namespace vistrel
