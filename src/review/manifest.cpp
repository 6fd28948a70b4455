// Manifest text and file.
#include "review/manifest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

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
    // Stays set across commas and line ends, so inside quotes these are data and only a lone quote
    // leads back to splitting.
    bool quoted = false;
    const auto end_field = [&] {
        // Bytes are decoded only once a field is complete, so a multi-byte UTF-8 character is
        // never split; the separators are ASCII and cannot occur inside one.
        fields << QString::fromUtf8(field);
        field.clear();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            // Must be tested before the lone quote below: "a""b" in quotes reads as a"b, and the
            // second quote of the pair is skipped.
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
            // CRLF counts as one line end; without the skip, its LF would close a second, empty
            // record.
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
    // Keeps a last record that has no line end. After a closing CRLF both are empty, so no extra
    // record appears.
    if (!field.isEmpty() || !fields.isEmpty()) {
        end_field();
        records.push_back(fields);
    }
    return records;
}

// The columns every manifest has, before those of the images' notes.
const QStringList BASE_COLUMNS = {QStringLiteral("file_name"), QStringLiteral("seconds"),
                                  QStringLiteral("timecode"), QStringLiteral("frame_number")};

// The notes' columns, in the order the images first give them.
QStringList note_columns(const std::vector<ImageRecord>& images) {
    QStringList columns;
    for (const ImageRecord& image : images) {
        for (const ImageNote& note : image.notes) {
            if (!columns.contains(note.column)) {
                columns << note.column;
            }
        }
    }
    return columns;
}

}  // namespace

// The note columns are gathered over all images first, because the header precedes the rows and
// each row must have a field for each column, whichever notes its own image carries.
QByteArray manifest_text(const std::vector<ImageRecord>& images) {
    // RFC 4180: fields with a comma, a quote or a line end are quoted, quotes doubled.
    const auto field = [](const QString& value) {
        QByteArray bytes = value.toUtf8();
        if (bytes.contains(',') || bytes.contains('"') || bytes.contains('\n') ||
            bytes.contains('\r')) {
            // Inner quotes are doubled before the outer pair is added, or the outer ones would be
            // doubled too: a"b,c becomes "a""b,c".
            bytes.replace("\"", "\"\"");
            bytes = '"' + bytes + '"';
        }
        return bytes;
    };
    const QStringList columns = note_columns(images);
    QByteArray text = (BASE_COLUMNS + columns).join(QLatin1Char(',')).toUtf8() + "\r\n";
    for (const ImageRecord& image : images) {
        text += field(QFileInfo(image.path).fileName()) + ',' +
                microsecond_text(image.seconds).toUtf8() + ',' +
                seconds_to_hhmmss(image.seconds).toUtf8() + ',' +
                QByteArray::number(image.frame_number);
        for (const QString& column : columns) {
            text += ',' + field(note_of(image.notes, column));
        }
        text += "\r\n";
    }
    return text;
}

// Columns are found by their header names, so their order in the text does not matter. The
// timecode is not read back, since the seconds carry the time.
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
    if (name < 0 || seconds < 0 || frame < 0) {
        return records;
    }
    for (auto row = rows.begin() + 1; row != rows.end(); ++row) {
        bool frame_read = false;
        // value() gives an empty string past the end of a short row, so the number fails to parse
        // and the row is skipped instead of being read out of range.
        const long long frame_number = row->value(frame).toLongLong(&frame_read);
        const auto time = parse_plain_number(row->value(seconds));
        if (row->value(name).isEmpty() || !time || !frame_read) {
            continue;
        }
        // The notes' columns come back as the text they were written in, for the rewrite.
        ImageNotes notes;
        for (qsizetype column = 0; column < header.size(); ++column) {
            // Empty cells are left out: they only fill the row where an image had nothing to note
            // in that column.
            if (!BASE_COLUMNS.contains(header[column]) && !row->value(column).isEmpty()) {
                notes.push_back({header[column], row->value(column)});
            }
        }
        // A file name that occurs twice keeps its later row.
        records[row->value(name)] = {row->value(name), *time, frame_number, std::move(notes)};
    }
    return records;
}

// A file that cannot be opened gives the same empty map as a missing one, so callers cannot tell
// the two apart.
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
    // The order matters: commit() puts the new file in place only after every byte was accepted.
    // On failure the uncommitted text is dropped and an earlier manifest stays as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
        throw PipelineError(QStringLiteral("Could not write \"%1\": %2")
                                .arg(QDir::toNativeSeparators(path), file.errorString()));
    }
    return path;
}

}  // namespace vistrel
