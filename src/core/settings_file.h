// Reading and writing the JSON settings file.
#pragma once

#include <QByteArray>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

namespace vistrel {

// The JSON object stored at `path`, or an empty object when the file is missing, unreadable,
// not valid JSON (a leading byte-order mark counts as invalid), nested deeper than
// MAX_JSON_DEPTH or not an object.
nlohmann::json load_settings(const QString& path);

// The same reading, with the reason the file's content was not used, in words.
struct SettingsRead {
    nlohmann::json values = nlohmann::json::object();
    std::optional<QString> problem;
};
SettingsRead read_settings(const QString& path);

// The exact bytes of the settings file for `data`: 2-blank indent, ASCII only with lower-case
// \u escapes, the platform's line ends, no final line end.
QByteArray settings_file_text(const nlohmann::ordered_json& data);

// Replaces the settings file in one atomic step. Failures are silent by design: losing a
// settings save must never disturb the user. Returns whether it was written, for tests.
bool save_settings(const QString& path, const nlohmann::ordered_json& data);

}  // namespace vistrel
