// The command line's arguments, cut at NUL bytes as the system hands them over, and any of
// them read as a share "K/N".
#include "batch/shard.h"
#include "cli/cli_arguments.h"
#include "fuzz_support.h"

using namespace vistrel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QStringList arguments = fuzz::nul_separated(fuzz::bytes_of(data, size));
    const CliParse parse = parse_cli_arguments(arguments);
    if (!parse.problem) {
        fuzz::require(!parse.arguments.paths.isEmpty() || parse.arguments.help,
                      "an accepted command line names a video or asks for help");
    }
    if (parse.arguments.shard) {
        fuzz::require(parse.arguments.shard->index >= 0 &&
                          parse.arguments.shard->index < parse.arguments.shard->count,
                      "a share is 0 <= K < N");
    }
    for (const QString& argument : arguments) {
        if (const auto shard = parse_shard(argument)) {
            fuzz::require(shard->index >= 0 && shard->index < shard->count,
                          "a share is 0 <= K < N");
        }
    }
    return 0;
}
