// The only place that knows which operating system it runs on.
#pragma once

#include <QProcess>
#include <QString>
#include <optional>

namespace vistrel {

// "ffmpeg" becomes "ffmpeg.exe" on Windows and stays as it is elsewhere.
QString executable_file_name(const QString& base_name);

// Line end used when writing text files meant for the user's platform.
const char* platform_line_end();

// Hidden-window conventions for FFmpeg and FFprobe children: CREATE_NO_WINDOW and a start-up
// record with STARTF_USESHOWWINDOW (show state SW_HIDE) on Windows; 0 and nothing elsewhere.
struct StartupInfo {
    unsigned long flags = 0;
    unsigned short show_window = 0;
};
unsigned long windows_process_flags();
std::optional<StartupInfo> make_startupinfo();
void apply_hidden_window_conventions(QProcess& process);

// Ends a child at once (the platform's terminate; Windows consoles need TerminateProcess).
void stop_child(QProcess& process);

// Moves a file within a folder without ever replacing an existing destination.
enum class MoveOutcome { moved, destination_exists, access_denied, source_not_found, other };
MoveOutcome move_file_no_replace(const QString& source, const QString& destination);

// Per-monitor DPI awareness on Windows; does nothing elsewhere. Failures are ignored.
void enable_windows_dpi_awareness();

}  // namespace vistrel
