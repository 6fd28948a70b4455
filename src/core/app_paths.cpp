// Application directory and executable lookup.
#include "core/app_paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

#include "core/app_info.h"
#include "core/platform.h"

namespace vistrel {

namespace {

// Finds the program's own folder, the place for its settings and the FFmpeg tools. Whether the
// application directory takes new files, tried with a real temporary file, steers both the
// settings path and the folders searched. The overloads that get this answer and the data folder
// as arguments do the choosing, and the shorter ones work the two out and pass them on. The name
// loop is the outer one here, so "ffmpeg9" in the last folder wins over "ffmpeg" in the first.
std::optional<QString> find_tool(const QStringList& folders, const QString& preferred,
                                 const QString& fallback) {
    for (const QString& name : {preferred, fallback}) {
        const QString file = executable_file_name(name);
        for (const QString& dir : folders) {
            const QString candidate = QDir(dir).filePath(file);
            if (QFileInfo::exists(candidate)) {
                return candidate;
            }
        }
    }
    return std::nullopt;
}

}  // namespace

QString app_dir() {
    // applicationFilePath needs the application object, so before that exists the path is asked of
    // the platform code.
    const QFileInfo executable(QCoreApplication::instance() != nullptr
                                   ? QCoreApplication::applicationFilePath()
                                   : running_executable_path());
    const QString resolved = executable.canonicalFilePath();
    // canonicalFilePath is empty when the file cannot be found, and then the unresolved path has
    // to do.
    return resolved.isEmpty() ? executable.absolutePath() : QFileInfo(resolved).absolutePath();
}

QString settings_path(const QString& application_dir) {
    return settings_path(application_dir, folder_takes_new_files(application_dir), user_data_dir());
}

QString settings_path(const QString& application_dir, bool application_dir_takes_files,
                      const QString& user_data_dir) {
    return QDir(application_dir_takes_files ? application_dir : user_data_dir)
        .filePath(SETTINGS_FILE);
}

QString user_data_dir() {
    // GenericDataLocation carries no application name, so the program's own folder is added here.
    // It is not created here.
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
        .filePath(QStringLiteral("Vistrel"));
}

bool folder_takes_new_files(const QString& folder) {
    if (!QFileInfo(folder).isDir()) {
        return false;
    }
    // Qt replaces the XXXXXX with a unique ending, so existing files are left alone, and the file
    // is removed again when probe goes out of scope.
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".vistrel-write-probe-XXXXXX")));
    return probe.open();
}

QStringList tool_folders(const QString& application_dir, const QString& working_dir) {
    return tool_folders(application_dir, working_dir, folder_takes_new_files(application_dir),
                        user_data_dir());
}

QStringList tool_folders(const QString& application_dir, const QString& working_dir,
                         bool application_dir_takes_files, const QString& user_data_dir) {
    QStringList folders{application_dir, working_dir};
    if (!application_dir_takes_files) {
        // With application folder A, working folder W and data folder U the order becomes U, A, W.
        folders.prepend(user_data_dir);
    }
    return folders;
}

std::optional<QString> find_ffmpeg(const QStringList& folders) {
    return find_tool(folders, QStringLiteral("ffmpeg9"), QStringLiteral("ffmpeg"));
}

std::optional<QString> find_ffprobe(const QStringList& folders) {
    return find_tool(folders, QStringLiteral("ffprobe9"), QStringLiteral("ffprobe"));
}

std::optional<QString> find_ffmpeg(const QString& application_dir, const QString& working_dir) {
    return find_ffmpeg(tool_folders(application_dir, working_dir));
}

std::optional<QString> find_ffprobe(const QString& application_dir, const QString& working_dir) {
    return find_ffprobe(tool_folders(application_dir, working_dir));
}

}  // namespace vistrel
