// Windows-specific behaviour behind plain functions.
#include "core/platform.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace vistrel {

#ifdef _WIN32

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

void apply_hidden_window_conventions(QProcess& process) {
    const unsigned long flags = windows_process_flags();
    const auto startup = make_startupinfo();
    process.setCreateProcessArgumentsModifier(
        [flags, startup](QProcess::CreateProcessArguments* arguments) {
            arguments->flags |= flags;
            if (startup) {
                arguments->startupInfo->dwFlags |= startup->flags;
                arguments->startupInfo->wShowWindow = startup->show_window;
            }
        });
}

void stop_child(QProcess& process) {
    process.kill();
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

#else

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

void apply_hidden_window_conventions(QProcess&) {}

// SIGTERM lets FFmpeg close its files; the images of a stopped run are discarded anyway.
void stop_child(QProcess& process) {
    process.terminate();
}

void enable_windows_dpi_awareness() {}

#endif

}  // namespace vistrel
