// The command line's own words for a batch it will not start: the option named by its key,
// where its value came from, and the --set that changes it. The window's words name its boxes.
#pragma once

#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>

#include "batch/start_checks.h"
#include "core/options.h"

namespace vistrel {

// Where the run's options were set: the settings file read, what it holds, and the --set keys.
struct SettingsOrigin {
    QString file;
    nlohmann::json saved;
    QStringList set_keys;

    // "from --set", "in the settings file \"{file}\"" or "(the default)".
    QString of(Opt id) const;
};

// "{title}: {what is wrong, by key and value, and how to change it}".
QString cli_refusal(const StartDialog& problem, const OptionStore& options,
                    const SettingsOrigin& origin);

// The refusal for paths that hold no video file.
QString no_videos_refusal(const QStringList& paths);

}  // namespace vistrel
