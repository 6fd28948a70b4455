// The platform seam on Windows: hidden child windows tied to Vistrel's life by a job object,
// UTF-16 names, DPI awareness and the console.
#include "core/platform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <csignal>
#include <thread>
#include <vector>

// windows.h first: the other Windows headers build on its definitions.
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <shellapi.h>
#include <cstdio>
#include <string>

namespace vistrel {

QString executable_file_name(const QString& base_name) {
    return base_name + QStringLiteral(".exe");
}

const char* platform_line_end() {
    return "\r\n";
}

unsigned long windows_process_flags() {
    return CREATE_NO_WINDOW;
}

std::optional<StartupInfo> make_startupinfo() {
    return StartupInfo{STARTF_USESHOWWINDOW, SW_HIDE};
}

namespace {

// Where a child's PROCESS_INFORMATION and job are kept between prepare_child, child_started
// and stop_child: the QProcess's own properties, so they go with it.
constexpr const char* PROCESS_INFORMATION_PROPERTY = "vistrel_process_information";
constexpr const char* JOB_PROPERTY = "vistrel_job";
// A stopped job's processes end within milliseconds; this bounds the wait if one never does.
constexpr int JOB_END_WAIT_MS = 5000;

HANDLE job_of(const QProcess& process) {
    return reinterpret_cast<HANDLE>(process.property(JOB_PROPERTY).value<quintptr>());
}

HANDLE make_kill_on_close_job() {
    HANDLE job = CreateJobObjectW(nullptr, nullptr);
    if (job == nullptr) {
        return nullptr;
    }
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof(limits))) {
        CloseHandle(job);
        return nullptr;
    }
    return job;
}

DWORD processes_in_job(HANDLE job) {
    JOBOBJECT_BASIC_ACCOUNTING_INFORMATION accounting = {};
    if (!QueryInformationJobObject(job, JobObjectBasicAccountingInformation, &accounting,
                                   sizeof(accounting), nullptr)) {
        return 0;
    }
    return accounting.ActiveProcesses;
}

}  // namespace

void prepare_child(QProcess& process, bool hidden_window) {
    const unsigned long flags = hidden_window ? windows_process_flags() : 0;
    const auto startup = hidden_window ? make_startupinfo() : std::nullopt;
    QProcess* const target = &process;
    process.setCreateProcessArgumentsModifier(
        [flags, startup, target](QProcess::CreateProcessArguments* arguments) {
            // Suspended until it is in its job: a child that ran before would be outside it
            // for a moment, and so would anything it started in that moment.
            arguments->flags |= flags | CREATE_SUSPENDED;
            if (startup) {
                arguments->startupInfo->dwFlags |= startup->flags;
                arguments->startupInfo->wShowWindow = startup->show_window;
            }
            // QProcess keeps this record, and its thread handle, until the child has ended.
            target->setProperty(
                PROCESS_INFORMATION_PROPERTY,
                QVariant::fromValue(reinterpret_cast<quintptr>(arguments->processInformation)));
        });
}

void child_started(QProcess& process) {
    const auto* started = reinterpret_cast<const PROCESS_INFORMATION*>(
        process.property(PROCESS_INFORMATION_PROPERTY).value<quintptr>());
    if (started == nullptr) {
        return;
    }
    // Without a job the child still runs, as it would have before jobs were used.
    if (HANDLE job = make_kill_on_close_job()) {
        if (AssignProcessToJobObject(job, started->hProcess)) {
            process.setProperty(JOB_PROPERTY, QVariant::fromValue(reinterpret_cast<quintptr>(job)));
            // Closing the handle ends whatever is left in the job: when the process object
            // goes, or, as surely, when this process ends however it ends.
            QObject::connect(&process, &QObject::destroyed, [job] { CloseHandle(job); });
        } else {
            CloseHandle(job);
        }
    }
    ResumeThread(started->hThread);
}

bool has_console_window() {
    return GetConsoleWindow() != nullptr;
}

void stop_child(QProcess& process) {
    HANDLE job = job_of(process);
    if (job == nullptr) {
        process.kill();
        return;
    }
    // The exit code QProcess::kill gives, so QProcess reports the stop as it reports a kill.
    TerminateJobObject(job, 0xf291);
    // Terminating only starts the end; what the child started must be gone too before the
    // caller removes the files they wrote.
    for (int waited = 0; processes_in_job(job) > 0 && waited < JOB_END_WAIT_MS; waited += 10) {
        Sleep(10);
    }
}

bool process_is_running(qint64 process_id) {
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(process_id));
    if (process == nullptr) {
        return false;
    }
    const bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    CloseHandle(process);
    return running;
}

int run_in_place_of_this_process(const QString& program, const QStringList& arguments) {
    // Windows cannot replace a process: the program runs as a child with this one's streams,
    // in a job of its own, so it ends when this process is stopped.
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.setInputChannelMode(QProcess::ForwardedInputChannel);
    prepare_child(child, true);
    child.start(program, arguments);
    if (!child.waitForStarted(-1)) {
        return 127;
    }
    child_started(child);
    child.waitForFinished(-1);
    return child.exitStatus() == QProcess::NormalExit ? child.exitCode() : 1;
}

namespace {

QString system_error_text(DWORD code) {
    wchar_t* buffer = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
    QString text = length > 0 ? QString::fromWCharArray(buffer, length).trimmed()
                              : QStringLiteral("Error %1").arg(code);
    LocalFree(buffer);
    return text;
}

}  // namespace

MoveResult move_file_no_replace(const QString& source, const QString& destination) {
    // Without MOVEFILE_REPLACE_EXISTING the move fails when the destination exists.
    if (MoveFileExW(reinterpret_cast<LPCWSTR>(source.utf16()),
                    reinterpret_cast<LPCWSTR>(destination.utf16()), 0)) {
        return {};
    }
    const DWORD code = GetLastError();
    switch (code) {
        case ERROR_ALREADY_EXISTS:
        case ERROR_FILE_EXISTS:
            return {MoveOutcome::destination_exists, system_error_text(code)};
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
            return {MoveOutcome::access_denied, system_error_text(code)};
        case ERROR_FILE_NOT_FOUND:
            return {MoveOutcome::source_not_found, system_error_text(code)};
        default:
            return {MoveOutcome::other, system_error_text(code)};
    }
}

QString replace_file(const QString& source, const QString& destination) {
    if (MoveFileExW(reinterpret_cast<LPCWSTR>(source.utf16()),
                    reinterpret_cast<LPCWSTR>(destination.utf16()), MOVEFILE_REPLACE_EXISTING)) {
        return {};
    }
    return system_error_text(GetLastError());
}

qsizetype file_name_length(const QString& name) {
    return name.size();
}

bool file_names_ignore_case() {
    return true;
}

namespace {
QString system_font_folder() {
    return qEnvironmentVariable("WINDIR", QStringLiteral("C:/Windows")) + QStringLiteral("/Fonts");
}
}  // namespace

std::optional<QString> system_font_file(const QString& file_name) {
    const QString path = system_font_folder() + QLatin1Char('/') + file_name;
    return QFile::exists(path) ? std::optional(path) : std::nullopt;
}

void enable_windows_dpi_awareness() {
    // SetProcessDpiAwareness lives in shcore (Windows 8.1+); older systems only have the
    // user32 call. Result codes are ignored: a blurry window is better than none.
    using SetAwarenessFn = HRESULT(WINAPI*)(int);
    if (HMODULE shcore = LoadLibraryW(L"shcore.dll")) {
        auto set_awareness = reinterpret_cast<SetAwarenessFn>(
            reinterpret_cast<void*>(GetProcAddress(shcore, "SetProcessDpiAwareness")));
        if (set_awareness) {
            set_awareness(2);
            return;
        }
    }
    using SetAwareFn = BOOL(WINAPI*)();
    if (HMODULE user32 = LoadLibraryW(L"user32.dll")) {
        auto set_aware = reinterpret_cast<SetAwareFn>(
            reinterpret_cast<void*>(GetProcAddress(user32, "SetProcessDPIAware")));
        if (set_aware) {
            set_aware();
        }
    }
}

void prepare_process() {
    if (!qEnvironmentVariableIsSet("QT_ENABLE_REGEXP_JIT")) {
        qputenv("QT_ENABLE_REGEXP_JIT", "0");
    }
    // The offscreen platform (the command line's contact sheet) reads its fonts from one folder,
    // Qt's own by default, which a deployed program does not have: without this every letter it
    // drew would be an empty box. The system's font folder holds what the window shows too.
    if (!qEnvironmentVariableIsSet("QT_QPA_FONTDIR")) {
        qputenv("QT_QPA_FONTDIR", QDir::toNativeSeparators(system_font_folder()).toLocal8Bit());
    }
}

namespace {
std::function<void(int)>* console_handler = nullptr;

BOOL WINAPI on_console_event(DWORD event) {
    if (console_handler == nullptr) {
        return FALSE;
    }
    (*console_handler)(event == CTRL_C_EVENT ? SIGINT : SIGTERM);
    return TRUE;
}
}  // namespace

void watch_interrupts(std::function<void(int signal_number)> handler) {
    // Windows calls console handlers on a thread of its own.
    console_handler = new std::function<void(int)>(std::move(handler));
    SetConsoleCtrlHandler(on_console_event, TRUE);
}

void keep_children_from_terminal_interrupts() {}

QString running_executable_path() {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length < buffer.size()) {
            return QString::fromWCharArray(buffer.data(), static_cast<qsizetype>(length));
        }
        buffer.resize(buffer.size() * 2);
    }
}

QStringList command_line_arguments(int, char*[]) {
    // argv holds the ANSI code page's lossy form; the wide command line has every character.
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    QStringList arguments;
    for (int i = 1; i < count; ++i) {
        arguments << QString::fromWCharArray(wide[i]);
    }
    LocalFree(wide);
    return arguments;
}

bool standard_error_is_terminal() {
    if (!_isatty(_fileno(stderr))) {
        return false;
    }
    SetConsoleOutputCP(CP_UTF8);
    const HANDLE console = GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0;
    if (GetConsoleMode(console, &mode)) {
        SetConsoleMode(console, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
    }
    return true;
}

void use_binary_standard_streams() {
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}

int terminal_columns() {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &info)) {
        return info.srWindow.Right - info.srWindow.Left + 1;
    }
    return 80;
}

}  // namespace vistrel
