// Thread-safe ordered video list.
#include "core/video_list.h"

#include <algorithm>

namespace vistrel {

// Paths, ids and the lookup set change together under one mutex, so an index means the same entry
// in both lists. Ids are only appended, in growing order, which keeps them sorted for the binary
// searches below. Positions shift when an earlier entry goes; ids do not.
QStringList VideoList::add(const QStringList& paths) {
    QStringList added;
    std::lock_guard lock(mutex_);
    for (const QString& path : paths) {
        if (listed_.contains(path)) {
            continue;
        }
        listed_.insert(path);
        paths_.append(path);
        ids_.append(next_id_++);
        added.append(path);
    }
    return added;
}

void VideoList::remove_at(QList<int> positions) {
    // Highest first, so no removal shifts a position still to come. Repeats go too: in {3, 1, 3} a
    // second 3 would take the entry that moved into its place.
    std::sort(positions.begin(), positions.end(), std::greater<>());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    std::lock_guard lock(mutex_);
    for (const int position : positions) {
        if (position >= 0 && position < paths_.size()) {
            listed_.remove(paths_.at(position));
            paths_.removeAt(position);
            ids_.removeAt(position);
        }
    }
}

void VideoList::clear() {
    std::lock_guard lock(mutex_);
    paths_.clear();
    // The id counter runs on, so an id from before the clear never matches a later entry.
    ids_.clear();
    listed_.clear();
}

qsizetype VideoList::size() const {
    std::lock_guard lock(mutex_);
    return paths_.size();
}

std::optional<QString> VideoList::at(qsizetype position) const {
    std::lock_guard lock(mutex_);
    if (position < 0 || position >= paths_.size()) {
        return std::nullopt;
    }
    return paths_.at(position);
}

std::optional<VideoList::Entry> VideoList::next_after(std::optional<quint64> previous_id) const {
    std::lock_guard lock(mutex_);
    // The previous entry may be gone: with ids 1, 4, 5, both 1 and 3 lead to 4.
    const auto it =
        previous_id ? std::upper_bound(ids_.cbegin(), ids_.cend(), *previous_id) : ids_.cbegin();
    if (it == ids_.cend()) {
        return std::nullopt;
    }
    const auto position = it - ids_.cbegin();
    return Entry{*it, paths_.at(position)};
}

std::optional<quint64> VideoList::id_at(qsizetype position) const {
    std::lock_guard lock(mutex_);
    if (position < 0 || position >= ids_.size()) {
        return std::nullopt;
    }
    return ids_.at(position);
}

std::optional<qsizetype> VideoList::position_of(quint64 id) const {
    std::lock_guard lock(mutex_);
    const auto it = std::lower_bound(ids_.cbegin(), ids_.cend(), id);
    // A removed id lands on its successor, hence the equality check.
    if (it == ids_.cend() || *it != id) {
        return std::nullopt;
    }
    return it - ids_.cbegin();
}

QStringList VideoList::all() const {
    std::lock_guard lock(mutex_);
    return paths_;
}

}  // namespace vistrel
