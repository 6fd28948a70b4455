// The images of one video as a grid of thumbnails. Thumbnails are read off the window thread,
// only for the images the view shows, and held at thumbnail size in a cache of bounded size, so
// a video of thousands of images costs no more than the few on screen.
#pragma once

#include <QAbstractListModel>
#include <QCache>
#include <QImage>
#include <QListView>
#include <QSet>
#include <QSize>
#include <QStringList>
#include <QThreadPool>
#include <deque>

namespace vistrel {

class ThumbnailModel final : public QAbstractListModel {
    Q_OBJECT
  public:
    explicit ThumbnailModel(QObject* parent = nullptr);
    ~ThumbnailModel() override;

    // Shows these images (the contact sheet first, when there is one) in place of the others.
    void set_images(const QStringList& paths);
    const QStringList& images() const { return paths_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // Whether the thumbnail of `row` has been read (a file that cannot be read gets a tile
    // naming its format).
    bool has_thumbnail(int row) const;

    static constexpr QSize THUMBNAIL_SIZE{160, 90};
    // Thumbnails held at most: a few screens' worth.
    static constexpr int CACHED_THUMBNAILS = 240;
    // Reads asked for and not yet begun: the oldest are dropped as the view scrolls on, and
    // asked for again if they come back into view.
    static constexpr std::size_t WANTED_MOST = 96;

  signals:
    // A thumbnail came in from the reading thread.
    void thumbnail_read(int row);

  private:
    void want(int row) const;
    void read_next() const;
    void take(quint64 generation, int row, const QImage& image);

    QStringList paths_;
    quint64 generation_ = 0;  // grows with each set_images, so late reads are dropped
    mutable QCache<int, QImage> thumbnails_{CACHED_THUMBNAILS};
    mutable std::deque<int> wanted_;  // newest first
    mutable QSet<int> reading_;
    mutable int in_flight_ = 0;  // reads begun and not yet taken, of any generation
    mutable QThreadPool readers_;
};

class ImageStrip final : public QListView {
    Q_OBJECT
  public:
    explicit ImageStrip(QWidget* parent = nullptr);

    ThumbnailModel& thumbnails() { return model_; }
    // What the strip says when it has no images to show.
    void set_placeholder(const QString& text);

  signals:
    // The user clicked an image, or pressed Enter on it.
    void image_chosen(const QString& path);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    ThumbnailModel model_;
    QString placeholder_;
};

}  // namespace vistrel
