// Share choice by a stable hash of the output base name.
#include "batch/shard.h"

#include <cstdint>
#include <limits>

#include "core/number_text.h"
#include "extract/video_output.h"

namespace vistrel {

std::optional<Shard> parse_shard(const QString& text) {
    const QStringList parts = text.split(QLatin1Char('/'));
    if (parts.size() != 2) {
        return std::nullopt;
    }
    const auto index = parse_whole_number(parts[0]);
    const auto count = parse_whole_number(parts[1]);
    if (!index || !count || *index < 0 || *count < 1 || *index >= *count ||
        *count > std::numeric_limits<int>::max()) {
        return std::nullopt;
    }
    return Shard{static_cast<int>(*index), static_cast<int>(*count)};
}

int shard_of(const QString& video_path, int shard_count) {
    // FNV-1a: fixed by definition, unlike std::hash or qHash, so every machine and every
    // version agree.
    const QByteArray key = fit_base_name(video_base_name(video_path)).toCaseFolded().toUtf8();
    std::uint64_t hash = 14695981039346656037ULL;
    for (const char byte : key) {
        hash ^= static_cast<unsigned char>(byte);
        hash *= 1099511628211ULL;
    }
    return static_cast<int>(hash % static_cast<std::uint64_t>(shard_count));
}

std::vector<bool> shard_members(const QStringList& videos, Shard shard) {
    std::vector<bool> members;
    members.reserve(static_cast<std::size_t>(videos.size()));
    for (const QString& video : videos) {
        members.push_back(shard_of(video, shard.count) == shard.index);
    }
    return members;
}

}  // namespace vistrel
