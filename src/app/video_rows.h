// Where each listed video stands in the batch: its state, the texts its row shows beside its
// path, and the delegate that draws them.
#pragma once

#include <QString>
#include <QStringList>
#include <QStyledItemDelegate>
#include <optional>

namespace vistrel {

struct VideoRowState {
    enum class Kind { waiting, extracting, done, skipped, failed, cancelled, not_started };
    Kind kind = Kind::waiting;
    double share = 0.0;  // of this video done while extracting, 0 to 1
    int saved = 0;       // images this batch wrote
    int reused = 0;      // images kept from before (Bypass existing files)
    QString failure;     // the whole failure text
    QString images_folder;
    QStringList images;  // the final images, in order
    std::optional<QString> contact_sheet;
    std::optional<QString> review_video;
};

// The few words the row shows: "Waiting", "Extracting 42%", "Done: 7 images saved",
// "Skipped: 7 images reused", "Failed: " and the failure's first line, "Cancelled",
// "Not started".
QString row_state_text(const VideoRowState& state);

// What a row carries beside its path (Qt::DisplayRole), read by the delegate.
inline constexpr int ROW_STATE_TEXT_ROLE = Qt::UserRole + 1;
inline constexpr int ROW_STATE_KIND_ROLE = Qt::UserRole + 2;

// Draws a row as its path, elided in the middle when the row is narrow, and its state at the
// right in the state's colour.
class VideoRowDelegate final : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
};

}  // namespace vistrel
