// Manifest text and file.
#include "review/manifest.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>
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
    // Seconds to the microsecond are more than any frame rate needs and keep binary noise out;
    // whole seconds read as integers.
    const auto seconds_text = [](double value) {
        QByteArray text =
            QByteArray::fromStdString(shortest_double_text(std::round(value * 1e6) / 1e6));
        if (text.endsWith(".0")) {
            text.chop(2);
        }
        return text;
    };
    // Images picked as the sharpest near their time also say the time asked and their score.
    const bool picked = std::any_of(images.begin(), images.end(), [](const ImageRecord& image) {
        return image.asked_seconds.has_value();
    });
    QByteArray text = "file_name,seconds,timecode,frame_number";
    text += picked ? ",asked_seconds,sharpness\r\n" : "\r\n";
    for (const ImageRecord& image : images) {
        text += field(QFileInfo(image.path).fileName()) + ',' + seconds_text(image.seconds) + ',' +
                seconds_to_hhmmss(image.seconds).toUtf8() + ',' +
                QByteArray::number(image.frame_number);
        if (picked) {
            text += ',' +
                    (image.asked_seconds ? seconds_text(*image.asked_seconds) : QByteArray()) +
                    ',' +
                    (image.sharpness ? QByteArray::number(*image.sharpness, 'f', 1) : QByteArray());
        }
        text += "\r\n";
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
