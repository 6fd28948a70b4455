// The command line's arguments, read without touching anything.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <utility>
#include <vector>

#include "batch/shard.h"

namespace vistrel {

inline constexpr const char* CLI_USAGE =
    "Usage: vistrel-cli [--settings FILE] [--set KEY=VALUE]... [--ffmpeg PATH] [--ffprobe PATH]\n"
    "                   [--shard K/N] [--manifest] [--json] [--quiet] PATH...\n"
    "\n"
    "Extracts still images from every video given, and from every video in the folders given\n"
    "(at every depth), with the options of the settings file beside the program or FILE,\n"
    "each --set KEY=VALUE applied on top (KEY as in the settings file).\n"
    "\n"
    "  --settings FILE  read the options from FILE instead (never written)\n"
    "  --set KEY=VALUE  set one option, e.g. --set interval=2.5 --set use_gpu=false\n"
    "  --ffmpeg PATH    the FFmpeg 9 program (default: looked up as the window does)\n"
    "  --ffprobe PATH   the FFprobe program (default: looked up as the window does)\n"
    "  --shard K/N      take share K of N (0 <= K < N) of the list, for many machines\n"
    "  --manifest       write {name}_manifest.csv beside each video's images\n"
    "  --json           print a JSON report on standard output at the end\n"
    "  --quiet          print nothing but the summary, which lists every failure\n"
    "  --help           print this text\n"
    "\n"
    "Exit status: 0 all videos done, 1 a video failed, 2 nothing was run, 130 interrupted\n"
    "(Ctrl-C), 143 stopped (SIGTERM).\n";

// The whole --help text: the usage above, then every settings key --set takes, from the
// options table, with what it takes and its default.
QString cli_help_text();

struct CliArguments {
    std::optional<QString> settings_file;
    std::vector<std::pair<QString, QString>> settings;  // --set, in order
    std::optional<QString> ffmpeg;
    std::optional<QString> ffprobe;
    std::optional<Shard> shard;
    bool manifest = false;
    bool json = false;
    bool quiet = false;
    bool help = false;
    QStringList paths;
};

struct CliParse {
    CliArguments arguments;
    std::optional<QString> problem;  // what is wrong with the arguments, in words
};

// Reads the arguments after the program name. Options may come in any order, before or after
// the paths; "--" ends the options, and "--name=value" equals "--name value".
CliParse parse_cli_arguments(const QStringList& arguments);

}  // namespace vistrel
