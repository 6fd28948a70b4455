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

void enable_windows_dpi_awareness() {}

#endif

}  // namespace vistrel
