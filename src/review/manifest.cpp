// Manifest text and file.
#include "review/manifest.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <cmath>

#include "core/errors.h"
#include "core/number_text.h"
#include "extract/time_values.h"

namespace vistrel {

QByteArray manifest_text(const std::vector<ImageRecord>& images) {
    // RFC 4180: fields with a comma, a quote or a line end are quoted, quotes doubled.
    const auto field = [](const QString& value) {
        QByteArray bytes = value.toUtf8();
        if (bytes.contains(',') || bytes.contains('"') || bytes.contains('\n') ||
            bytes.contains('\r')) {
            bytes.replace("\"", "\"\"");
            bytes = '"' + bytes + '"';
        }
        return bytes;
    };
    QByteArray text = "file_name,seconds,timecode,frame_number\r\n";
    for (const ImageRecord& image : images) {
        // Microseconds are more than any frame rate needs and keep binary noise out; whole
        // seconds read as integers.
        const double seconds = std::round(image.seconds * 1e6) / 1e6;
        QByteArray seconds_text = QByteArray::fromStdString(shortest_double_text(seconds));
        if (seconds_text.endsWith(".0")) {
            seconds_text.chop(2);
        }
        text += field(QFileInfo(image.path).fileName()) + ',' + seconds_text + ',' +
                seconds_to_hhmmss(image.seconds).toUtf8() + ',' +
                QByteArray::number(image.frame_number) + "\r\n";
    }
    return text;
}

QString write_manifest(const QString& output_dir, const QString& base_name,
                       const std::vector<ImageRecord>& images) {
    const QString path = QDir(output_dir).filePath(manifest_file_name(base_name));
    QSaveFile file(path);
    const QByteArray text = manifest_text(images);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
        throw PipelineError(QStringLiteral("Could not write \"%1\": %2")
                                .arg(QDir::toNativeSeparators(path), file.errorString()));
    }
    return path;
}

}  // namespace vistrel
