// Thumbnails of a video's images.
#include "app/image_strip.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QKeyEvent>
#include <QPainter>
#include <algorithm>

#include "app/theme.h"

namespace vistrel {

namespace {

// A tile naming the format, for an image Qt has no reader for (EXR, DPX) or cannot read.
QImage unreadable_tile(const QString& path) {
    // A new QImage holds uninitialised pixels, so the fill has to come before any drawing.
    QImage tile(ThumbnailModel::THUMBNAIL_SIZE, QImage::Format_RGB32);
    tile.fill(QColor(DARK_PANEL_2));
    QPainter painter(&tile);
    painter.setPen(QColor(DARK_MUTED));
    const QString suffix = QFileInfo(path).suffix().toUpper();
    // "shot.exr" gives "EXR" over "no preview"; a name without a suffix gives "No preview".
    painter.drawText(tile.rect(), Qt::AlignCenter,
                     suffix.isEmpty() ? QStringLiteral("No preview")
                                      : QStringLiteral("%1\nno preview").arg(suffix));
    return tile;
}

// Read at thumbnail size where the format can (JPEG decodes scaled down), else scaled after.
QImage read_thumbnail(const QString& path) {
    QImageReader reader(path);
    // The size comes back invalid when the format cannot tell it before decoding; the image is
    // then read whole and scaled further down.
    const QSize full = reader.size();
    if (full.isValid()) {
        // The shape is kept within 160 x 90: 1920 x 1080 becomes 160 x 90, and an upright 1080 x
        // 1920 becomes 50 x 90.
        reader.setScaledSize(full.scaled(ThumbnailModel::THUMBNAIL_SIZE, Qt::KeepAspectRatio));
    }
    QImage image = reader.read();
    if (image.isNull()) {
        return unreadable_tile(path);
    }
    if ((image.width() > ThumbnailModel::THUMBNAIL_SIZE.width() ||
         image.height() > ThumbnailModel::THUMBNAIL_SIZE.height())) {
        image = image.scaled(ThumbnailModel::THUMBNAIL_SIZE, Qt::KeepAspectRatio,
                             Qt::SmoothTransformation);
    }
    return image;
}

// Bounds both the pool and in_flight_, so reads wait in wanted_, where they can still be reordered
// or dropped, and not in the pool's own queue.
constexpr int READING_THREADS = 2;

// Shown until a thumbnail comes in, one picture shared by every row; it also gives the view
// each row's full size from the first.
const QImage& waiting_thumbnail() {
    static const QImage waiting = [] {
        QImage image(ThumbnailModel::THUMBNAIL_SIZE, QImage::Format_RGB32);
        image.fill(QColor(DARK_PANEL_2));
        return image;
    }();
    return waiting;
}

}  // namespace

ThumbnailModel::ThumbnailModel(QObject* parent) : QAbstractListModel(parent) {
    readers_.setMaxThreadCount(READING_THREADS);
}

ThumbnailModel::~ThumbnailModel() {
    // Reads still running post to this model; once they are done, what they posted is dropped
    // with it.
    readers_.clear();
    // The reading threads hold a bare pointer to this model, so none of them may outlive it.
    readers_.waitForDone();
}

void ThumbnailModel::set_images(const QStringList& paths) {
    // An unchanged list keeps its thumbnails, and the view keeps its selection and scroll
    // position, which a reset would lose.
    if (paths == paths_) {
        return;
    }
    beginResetModel();
    // A read begun for the old list may still come back under a row number the new list uses too;
    // the new generation makes take() discard it. in_flight_ is not reset, because those reads
    // count until take() has seen them.
    ++generation_;
    paths_ = paths;
    thumbnails_.clear();
    wanted_.clear();
    reading_.clear();
    endResetModel();
}

int ThumbnailModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(paths_.size());
}

QVariant ThumbnailModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= paths_.size()) {
        return {};
    }
    const int row = index.row();
    switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
            return QFileInfo(paths_.at(row)).fileName();
        case Qt::ToolTipRole:
            return QDir::toNativeSeparators(paths_.at(row));
        case Qt::DecorationRole:
            // Looking a thumbnail up also marks it as recently used, so the ones on screen are the
            // last to be evicted.
            if (const QImage* image = thumbnails_.object(row)) {
                return *image;
            }
            want(row);  // the view asks only for what it shows
            return waiting_thumbnail();
        default:
            return {};
    }
}

bool ThumbnailModel::has_thumbnail(int row) const {
    return thumbnails_.contains(row);
}

// Moves `row` to the front of the queue, so what the view asked for last is read first. A row
// already being read is left alone, or repeated paints would read it again.
void ThumbnailModel::want(int row) const {
    if (reading_.contains(row)) {
        return;
    }
    if (const auto it = std::find(wanted_.begin(), wanted_.end(), row); it != wanted_.end()) {
        wanted_.erase(it);
    }
    wanted_.push_front(row);
    if (wanted_.size() > WANTED_MOST) {
        wanted_.pop_back();
    }
    read_next();
}

// Runs on the model's thread, from want() and from take(), which arrives there as a queued call;
// the queue and the counter therefore need no lock.
void ThumbnailModel::read_next() const {
    while (in_flight_ < READING_THREADS && !wanted_.empty()) {
        const int row = wanted_.front();
        wanted_.pop_front();
        reading_.insert(row);
        ++in_flight_;
        auto* self = const_cast<ThumbnailModel*>(this);
        // Generation, row and path are copied into the task, so the reading thread touches none of
        // the model's changing members.
        readers_.start([self, generation = generation_, row, path = paths_.at(row)] {
            const QImage image = read_thumbnail(path);
            QMetaObject::invokeMethod(
                self, [self, generation, row, image] { self->take(generation, row, image); },
                Qt::QueuedConnection);
        });
    }
}

void ThumbnailModel::take(quint64 generation, int row, const QImage& image) {
    // Counted down before the generation is checked: two outdated reads left uncounted would hold
    // in_flight_ at 2 and no read would begin again.
    --in_flight_;
    if (generation == generation_) {
        reading_.remove(row);
        // The cache owns the copy. Each entry costs 1, so the 241st evicts the least recently
        // used, which want() can ask for again since its row has left reading_.
        thumbnails_.insert(row, new QImage(image));
        const QModelIndex changed = index(row);
        emit dataChanged(changed, changed, {Qt::DecorationRole});
        emit thumbnail_read(row);
    }
    read_next();
}

ImageStrip::ImageStrip(QWidget* parent) : QListView(parent) {
    setModel(&model_);
    setViewMode(QListView::IconMode);
    setMovement(QListView::Static);
    setResizeMode(QListView::Adjust);
    setWrapping(true);
    setUniformItemSizes(true);
    setIconSize(ThumbnailModel::THUMBNAIL_SIZE);
    // Cells are 176 x 120 pixels, which leaves room for the file name under the picture.
    setGridSize(ThumbnailModel::THUMBNAIL_SIZE + QSize(16, 30));
    setTextElideMode(Qt::ElideMiddle);
    setWordWrap(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setAccessibleName(QStringLiteral("Images"));
    connect(this, &QListView::clicked, this, [this](const QModelIndex& index) {
        emit image_chosen(model_.images().at(index.row()));
    });
}

void ImageStrip::set_placeholder(const QString& text) {
    placeholder_ = text;
    viewport()->update();
}

void ImageStrip::paintEvent(QPaintEvent* event) {
    // The base class paints first, so the placeholder lies on top of the empty view.
    QListView::paintEvent(event);
    if (model_.rowCount() == 0 && !placeholder_.isEmpty()) {
        QPainter painter(viewport());
        painter.setPen(QColor(DARK_MUTED));
        painter.drawText(viewport()->rect().adjusted(12, 12, -12, -12),
                         Qt::AlignCenter | Qt::TextWordWrap, placeholder_);
    }
}

void ImageStrip::keyPressEvent(QKeyEvent* event) {
    // Enter is used up here and not passed on, so the base class does not act on it as well.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        currentIndex().isValid()) {
        emit image_chosen(model_.images().at(currentIndex().row()));
        return;
    }
    QListView::keyPressEvent(event);
}

}  // namespace vistrel
