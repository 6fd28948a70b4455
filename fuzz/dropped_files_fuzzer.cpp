// A plain-text drop from a file manager ("{C:/My Videos/a.mp4} C:/b.mov"): cut into paths,
// each brought to the path normal form and checked for a video extension.
#include "core/video_paths.h"
#include "fuzz_support.h"

using namespace vistrel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString payload = QString::fromUtf8(fuzz::bytes_of(data, size));
    for (const QString& path : split_dropped_files(payload)) {
        fuzz::require(!path.isEmpty(), "a dropped path is never empty");
        const QString normal = normal_path_text(path);
        // The list keeps each video once by its normal form, so the form must be stable.
        fuzz::require(normal_path_text(normal) == normal, "the normal form is stable");
        const QString extension = file_extension(normal);
        fuzz::require(extension.isEmpty() || extension.startsWith(QLatin1Char('.')),
                      "an extension starts with its dot");
        is_video_path(normal);
        fuzz::require(!video_path_less(normal, normal), "no path sorts before itself");
    }
    return 0;
}
