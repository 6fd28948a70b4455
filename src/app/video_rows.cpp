// Row states and their drawing.
#include "app/video_rows.h"

#include <QApplication>
#include <QPainter>
#include <cmath>

#include "app/theme.h"

namespace vistrel {

namespace {

// Turns a video's state into the words and colour of its row and paints them beside the path. The
// words are made ahead of time by row_state_text and stored in the item's roles; paint reads them
// back with the kind through the model index and never sees a VideoRowState. A row without stored
// words is drawn as its path alone.
QString images_text(int count) {
    return count == 1 ? QStringLiteral("1 image") : QStringLiteral("%1 images").arg(count);
}

QColor state_colour(VideoRowState::Kind kind) {
    switch (kind) {
        case VideoRowState::Kind::done:
        case VideoRowState::Kind::skipped:
            return QColor(STATE_GOOD);
        case VideoRowState::Kind::failed:
            return QColor(STATE_BAD);
        case VideoRowState::Kind::extracting:
            return QColor(DARK_ACCENT);
        case VideoRowState::Kind::waiting:
        case VideoRowState::Kind::cancelled:
        case VideoRowState::Kind::not_started:
            break;
    }
    return QColor(DARK_MUTED);
}

// The state takes what it needs at the right, up to this share of the row.
constexpr double STATE_SHARE_MOST = 0.55;
constexpr int STATE_GAP_PX = 16;

}  // namespace

QString row_state_text(const VideoRowState& state) {
    switch (state.kind) {
        case VideoRowState::Kind::waiting:
            return QStringLiteral("Waiting");
        case VideoRowState::Kind::extracting:
            // Rounds down, so a share of 0.999 still reads 99% and 100% waits for a share of 1.
            return QStringLiteral("Extracting %1%")
                .arg(static_cast<int>(std::floor(state.share * 100.0)));
        case VideoRowState::Kind::done:
            return QStringLiteral("Done: %1 saved").arg(images_text(state.saved));
        case VideoRowState::Kind::skipped:
            return QStringLiteral("Skipped: %1 reused").arg(images_text(state.reused));
        case VideoRowState::Kind::failed: {
            QString text =
                QStringLiteral("Failed: %1").arg(state.failure.section(QLatin1Char('\n'), 0, 0));
            // A failure part-way may leave images behind: "Disk full" after 3 of them reads
            // "Failed: Disk full (3 images saved)".
            if (state.saved > 0) {
                text += QStringLiteral(" (%1 saved)").arg(images_text(state.saved));
            }
            return text;
        }
        case VideoRowState::Kind::cancelled:
            return QStringLiteral("Cancelled");
        case VideoRowState::Kind::not_started:
            return QStringLiteral("Not started");
    }
    return {};
}

void VideoRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
    // Works on a copy because the option is const; initStyleOption fills in the row's text and
    // font, and the path has to be taken before the text is cleared.
    QStyleOptionViewItem item = option;
    initStyleOption(&item, index);
    const QString path = item.text;
    item.text.clear();  // the background and selection only; the texts are drawn below
    const QWidget* widget = option.widget;
    QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &item, painter, widget);

    const QRect text_rect =
        style->subElementRect(QStyle::SE_ItemViewItemText, &item, widget).adjusted(4, 0, -4, 0);
    const QString state = index.data(ROW_STATE_TEXT_ROLE).toString();
    const bool selected = option.state & QStyle::State_Selected;
    const QFontMetrics metrics(item.font);
    int state_width = 0;
    QString shown_state;
    if (!state.isEmpty()) {
        // In a text area 400 px wide the state gets at most 220 px and is cut at its end beyond
        // that. A state 120 px wide moves the path's right edge in by 136 px, its own width and
        // the gap.
        const int most = static_cast<int>(text_rect.width() * STATE_SHARE_MOST);
        shown_state = metrics.elidedText(state, Qt::ElideRight, most);
        state_width = metrics.horizontalAdvance(shown_state);
    }
    painter->save();
    painter->setFont(item.font);
    painter->setPen(selected ? QColor(DARK_BG) : QColor(DARK_TEXT));
    QRect path_rect = text_rect;
    if (state_width > 0) {
        path_rect.setRight(text_rect.right() - state_width - STATE_GAP_PX);
    }
    painter->drawText(path_rect, Qt::AlignLeft | Qt::AlignVCenter,
                      metrics.elidedText(path, Qt::ElideMiddle, path_rect.width()));
    if (state_width > 0) {
        // The kind comes back from the int that refresh_row stored. It is read only when there are
        // words to draw, so a missing role is not mistaken for the kind numbered 0.
        const auto kind = static_cast<VideoRowState::Kind>(index.data(ROW_STATE_KIND_ROLE).toInt());
        painter->setPen(selected ? QColor(DARK_BG) : state_colour(kind));
        painter->drawText(text_rect, Qt::AlignRight | Qt::AlignVCenter, shown_state);
    }
    // The painter is shared with the rows drawn after this one, so its font and pen are put back.
    painter->restore();
}

}  // namespace vistrel
