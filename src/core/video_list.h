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

  private:
    mutable std::mutex mutex_;
    QStringList paths_;
    QSet<QString> listed_;  // beside the list, so adding stays linear for large imports
};

}  // namespace vistrel
