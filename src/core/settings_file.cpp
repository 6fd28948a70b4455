// Settings file load and atomic save.
#include "core/settings_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "core/json_nesting.h"
#include "core/platform.h"

namespace vistrel {

// Turns the settings file into a JSON object and an object back into the file. Reading runs its
// checks in a fixed order, and the first that fails ends it with an empty object and a reason in
// words, so a caller gets an object in either case. Saving builds all the bytes first, then swaps
// them in for the old file on commit.
SettingsRead read_settings(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {nlohmann::json::object(), file.errorString()};
    }
    const QByteArray bytes = file.readAll();
    // readAll() returns what it got before an error, so a read cut short shows only here.
    if (file.error() != QFileDevice::NoError) {
        return {nlohmann::json::object(), file.errorString()};
    }
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        return {nlohmann::json::object(), QStringLiteral("it begins with a byte-order mark")};
    }
    // Checked on the raw bytes, before the parser builds anything from them.
    if (json_nests_too_deep(
            std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())))) {
        return {nlohmann::json::object(),
                QStringLiteral("it nests deeper than %1 levels").arg(MAX_JSON_DEPTH)};
    }
    // With exceptions turned off by the last argument, a syntax error comes back as a discarded
    // value.
    nlohmann::json parsed =
        nlohmann::json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    if (parsed.is_discarded()) {
        return {nlohmann::json::object(), QStringLiteral("it is not valid JSON")};
    }
    if (!parsed.is_object()) {
        return {nlohmann::json::object(), QStringLiteral("it is not a JSON object")};
    }
    return {std::move(parsed), std::nullopt};
}

nlohmann::json load_settings(const QString& path) {
    return read_settings(path).values;
}

QByteArray settings_file_text(const nlohmann::ordered_json& data) {
    const std::string text =
        data.dump(2, ' ', true, nlohmann::ordered_json::error_handler_t::replace);
    QByteArray bytes = QByteArray::fromStdString(text);
    const QByteArray line_end(platform_line_end());
    if (line_end != "\n") {
        // This touches only the breaks between lines: dump() has already escaped a newline inside
        // a string.
        bytes.replace('\n', line_end);
    }
    return bytes;
}

bool save_settings(const QString& path, const nlohmann::ordered_json& data) {
    // The per-user folder may not exist yet; the program's own folder always does.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    const QByteArray bytes = settings_file_text(data);
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

}  // namespace vistrel
