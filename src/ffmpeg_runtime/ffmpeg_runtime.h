// What the located FFmpeg can do: version, hardware decoders and encoders, probed at every Start,
// and the choices derived from them. Knows nothing of the window or the options.
#pragma once

#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace vistrel {

using FFmpegVersion = std::array<std::uint64_t, 3>;  // major, minor, patch

inline constexpr std::array<std::uint64_t, 2> MINIMUM_FFMPEG_VERSION = {9, 0};

// "ffmpeg version", blanks, an optional n, then major.minor and an optional .patch.
extern const QRegularExpression VERSION_PATTERN;

struct FFmpegRuntime {
    FFmpegVersion version{};
    QString version_text;            // first non-blank line of the "-version" output, trimmed
    std::set<QString> hwaccels;      // lower case
    std::set<QString> encoders;      // lower case
    std::set<QString> filters = {};  // as FFmpeg names them

    bool is_supported() const;
    QString display_version() const;  // "9.0.0"

    bool operator==(const FFmpegRuntime&) const = default;
};

// Runs FFmpeg four times: "-version" first, then "-hwaccels", "-encoders" and "-filters" side by
// side. Throws PipelineError with the platform's text when FFmpeg cannot be started, or when the
// banner cannot be read (before the lists are asked for).
FFmpegRuntime probe_runtime(const QString& ffmpeg_path);

// Throws PipelineError("Unable to read the FFmpeg version banner.") without a dotted version.
FFmpegVersion parse_ffmpeg_version(const QString& text);

// Throws PipelineError("Vistrel 2.0 requires FFmpeg 9.0 or newer; found X.Y.Z.") when older.
void require_ffmpeg_9(const FFmpegRuntime& runtime);

// "-hwaccel auto" when FFmpeg lists a recognised hardware method, else nothing.
QStringList auto_hwaccel_args(const FFmpegRuntime& runtime);

// H.265 encoders to try in order, each with its options; always ends with libx265.
std::vector<std::pair<QString, QStringList>> review_encoder_candidates(
    const FFmpegRuntime& runtime);

namespace detail {
// Standard output, "\n", standard error: UTF-8 with replacement, line ends normalised. The probe
// runs are not hidden (they are quick and have no console of their own to flash).
QString run_text(const QString& executable, const QStringList& arguments);
std::set<QString> parse_simple_list(const QString& text, const QStringList& ignored_prefixes = {});
std::set<QString> parse_encoder_list(const QString& text);
std::set<QString> parse_filter_list(const QString& text);
}  // namespace detail

}  // namespace vistrel
