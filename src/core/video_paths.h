// Which files are videos, the path normal form, folder walks in a stable order, and drop payloads.
#pragma once

#include <QString>
#include <QStringList>
#include <array>

namespace vistrel {

// In the order the file dialog lists them.
inline const std::array<QString, 13> VIDEO_EXTENSIONS = {
    QStringLiteral(".mp4"),  QStringLiteral(".mov"),  QStringLiteral(".mkv"),
    QStringLiteral(".avi"),  QStringLiteral(".mxf"),  QStringLiteral(".wmv"),
    QStringLiteral(".m4v"),  QStringLiteral(".mpg"),  QStringLiteral(".mpeg"),
    QStringLiteral(".webm"), QStringLiteral(".webp"),  // animated images
    QStringLiteral(".mts"),  QStringLiteral(".m2ts"),
};

// The extensions as a file dialog's patterns: "*.mp4 *.mov ...".
QString video_name_patterns();

// Extension of the last path component, lower-cased: leading dots are passed over, the rest from
// the last dot on; empty when there is none ("clip.MP4" -> ".mp4", ".mp4" -> "").
QString file_extension(const QString& path);
bool is_video_path(const QString& path);

// The platform's normal form: native separators, no doubled separators, no "." components and no
// trailing separator; letter case unchanged.
QString normal_path_text(const QString& path);

// Order of paths inside a walked folder: name by name, lower-cased, by code point; a name that
// begins another comes first. Takes paths relative to the folder, with either separator.
bool video_path_less(const QString& a, const QString& b);

// Accepted videos under the given paths, in order: folders are walked at every depth in the order
// above (links to folders are not descended), files are kept when their extension is accepted,
// anything else is passed over silently.
QStringList collect_video_paths(const QStringList& paths);

// Splits a drop payload in Tcl list form ("{C:/My Videos/a.mp4} C:/b.mov") into its paths.
QStringList split_dropped_files(const QString& data);

}  // namespace vistrel
