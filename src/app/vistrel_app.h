// The application object: composition root, owner of the options, the window and the progress
// pump, and the window thread's handlers.
#pragma once

#include <QObject>
#include <QPoint>

class QMimeData;
#include <QString>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "app/video_rows.h"
#include "batch/batch_session.h"
#include "core/options.h"
#include "core/run_control.h"
#include "core/video_list.h"
#include "ffmpeg_runtime/ffmpeg_runtime.h"

namespace vistrel {

class Dialogs;
class MainWindow;

// What the application needs from the process it runs in; tests give their own folders.
struct AppEnvironment {
    QString app_dir;      // settings file, first place FFmpeg and FFprobe are looked for
    QString working_dir;  // second place FFmpeg and FFprobe are looked for
    bool drop_available = true;
};

class VistrelApp : public QObject {
    Q_OBJECT
  public:
    VistrelApp(AppEnvironment environment, Dialogs& dialogs);
    ~VistrelApp() override;

    MainWindow& window() const { return *window_; }
    OptionStore& options() { return options_; }
    // Where the batch's events arrive; tests post to it as the worker would.
    BatchChannel& batch_events() { return session_.events(); }
    bool progress_pump_running() const { return pump_timer_.isActive(); }
    const std::optional<QString>& ffmpeg_path() const { return ffmpeg_path_; }
    const std::optional<QString>& ffprobe_path() const { return ffprobe_path_; }

    // Display values.
    const QString& status_var() const { return status_var_; }
    const QString& current_file_var() const { return current_file_var_; }
    double progress_var() const { return progress_var_; }
    void set_status(const QString& text);
    void set_current_file(const QString& text);
    void set_progress(double percent);

    // Settings and closing.
    QString settings_path() const;
    void persist_settings();
    void on_close();             // window-manager close: save, then close
    void quit_without_saving();  // the footer's "Quit"

    // Control-state rules.
    void update_mode_ui();
    void update_quality_ui();
    void update_contact_sheet_ui();
    void update_shot_list_ui();
    void toggle_global_output();

    void append_log(const QString& message);
    QStringList log_lines() const;

    void pick_global_output_folder();
    void show_about();
    void open_paypal();

    // Renders the batch's events that came, on the window thread.
    void render_batch_events();

    // The video list.
    VideoList& video_files() { return video_files_; }
    void add_files();
    void add_folder();
    void add_paths(const QStringList& paths);
    void on_drop(const QMimeData& payload);
    void remove_selected();
    void clear_list();

    // The list's rows: each video's state in the batch (afresh with each batch and each change
    // to the list), the selected video's images in the strip, its outputs a click away.
    const VideoRowState* row_state(int row) const;
    void open_images_folder(int row);
    void show_row_menu(QPoint at);
    void show_selected_images();

    // The batch: Start's checks, the worker thread, Cancel, and the window's side of the end.
    void start_processing();
    void cancel_processing();
    void finish_processing();
    bool is_processing() const { return is_processing_; }
    const std::optional<FFmpegRuntime>& ffmpeg_runtime() const { return ffmpeg_runtime_; }
    // When the window has gone during a batch: stops the extraction child and waits up to
    // `grace` for the worker. False when it is still busy (the program may then end anyway).
    bool stop_batch_for_exit(std::chrono::milliseconds grace);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // The controls that shape the extraction command: one table locks them at Start and
    // restores each by its rule at the end, so the two cannot drift apart.
    struct BatchLock {
        QWidget* control;
        std::function<bool()> enabled_when_idle;
    };
    std::vector<BatchLock> batch_locks();

    void connect_handlers();
    void apply(const BatchEvent& event);
    void apply_end(const BatchReport& report);

    // After a change to the list, from `first_new` on the rows that were added.
    void list_changed(qsizetype first_new);
    void bring_progress_into_view();
    void reset_rows();
    void mark_waiting(qsizetype from_position);
    void refresh_row(quint64 id);
    void video_began(quint64 id);
    void video_progress(double percent);
    void images_saved(const QStringList& paths);
    void video_ended(const VideoReport& report);
    std::optional<quint64> shown_video() const;

    AppEnvironment environment_;
    Dialogs& dialogs_;
    OptionStore options_;
    VideoList video_files_;
    RunControl run_control_;
    BatchSession session_{run_control_};  // after what its worker reads, so it ends first
    std::optional<FFmpegRuntime> ffmpeg_runtime_;
    bool is_processing_ = false;
    std::optional<QString> ffmpeg_path_;
    std::optional<QString> ffprobe_path_;
    QString status_var_;
    QString current_file_var_;
    double progress_var_ = 0.0;
    std::unique_ptr<MainWindow> window_;
    QTimer pump_timer_;
    bool closing_without_saving_ = false;
    bool window_closed_ = false;
    std::size_t log_entry_count_ = 0;
    const QObject* drop_area_ = nullptr;
    std::unordered_map<quint64, VideoRowState> row_states_;  // by the list entry's id
    std::optional<quint64> current_video_;                   // the one the batch is working on
    ProgressSlice current_slice_;
    std::optional<quint64> last_saved_video_;  // shown when no row is selected
};

}  // namespace vistrel
