// The only place that knows which operating system it runs on.
#pragma once

#include <QString>

namespace vistrel {

// "ffmpeg" becomes "ffmpeg.exe" on Windows and stays as it is elsewhere.
QString executable_file_name(const QString& base_name);

// Line end used when writing text files meant for the user's platform.
const char* platform_line_end();

// Per-monitor DPI awareness on Windows; does nothing elsewhere. Failures are ignored.
void enable_windows_dpi_awareness();

}  // namespace vistrel
