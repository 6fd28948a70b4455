// The only place that knows which operating system it runs on.
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <functional>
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

// Settles how a child about to start runs: hidden on Windows when asked, apart from the
// terminal's interrupts once keep_children_from_terminal_interrupts was called, and tied to this
// process's life, so that it ends however this process ends, a crash or a hard kill included
// (Linux: the parent-death signal; Windows: a job object of its own that ends its processes
// when its one handle, held here, closes). child_started must follow a successful start.
void prepare_child(QProcess& process, bool hidden_window);
// Lets a child prepared above run (on Windows it starts suspended until it is in its job).
void child_started(QProcess& process);

// Whether this process has a console window (Windows); false elsewhere, where there are none.
bool has_console_window();

// Ends a child at once (the platform's terminate; on Windows the child's job, so whatever the
// child started ends with it, and consoles need TerminateProcess anyway).
void stop_child(QProcess& process);

// Whether a process of this id is running (a zombie is not).
bool process_is_running(qint64 process_id);

// Hands this process over to `program` with the same standard streams, as a wrapper does: the
// program replaces this one where the system can (Linux), else it runs as a child tied to this
// process and its exit code is returned (Windows). Returns 127 when it cannot be started.
int run_in_place_of_this_process(const QString& program, const QStringList& arguments);

// Moves a file within a folder without ever replacing an existing destination. A failure
// carries the system's words for it.
enum class MoveOutcome { moved, destination_exists, access_denied, source_not_found, other };
struct MoveResult {
    MoveOutcome outcome = MoveOutcome::moved;
    QString reason;  // empty when moved

    bool operator==(const MoveResult&) const = default;
};
MoveResult move_file_no_replace(const QString& source, const QString& destination);
// Puts `source` in the place of `destination` in one step (no moment without either); the
// system's words for a failure, empty when it worked.
QString replace_file(const QString& source, const QString& destination);

// File names are limited per name, in the file system's own measure: 255 bytes of the encoded
// name on Linux, 255 UTF-16 units on Windows.
constexpr qsizetype MAX_FILE_NAME_LENGTH = 255;
qsizetype file_name_length(const QString& name);
// Whether two names that differ only in letter case name the same file.
bool file_names_ignore_case();

// A font file in the system's font folder by bare name ("arial.ttf") where fonts are looked up
// by file (Windows); nothing elsewhere, where fontconfig finds fonts by family.
std::optional<QString> system_font_file(const QString& file_name);

// Per-monitor DPI awareness on Windows; does nothing elsewhere. Failures are ignored.
void enable_windows_dpi_awareness();

// What the process must settle before Qt starts, called first thing in main. On Windows, Qt's
// regular expressions run without PCRE2's just-in-time compiler: its compiled matching crashed
// the batch worker there (a read of address -1 inside Qt's PCRE2, at the second video's first
// progress line). The expressions that read FFmpeg's output are small: nothing is lost. The
// offscreen platform there takes its fonts from the system's font folder.
void prepare_process();

// The running program's file and its arguments (after the program name), known before any Qt
// application object exists; in the system's own encoding of the command line.
QString running_executable_path();
QStringList command_line_arguments(int argc, char* argv[]);

// Console programs. `handler` runs on a thread of its own, never inside a signal handler, each
// time the user interrupts (Ctrl-C: SIGINT, 2) or the system asks the program to end (SIGTERM,
// 15; on Windows Ctrl-Break and closing the console). Install once.
void watch_interrupts(std::function<void(int signal_number)> handler);
// From now on children do not receive the terminal's interrupt: the program stops them itself,
// so a Ctrl-C is a Cancel and never a failed FFmpeg run (prepare_child applies it). (Windows
// children run without the program's console already.)
void keep_children_from_terminal_interrupts();
// Standard error is an interactive terminal; its width in columns (80 when unknown). On Windows
// the console is also switched to UTF-8 and to the escape sequences that redraw a line.
bool standard_error_is_terminal();
// Standard output and error pass bytes as they are (Windows' C runtime would otherwise write each
// LF as CR LF).
void use_binary_standard_streams();
int terminal_columns();

}  // namespace vistrel
