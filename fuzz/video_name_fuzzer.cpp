// A video's file name as found on disk or dropped: its base name, cut to the file system's
// limit, and the share it falls in. The first byte picks the number of shares.
#include "batch/shard.h"
#include "core/platform.h"
#include "extract/video_output.h"
#include "fuzz_support.h"

using namespace vistrel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzz::Steered input = fuzz::steered(data, size);
    const int shard_count = input.control % 16 + 1;
    const QString path = QString::fromUtf8(input.rest);

    const QString base = video_base_name(path);
    fuzz::require(!base.isEmpty(), "a base name is never empty");
    const QString fitted = fit_base_name(base);
    fuzz::require(!fitted.isEmpty(), "a cut base name is never empty");
    fuzz::require(file_name_length(output_folder_name(fitted)) <= MAX_FILE_NAME_LENGTH,
                  "the output folder's name fits the file system");
    const int shard = shard_of(path, shard_count);
    fuzz::require(shard >= 0 && shard < shard_count, "a video falls in one of the shares");
    return 0;
}
