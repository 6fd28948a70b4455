// Command-line argument reading.
#include "cli/cli_arguments.h"

#include "core/options.h"

namespace vistrel {

CliParse parse_cli_arguments(const QStringList& arguments) {
    CliParse parse;
    CliArguments& out = parse.arguments;
    const auto refuse = [&](const QString& problem) {
        parse.problem = problem;
        return parse;
    };
    bool options_ended = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (options_ended || !argument.startsWith(QLatin1String("--"))) {
            out.paths << argument;
            continue;
        }
        if (argument == QLatin1String("--")) {
            options_ended = true;
            continue;
        }
        QString name = argument;
        std::optional<QString> inline_value;
        if (const qsizetype equals = argument.indexOf(QLatin1Char('=')); equals > 0) {
            name = argument.left(equals);
            inline_value = argument.mid(equals + 1);
        }
        const auto flag = [&](bool& target) {
            if (inline_value) {
                return false;
            }
            target = true;
            return true;
        };
        if (name == QLatin1String("--manifest") || name == QLatin1String("--json") ||
            name == QLatin1String("--quiet") || name == QLatin1String("--help")) {
            bool& target = name == QLatin1String("--manifest") ? out.manifest
                           : name == QLatin1String("--json")   ? out.json
                           : name == QLatin1String("--quiet")  ? out.quiet
                                                               : out.help;
            if (!flag(target)) {
                return refuse(QStringLiteral("%1 takes no value").arg(name));
            }
            continue;
        }
        if (name != QLatin1String("--settings") && name != QLatin1String("--set") &&
            name != QLatin1String("--ffmpeg") && name != QLatin1String("--ffprobe") &&
            name != QLatin1String("--shard")) {
            return refuse(QStringLiteral("unknown option %1").arg(name));
        }
        QString value;
        if (inline_value) {
            value = *inline_value;
        } else if (i + 1 < arguments.size()) {
            value = arguments[++i];
        } else {
            return refuse(QStringLiteral("%1 needs a value").arg(name));
        }
        if (name == QLatin1String("--settings")) {
            out.settings_file = value;
        } else if (name == QLatin1String("--ffmpeg")) {
            out.ffmpeg = value;
        } else if (name == QLatin1String("--ffprobe")) {
            out.ffprobe = value;
        } else if (name == QLatin1String("--shard")) {
            out.shard = parse_shard(value);
            if (!out.shard) {
                return refuse(
                    QStringLiteral("--shard takes K/N with 0 <= K < N, not \"%1\"").arg(value));
            }
        } else {
            const qsizetype equals = value.indexOf(QLatin1Char('='));
            if (equals <= 0) {
                return refuse(QStringLiteral("--set takes KEY=VALUE, not \"%1\"").arg(value));
            }
            out.settings.emplace_back(value.left(equals), value.mid(equals + 1));
        }
    }
    if (out.paths.isEmpty() && !out.help) {
        return refuse(QStringLiteral("no video or folder given"));
    }
    return parse;
}

QString cli_help_text() {
    QString text =
        QString::fromUtf8(CLI_USAGE) +
        QStringLiteral("\nSettings keys for --set, with what each takes and its default:\n");
    for (const OptionRow& row : OPTION_TABLE) {
        const QString key =
            QString::fromUtf8(row.key.data(), static_cast<qsizetype>(row.key.size()));
        QString takes;
        QString default_text;
        if (row.kind == OptionKind::flag) {
            takes = QStringLiteral("true or false");
            default_text = row.default_flag ? QStringLiteral("true") : QStringLiteral("false");
        } else {
            const QStringList choices = option_choices(row.id);
            takes =
                choices.isEmpty()
                    ? QString::fromUtf8(row.takes.data(), static_cast<qsizetype>(row.takes.size()))
                    : QStringLiteral("one of: ") + choices.join(QStringLiteral(", "));
            default_text = QString::fromUtf8(row.default_text.data(),
                                             static_cast<qsizetype>(row.default_text.size()));
            if (default_text.isEmpty()) {
                default_text = QStringLiteral("empty");
            }
        }
        text += QStringLiteral("  %1\n      %2; default %3\n").arg(key, takes, default_text);
    }
    return text;
}

}  // namespace vistrel
