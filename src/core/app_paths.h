// Where the program lives: the application directory, the settings file, FFmpeg and FFprobe.
#pragma once

#include <QString>
#include <optional>

namespace vistrel {

// Folder of the running executable, absolute, with symbolic links resolved; also before the
// application object exists. Tests pass their own folder to the functions below instead.
QString app_dir();

QString settings_path(const QString& application_dir);

// First existing of: app dir "ffmpeg9", working dir "ffmpeg9", app dir "ffmpeg", working dir
// "ffmpeg" (with ".exe" on Windows). The system search path is deliberately not consulted.
std::optional<QString> find_ffmpeg(const QString& application_dir, const QString& working_dir);
std::optional<QString> find_ffprobe(const QString& application_dir, const QString& working_dir);

}  // namespace vistrel
