// Keyframe sample through FFprobe's packet list.
#include "ffmpeg_runtime/keyframes.h"

#include <QStringList>
#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "core/errors.h"
#include "core/json_nesting.h"

namespace vistrel {

namespace {

// A packet's time in seconds; nothing when missing or not a number ("N/A" comes as text too).
std::optional<double> time_of(const nlohmann::json& packet, const char* key) {
    const auto time = packet.find(key);
    // FFprobe writes times as JSON strings, so a bare number is treated as missing.
    if (time == packet.end() || !time->is_string()) {
        return std::nullopt;
    }
    bool ok = false;
    const double value = QString::fromStdString(time->get<std::string>()).toDouble(&ok);
    return ok && std::isfinite(value) ? std::optional(value) : std::nullopt;
}

}  // namespace

KeyframeSample parse_keyframe_sample(const QString& json_text) {
    const std::string text = json_text.toStdString();
    if (json_nests_too_deep(text)) {
        throw PipelineError(QStringLiteral("nested too deeply"));
    }
    // Malformed text leaves here as the JSON library's own parse error, not as a PipelineError.
    return parse_keyframe_sample(nlohmann::json::parse(text));
}

KeyframeSample parse_keyframe_sample(const nlohmann::json& root) {
    using nlohmann::json;
    if (!root.is_object()) {
        throw PipelineError(QStringLiteral("not an object"));
    }
    KeyframeSample sample;
    if (const auto format = root.find("format"); format != root.end() && format->is_object()) {
        if (const auto name = format->find("format_name");
            name != format->end() && name->is_string()) {
            sample.format_name = QString::fromStdString(name->get<std::string>());
        }
    }
    const auto packets = root.find("packets");
    if (packets == root.end()) {
        // No packet list gives an empty sample rather than an error; seek_lead then answers 0 and
        // packets_on_frame_grid false.
        return sample;
    }
    if (!packets->is_array()) {
        throw PipelineError(QStringLiteral("packets is not a list"));
    }
    for (const json& packet : *packets) {
        if (!packet.is_object()) {
            continue;
        }
        const std::optional<double> seconds = time_of(packet, "pts_time");
        if (!seconds) {
            continue;  // a packet without a time says nothing
        }
        // Packets come in decoding order, where display times can step back, so the furthest time
        // is kept rather than the last.
        sample.seconds_read = std::max(sample.seconds_read, *seconds);
        sample.packets.push_back(*seconds);
        const auto flags = packet.find("flags");
        if (flags != packet.end() && flags->is_string() &&
            flags->get_ref<const std::string&>().find('K') != std::string::npos) {
            sample.keyframes.push_back(*seconds);
            // Two finite times can still be an infinite distance apart.
            if (const auto decoded = time_of(packet, "dts_time");
                decoded && std::isfinite(*seconds - *decoded)) {
                // A keyframe shown at 0.08 s but decoded at 0 s has a delay of 0.08; the largest
                // one in the sample is kept.
                sample.keyframe_delay = std::max(sample.keyframe_delay, *seconds - *decoded);
            }
        }
    }
    // keyframe_spacing relies on this order, as it subtracts neighbours and takes the last entry
    // for the latest.
    std::sort(sample.keyframes.begin(), sample.keyframes.end());
    std::sort(sample.packets.begin(), sample.packets.end());
    return sample;
}

bool packets_on_frame_grid(const KeyframeSample& sample, double fps) {
    if (sample.packets.empty() || !(fps > 0)) {
        return false;
    }
    // One packet off the grid is enough for false. At 25 frames a second 0.08 is frame 2, but 0.05
    // rounds to frame 1 at 0.04 and misses by 0.01.
    return std::all_of(sample.packets.begin(), sample.packets.end(), [fps](double time) {
        return std::abs(time - std::round(time * fps) / fps) < 1e-6;
    });
}

bool has_seek_index(const QString& format_name) {
    // The name can be a list such as "mov,mp4,m4a", so whole entries are compared, not parts of
    // the text.
    const QStringList names = format_name.split(QLatin1Char(','));
    return names.contains(QStringLiteral("mp4")) || names.contains(QStringLiteral("mov")) ||
           names.contains(QStringLiteral("matroska")) || names.contains(QStringLiteral("webm"));
}

double seek_lead(const KeyframeSample& sample, double fps) {
    if (sample.packets.empty()) {
        return 0;
    }
    if (has_seek_index(sample.format_name)) {
        return sample.keyframe_delay;
    }
    // With fewer than two keyframes in the sample, the next one may be anywhere past it.
    const double spacing = keyframe_spacing(sample).value_or(sample.seconds_read);
    // Without an index the lead also covers the widest keyframe gap and one frame: delay 0.08,
    // spacing 2 and 25 frames a second give 0.08 + 2 + 0.04 = 2.12 s. An unknown rate adds
    // nothing.
    return sample.keyframe_delay + spacing + (fps > 0 ? 1.0 / fps : 0.0);
}

std::optional<double> keyframe_spacing(const KeyframeSample& sample) {
    if (sample.keyframes.size() < 2) {
        return std::nullopt;
    }
    // Starts with the stretch after the last keyframe, a gap not yet closed. Keyframes at 0, 2 and
    // 4 with 9 s read give 5, not 2.
    double spacing = sample.seconds_read - sample.keyframes.back();
    for (std::size_t i = 1; i < sample.keyframes.size(); ++i) {
        spacing = std::max(spacing, sample.keyframes[i] - sample.keyframes[i - 1]);
    }
    return spacing;
}

}  // namespace vistrel
