// What FFmpeg prints for "-version", "-hwaccels" and "-encoders": the banner and both lists,
// each reader given the same text, decoded as the probe decodes it.
#include "core/child_process.h"
#include "core/errors.h"
#include "ffmpeg_runtime/ffmpeg_runtime.h"
#include "fuzz_support.h"

using namespace vistrel;

namespace {

bool is_name(const QString& name) {
    static const QRegularExpression lower_identifier(QStringLiteral("^[a-z0-9_]+$"));
    return lower_identifier.match(name).hasMatch();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text = normalize_line_ends(decode_utf8_lenient(fuzz::bytes_of(data, size)));

    FFmpegRuntime runtime;
    try {
        runtime.version = parse_ffmpeg_version(text);
    } catch (const PipelineError&) {
        // No banner: the probe refuses the FFmpeg.
    }
    runtime.hwaccels = detail::parse_simple_list(text, {QStringLiteral("Hardware")});
    runtime.encoders = detail::parse_encoder_list(text);
    for (const QString& name : runtime.hwaccels) {
        fuzz::require(is_name(name), "a hardware method is a lower-case name");
    }
    for (const QString& name : runtime.encoders) {
        fuzz::require(is_name(name), "an encoder is a lower-case name");
    }

    fuzz::require(!runtime.display_version().isEmpty(), "a version always shows");
    try {
        require_ffmpeg_9(runtime);
    } catch (const PipelineError&) {
        fuzz::require(!runtime.is_supported(), "only an old version is refused");
    }
    auto_hwaccel_args(runtime);
    fuzz::require(review_encoder_candidates(runtime).back().first == QLatin1String("libx265"),
                  "libx265 is always the last encoder tried");
    return 0;
}
