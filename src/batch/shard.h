// Which videos of a list one of several processes takes, so that many machines can share a batch.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace vistrel {

struct Shard {
    int index = 0;  // 0 <= index < count
    int count = 1;

    bool operator==(const Shard&) const = default;
};

// "K/N" with 0 <= K < N, both whole numbers; nothing for anything else.
std::optional<Shard> parse_shard(const QString& text);

// The share a video falls in. Decided by the video's base name alone (as cut for the file
// system, letter case folded): videos that could share an output folder always fall together,
// each machine decides alike whatever path its shared storage is mounted at, and a video keeps
// its share when the list around it changes.
int shard_of(const QString& video_path, int shard_count);

// For each video of the list, whether `shard` takes it.
std::vector<bool> shard_members(const QStringList& videos, Shard shard);

}  // namespace vistrel
