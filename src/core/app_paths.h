// Where the program lives: the application directory, the settings file, FFmpeg and FFprobe.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace vistrel {

// Folder of the running executable, absolute, with symbolic links resolved; also before the
// application object exists. Tests pass their own folder to the functions below instead.
QString app_dir();

// The settings file lives beside the program when the program's folder takes new files (an
// unpacked zip, a per-user install). Where it does not (an install under Program Files, which
// users cannot write), it lives in the user's own data folder instead: "%LOCALAPPDATA%/Vistrel"
// on Windows, "~/.local/share/Vistrel" elsewhere.
QString settings_path(const QString& application_dir);
QString settings_path(const QString& application_dir, bool application_dir_takes_files,
                      const QString& user_data_dir);
QString user_data_dir();
// Whether a new file can be made in `folder` now: tried with a temporary file, since on Windows
// the folder's attributes say nothing of its access rights.
bool folder_takes_new_files(const QString& folder);

// The folders FFmpeg and FFprobe are looked for in, in order: the application directory, then
// the working directory. When the program's folder takes no files (an installed Vistrel, whose
// folder may hold a system FFmpeg too old for it), the user's data folder comes first, where the
// settings then live too. The system search path is deliberately not consulted.
QStringList tool_folders(const QString& application_dir, const QString& working_dir);
QStringList tool_folders(const QString& application_dir, const QString& working_dir,
                         bool application_dir_takes_files, const QString& user_data_dir);

// First existing "ffmpeg9" of the folders in order, then "ffmpeg" (with ".exe" on Windows).
std::optional<QString> find_ffmpeg(const QStringList& folders);
std::optional<QString> find_ffprobe(const QStringList& folders);
std::optional<QString> find_ffmpeg(const QString& application_dir, const QString& working_dir);
std::optional<QString> find_ffprobe(const QString& application_dir, const QString& working_dir);

}  // namespace vistrel
