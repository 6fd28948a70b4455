// Command-line argument reading.
#include "cli/cli_arguments.h"

#include <algorithm>
#include <iterator>

#include "core/choices.h"
#include "core/options.h"

namespace vistrel {

namespace {

// The options that stand alone.
const std::pair<QLatin1String, bool CliArguments::*> FLAGS[] = {
    {QLatin1String("--manifest"), &CliArguments::manifest},
    {QLatin1String("--json"), &CliArguments::json},
    {QLatin1String("--quiet"), &CliArguments::quiet},
    {QLatin1String("--help"), &CliArguments::help},
};

// The gate for take_value(), whose last branch treats whatever name is left as --set. A name added
// here without a branch of its own there would have its value read as KEY=VALUE.
bool takes_value(const QString& name) {
    return name == QLatin1String("--settings") || name == QLatin1String("--set") ||
           name == QLatin1String("--ffmpeg") || name == QLatin1String("--ffprobe") ||
           name == QLatin1String("--shard");
}

// Keeps the value of the option `name`, which takes one; gives why not when it cannot.
std::optional<QString> take_value(const QString& name, const QString& value, CliArguments& out) {
    // A repeated --settings, --ffmpeg, --ffprobe or --shard overwrites the earlier value, while
    // each --set is appended, so their order is kept for the caller.
    if (name == QLatin1String("--settings")) {
        out.settings_file = value;
    } else if (name == QLatin1String("--ffmpeg")) {
        out.ffmpeg = value;
    } else if (name == QLatin1String("--ffprobe")) {
        out.ffprobe = value;
    } else if (name == QLatin1String("--shard")) {
        out.shard = parse_shard(value);
        // "0/3" passes; "3/3" does not, as the index must stay below the count.
        if (!out.shard) {
            return QStringLiteral("--shard takes K/N with 0 <= K < N, not \"%1\"").arg(value);
        }
    } else {
        // Only the first '=' splits, so the value may hold more of them. "interval=2.5" gives
        // "interval" and "2.5"; "=2.5" is refused for its empty key, while "interval=" is kept
        // with an empty value. Whether the key exists is not checked here.
        const qsizetype equals = value.indexOf(QLatin1Char('='));
        if (equals <= 0) {
            return QStringLiteral("--set takes KEY=VALUE, not \"%1\"").arg(value);
        }
        out.settings.emplace_back(value.left(equals), value.mid(equals + 1));
    }
    return std::nullopt;
}

}  // namespace

// Walks the list once and stops at the first problem. The result then still holds what was read up
// to that point, so `problem` has to be looked at before `arguments` is used.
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
        // A single dash does not make an option: "-x" is taken as a path. After "--" everything is
        // a path, even "--json" or a second "--".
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
        // Cuts at the first '=' only, so "--set=interval=2.5" gives the name "--set" and the value
        // "interval=2.5", which take_value() splits again.
        if (const qsizetype equals = argument.indexOf(QLatin1Char('=')); equals > 0) {
            name = argument.left(equals);
            inline_value = argument.mid(equals + 1);
        }
        const auto flag = std::find_if(std::begin(FLAGS), std::end(FLAGS),
                                       [&](const auto& entry) { return entry.first == name; });
        if (flag != std::end(FLAGS)) {
            // Tests that a value was given, not that it has text: "--json=" is refused too.
            if (inline_value) {
                return refuse(QStringLiteral("%1 takes no value").arg(name));
            }
            out.*(flag->second) = true;
            continue;
        }
        if (!takes_value(name)) {
            return refuse(QStringLiteral("unknown option %1").arg(name));
        }
        // Must come before the read below, which would otherwise step past the end of the list.
        if (!inline_value && i + 1 >= arguments.size()) {
            return refuse(QStringLiteral("%1 needs a value").arg(name));
        }
        // The increment consumes the next argument, so the loop does not see it again. It is taken
        // as it stands, even when it starts with "--".
        const QString value = inline_value ? *inline_value : arguments[++i];
        if (const auto problem = take_value(name, value, out)) {
            return refuse(*problem);
        }
    }
    // Checked only after the whole list is read, since paths may follow the options. --help needs
    // no path, but it does not excuse a faulty option beside it.
    if (out.paths.isEmpty() && !out.help) {
        return refuse(QStringLiteral("no video or folder given"));
    }
    return parse;
}

// The keys come from OPTION_TABLE, so a new row shows up in the help without a change here.
QString cli_help_text() {
    QString text =
        QString::fromUtf8(CLI_USAGE) +
        QStringLiteral("\nSettings keys for --set, with what each takes and its default:\n");
    for (const OptionRow& row : OPTION_TABLE) {
        const QString key =
            QString::fromUtf8(row.key.data(), static_cast<qsizetype>(row.key.size()));
        QString takes;
        QString default_text;
        // A flag's default is held in default_flag, not in default_text, hence a branch of its
        // own.
        if (row.kind == OptionKind::flag) {
            takes = QStringLiteral("true or false");
            default_text = row.default_flag ? QStringLiteral("true") : QStringLiteral("false");
        } else if (row.kind == OptionKind::list) {
            takes = QStringLiteral("any of: %1, between commas")
                        .arg(option_choices(row.id).join(QStringLiteral(", ")));
            default_text = QStringLiteral("none");
        } else {
            // An option without a fixed set of choices is described by its row's own `takes` text.
            const QStringList choices = option_choices(row.id);
            takes =
                choices.isEmpty()
                    ? QString::fromUtf8(row.takes.data(), static_cast<qsizetype>(row.takes.size()))
                    : QStringLiteral("one of: ") + choices.join(QStringLiteral(", "));
            default_text = QString::fromUtf8(row.default_text.data(),
                                             static_cast<qsizetype>(row.default_text.size()));
            // Spelled out, or the line would end after "default" with nothing to read.
            if (default_text.isEmpty()) {
                default_text = QStringLiteral("empty");
            }
        }
        // One arg() call with all three texts fills the places in a single pass, so a '%' inside a
        // text is not taken for a place marker.
        text += QStringLiteral("  %1\n      %2; default %3\n").arg(key, takes, default_text);
    }
    return text;
}

}  // namespace vistrel
