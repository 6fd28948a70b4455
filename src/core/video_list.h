// The ordered list of videos for the next batch, without duplicates. The window thread changes
// it; the worker reads it by position at the same time.
#pragma once

#include <QSet>
#include <QString>
#include <QStringList>
#include <mutex>
#include <optional>

namespace vistrel {

class VideoList {
  public:
    // Appends the paths not yet listed (exact, case-sensitive comparison) and returns them.
    QStringList add(const QStringList& paths);
    // Removes the entries at these positions; positions out of range are ignored.
    void remove_at(QList<int> positions);
    void clear();

    qsizetype size() const;
    std::optional<QString> at(qsizetype position) const;
    QStringList all() const;

    // Every entry gets an id that grows with each addition, so a batch can walk the list while
    // the window edits it: the entry after `previous_id` is the next one still listed, and
    // entries removed before their turn are never reached.
    struct Entry {
        quint64 id = 0;
        QString path;
    };
    std::optional<Entry> next_after(std::optional<quint64> previous_id) const;
    std::optional<quint64> id_at(qsizetype position) const;
    // Where the entry with this id is now, unless it was removed.
    std::optional<qsizetype> position_of(quint64 id) const;

  private:
    mutable std::mutex mutex_;
    QStringList paths_;
    QList<quint64> ids_;    // parallel to paths_, increasing
    QSet<QString> listed_;  // beside the list, so adding stays linear for large imports
    quint64 next_id_ = 1;
};

}  // namespace vistrel
