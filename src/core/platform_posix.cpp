// The platform seam on Linux and other POSIX systems: children tied to Vistrel's life by the
// parent-death signal, byte-length names, the terminal.
#include "core/platform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace vistrel {

QString executable_file_name(const QString& base_name) {
    return base_name;
}

const char* platform_line_end() {
    return "\n";
}

unsigned long windows_process_flags() {
    return 0;
}

std::optional<StartupInfo> make_startupinfo() {
    return std::nullopt;
}

bool has_console_window() {
    return false;
}

// SIGTERM lets FFmpeg close its files; the images of a stopped run are discarded anyway.
void stop_child(QProcess& process) {
    process.terminate();
}

bool process_is_running(qint64 process_id) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(process_id));
    if (!stat.open(QIODevice::ReadOnly)) {
        return false;
    }
    // The state follows the name in brackets, which may itself hold brackets and blanks.
    const QByteArray line = stat.readAll();
    const qsizetype name_end = line.lastIndexOf(')');
    const char state = name_end >= 0 && name_end + 2 < line.size() ? line[name_end + 2] : 'X';
    return state != 'Z' && state != 'X';
}

int run_in_place_of_this_process(const QString& program, const QStringList& arguments) {
    std::vector<QByteArray> encoded = {QFile::encodeName(program)};
    for (const QString& argument : arguments) {
        encoded.push_back(argument.toLocal8Bit());
    }
    std::vector<char*> argv;
    for (QByteArray& bytes : encoded) {
        argv.push_back(bytes.data());
    }
    argv.push_back(nullptr);
    execv(argv.front(), argv.data());
    return 127;
}

MoveResult move_file_no_replace(const QString& source, const QString& destination) {
    const QByteArray from = QFile::encodeName(source);
    const QByteArray to = QFile::encodeName(destination);
    // A plain rename replaces silently; renameat2 with RENAME_NOREPLACE refuses instead. Where
    // the file system lacks it, link-then-unlink gives the same guarantee.
    int result = renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE);
    if (result != 0 && (errno == EINVAL || errno == ENOSYS)) {
        result = link(from.constData(), to.constData());
        if (result == 0) {
            unlink(from.constData());
        }
    }
    if (result == 0) {
        return {};
    }
    const int code = errno;
    const QString reason = QString::fromLocal8Bit(std::strerror(code));
    switch (code) {
        case EEXIST:
            return {MoveOutcome::destination_exists, reason};
        case EACCES:
        case EPERM:
        case EBUSY:
            return {MoveOutcome::access_denied, reason};
        case ENOENT:
            return {MoveOutcome::source_not_found, reason};
        default:
            return {MoveOutcome::other, reason};
    }
}

QString replace_file(const QString& source, const QString& destination) {
    // rename() replaces the destination atomically.
    if (std::rename(QFile::encodeName(source).constData(),
                    QFile::encodeName(destination).constData()) == 0) {
        return {};
    }
    return QString::fromLocal8Bit(std::strerror(errno));
}

qsizetype file_name_length(const QString& name) {
    return QFile::encodeName(name).size();
}

bool file_names_ignore_case() {
    return false;
}

std::optional<QString> system_font_file(const QString&) {
    return std::nullopt;
}

void enable_windows_dpi_awareness() {}

void prepare_process() {}

namespace {
int interrupt_pipe[2] = {-1, -1};
std::atomic<bool> children_apart{false};

void on_signal(int number) {
    // Only async-signal-safe work here: one byte down the pipe to the watching thread.
    const int saved = errno;
    const auto byte = static_cast<unsigned char>(number);
    [[maybe_unused]] const ssize_t written = write(interrupt_pipe[1], &byte, 1);
    errno = saved;
}
}  // namespace

void watch_interrupts(std::function<void(int signal_number)> handler) {
    if (pipe2(interrupt_pipe, O_CLOEXEC) != 0) {
        return;
    }
    std::thread([handler = std::move(handler), input = interrupt_pipe[0]] {
        for (;;) {
            unsigned char byte = 0;
            const ssize_t got = read(input, &byte, 1);
            if (got == 1) {
                handler(byte);
            } else if (got < 0 && errno == EINTR) {
                continue;
            } else {
                return;
            }
        }
    }).detach();
    struct sigaction action = {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

void keep_children_from_terminal_interrupts() {
    children_apart = true;
}

QString running_executable_path() {
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

QStringList command_line_arguments(int argc, char* argv[]) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i) {
        arguments << QString::fromLocal8Bit(argv[i]);
    }
    return arguments;
}

void prepare_child(QProcess& process, bool) {
    const bool apart = children_apart;
    const pid_t parent = getpid();
    // Runs in the child between fork and exec: system calls only.
    process.setChildProcessModifier([apart, parent] {
        if (apart) {
            // A process group of its own: the terminal's Ctrl-C goes to the foreground group.
            setpgid(0, 0);
        }
        // Killed when its parent dies, a hard kill included. The kernel sends it when the
        // thread that started the child ends; children are waited for on the thread that
        // started them, so that is the process's end. A parent that died before this was set
        // left the child to another parent already.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) {
            raise(SIGKILL);
        }
        // Frames streamed to this process move in far fewer, larger pieces through a larger
        // pipe (the unprivileged limit, 1 MiB by default); a file or the null device ignores it.
        fcntl(STDOUT_FILENO, F_SETPIPE_SZ, 1 << 20);
    });
}

void child_started(QProcess&) {}

bool standard_error_is_terminal() {
    return isatty(STDERR_FILENO) != 0;
}

void use_binary_standard_streams() {}

int terminal_columns() {
    winsize size = {};
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
        return size.ws_col;
    }
    return 80;
}

}  // namespace vistrel
