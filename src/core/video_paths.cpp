// Video path rules and folder collection.
#include "core/video_paths.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <vector>

namespace vistrel {

namespace {

// Decides which paths count as videos and gathers them from folders, single files and drop
// payloads. A folder walk strips the folder from each path, filters by extension, sorts by name
// keys and then puts the folder's normal form back in front. Separators of both kinds are accepted
// when a path is taken apart, and results of the gathering carry native ones.
bool is_separator(QChar c) {
    return c == QLatin1Char('/') || c == QLatin1Char('\\');
}

bool has_non_space(const QString& text) {
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return !c.isSpace(); });
}

// Lower-cased names of a relative path as code points, so comparison is by code point (QString
// compares UTF-16 units, which orders characters beyond U+FFFF wrongly).
std::vector<std::u32string> sort_key(const QString& relative_path) {
    std::vector<std::u32string> names;
    qsizetype start = 0;
    // Runs one step past the end so that the last name is stored too: "A/b.mp4" gives "a" and
    // "b.mp4". Comparing name by name puts "a/z.mp4" before "a b/c.mp4", where plain text would
    // put the space before the slash.
    for (qsizetype i = 0; i <= relative_path.size(); ++i) {
        if (i == relative_path.size() || is_separator(relative_path.at(i))) {
            const QList<uint> ucs4 = relative_path.mid(start, i - start).toLower().toUcs4();
            names.emplace_back(ucs4.cbegin(), ucs4.cend());
            start = i + 1;
        }
    }
    return names;
}

void append_videos_below(const QString& folder, QStringList& result) {
    const QString root = QDir::cleanPath(QDir::fromNativeSeparators(folder));
    // Length to cut off so that paths become relative: 5 for "C:/v", its separator included, but 3
    // for "C:/", which already ends in one.
    const qsizetype prefix = root.size() + (root.endsWith(QLatin1Char('/')) ? 0 : 1);
    // Files only (links to files included); without FollowSymlinks, linked folders are not
    // descended, so a link loop cannot trap the walk. Unreadable folders yield nothing.
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    std::vector<std::pair<std::vector<std::u32string>, QString>> found;
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = path.mid(prefix);
        // The System filter also lets through things such as pipes and broken links, which
        // isFile() turns away.
        if (!is_video_path(relative) || !it.fileInfo().isFile()) {
            continue;
        }
        found.emplace_back(sort_key(relative), relative);
    }
    std::sort(found.begin(), found.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    const QString base = normal_path_text(folder);
    const QString separator = QDir::toNativeSeparators(QStringLiteral("/"));
    // A root such as "/" keeps its separator in normal form; adding another would double it.
    const bool base_ends_in_separator = base.endsWith(separator);
    for (const auto& [key, relative] : found) {
        result.append(base + (base_ends_in_separator ? QString() : separator) +
                      QDir::toNativeSeparators(relative));
    }
}

}  // namespace

QString file_extension(const QString& path) {
    qsizetype name_start = path.size();
    while (name_start > 0 && !is_separator(path.at(name_start - 1))) {
        --name_start;
    }
    while (name_start < path.size() && path.at(name_start) == QLatin1Char('.')) {
        ++name_start;
    }
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    // A last dot before this point is in a folder's name or among the leading dots. For "a.b/clip"
    // the dot is at 1 and the name starts at 4, so there is no extension.
    if (dot < name_start) {
        return {};
    }
    return path.mid(dot).toLower();
}

QString video_name_patterns() {
    QStringList patterns;
    for (const QString& extension : VIDEO_EXTENSIONS) {
        patterns << QLatin1Char('*') + extension;
    }
    return patterns.join(QLatin1Char(' '));
}

bool is_video_path(const QString& path) {
    const QString extension = file_extension(path);
    return !extension.isEmpty() && std::find(VIDEO_EXTENSIONS.cbegin(), VIDEO_EXTENSIONS.cend(),
                                             extension) != VIDEO_EXTENSIONS.cend();
}

QString normal_path_text(const QString& path) {
    if (path.isEmpty()) {
        return path;
    }
    // cleanPath() works on forward slashes, so separators are converted before it and restored
    // after.
    return QDir::toNativeSeparators(QDir::cleanPath(QDir::fromNativeSeparators(path)));
}

bool video_path_less(const QString& a, const QString& b) {
    return sort_key(a) < sort_key(b);
}

QStringList collect_video_paths(const QStringList& paths) {
    QStringList result;
    for (const QString& path : paths) {
        if (path.isEmpty()) {
            continue;
        }
        const QFileInfo info(path);
        // A video given both by itself and through its folder appears twice here; duplicates are
        // not dropped at this stage.
        if (info.isDir()) {
            append_videos_below(path, result);
        } else if (info.isFile() && is_video_path(path)) {
            result.append(normal_path_text(path));
        }
    }
    return result;
}

QStringList split_dropped_files(const QString& data) {
    QStringList result;
    QString piece;
    bool in_braces = false;
    // A space ends a path only outside braces. In "{C:/My Videos/a.mp4} C:/b.mov" the closing
    // brace stores the first path, the space after it finds nothing to store, and the second path
    // is left for the check after the loop.
    for (const QChar c : data) {
        if (c == QLatin1Char('{')) {
            in_braces = true;
            // Bare text directly before a brace is a path of its own: "a.mp4{b c.mp4}" gives
            // "a.mp4" and "b c.mp4".
            if (has_non_space(piece)) {
                result.append(
                    piece.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts));
                piece.clear();
            }
        } else if (c == QLatin1Char('}')) {
            in_braces = false;
            result.append(piece);
            piece.clear();
        } else if (c == QLatin1Char(' ') && !in_braces) {
            if (has_non_space(piece)) {
                result.append(piece);
                piece.clear();
            }
        } else {
            piece.append(c);
        }
    }
    if (has_non_space(piece)) {
        result.append(piece);
    }
    // An empty pair of braces stores an empty piece, which is dropped here.
    result.removeAll(QString());
    return result;
}

}  // namespace vistrel
