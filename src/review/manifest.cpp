// Manifest text and file.
#include "review/manifest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>
#include <cmath>

#include "core/errors.h"
#include "core/number_text.h"
#include "extract/output_names.h"
#include "extract/time_values.h"

namespace vistrel {

namespace {

// RFC 4180 records: quoted fields may hold commas, doubled quotes and line ends.
std::vector<QStringList> csv_records(const QByteArray& text) {
    std::vector<QStringList> records;
    QStringList fields;
    QByteArray field;
    bool quoted = false;
    const auto end_field = [&] {
        fields << QString::fromUtf8(field);
        field.clear();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            end_field();
        } else if (c == '\n' || c == '\r') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
            end_field();
            records.push_back(fields);
            fields.clear();
        } else {
            field += c;
        }
    }
    if (!field.isEmpty() || !fields.isEmpty()) {
        end_field();
        records.push_back(fields);
    }
    return records;
}

QByteArray transition_text(ShotTransition transition) {
    switch (transition) {
        case ShotTransition::cut:
            return "cut";
        case ShotTransition::gradual:
            return "gradual";
        case ShotTransition::start:
            break;
    }
    return "start";
}

std::optional<ShotMark> read_shot(const QString& transition, const QString& score) {
    const auto value = parse_plain_number(score);
    for (const ShotTransition kind :
         {ShotTransition::start, ShotTransition::cut, ShotTransition::gradual}) {
        if (value && transition.toUtf8() == transition_text(kind)) {
            return ShotMark{kind, *value};
        }
    }
    return std::nullopt;
}

}  // namespace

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
    // Shots found by analysis say how each began and how far the picture changed.
    const bool analysed = std::any_of(images.begin(), images.end(), [](const ImageRecord& image) {
        return image.shot.has_value();
    });
    QByteArray text = "file_name,seconds,timecode,frame_number";
    text += picked ? ",asked_seconds,sharpness" : "";
    text += analysed ? ",transition,shot_score\r\n" : "\r\n";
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
        if (analysed) {
            text += ',' + (image.shot ? transition_text(image.shot->transition) : QByteArray()) +
                    ',' +
                    (image.shot ? QByteArray::number(image.shot->score, 'f', 3) : QByteArray());
        }
        text += "\r\n";
    }
    return text;
}

std::map<QString, ImageRecord> read_manifest_text(const QByteArray& text) {
    std::map<QString, ImageRecord> records;
    const std::vector<QStringList> rows = csv_records(text);
    if (rows.empty()) {
        return records;
    }
    const QStringList& header = rows.front();
    const qsizetype name = header.indexOf(QStringLiteral("file_name"));
    const qsizetype seconds = header.indexOf(QStringLiteral("seconds"));
    const qsizetype frame = header.indexOf(QStringLiteral("frame_number"));
    const qsizetype asked = header.indexOf(QStringLiteral("asked_seconds"));
    const qsizetype sharpness = header.indexOf(QStringLiteral("sharpness"));
    const qsizetype transition = header.indexOf(QStringLiteral("transition"));
    const qsizetype shot_score = header.indexOf(QStringLiteral("shot_score"));
    if (name < 0 || seconds < 0 || frame < 0) {
        return records;
    }
    const auto number = [](const QStringList& row, qsizetype column) -> std::optional<double> {
        return column >= 0 ? parse_plain_number(row.value(column)) : std::nullopt;
    };
    for (auto row = rows.begin() + 1; row != rows.end(); ++row) {
        bool frame_read = false;
        const long long frame_number = row->value(frame).toLongLong(&frame_read);
        const auto time = number(*row, seconds);
        if (row->value(name).isEmpty() || !time || !frame_read) {
            continue;
        }
        records[row->value(name)] = {row->value(name),
                                     *time,
                                     frame_number,
                                     number(*row, asked),
                                     number(*row, sharpness),
                                     transition >= 0 && shot_score >= 0
                                         ? read_shot(row->value(transition), row->value(shot_score))
                                         : std::nullopt};
    }
    return records;
}

std::map<QString, ImageRecord> read_manifest(const QString& output_dir, const QString& base_name) {
    QFile file(QDir(output_dir).filePath(manifest_file_name(base_name)));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return read_manifest_text(file.readAll());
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
