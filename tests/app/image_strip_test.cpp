#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include "app/image_strip.h"

namespace vistrel {
namespace {

// Scrolling through many images: each is read when asked for, at thumbnail size, and only the
// last few hundred asked for are held.
TEST(ThumbnailModel, ReadsWhatIsAskedForAtThumbnailSizeWithinItsBound) {
    QTemporaryDir dir;
    QStringList paths;
    QImage picture(640, 360, QImage::Format_RGB32);
    constexpr int COUNT = ThumbnailModel::CACHED_THUMBNAILS + 60;
    for (int i = 0; i < COUNT; ++i) {
        picture.fill(QColor::fromHsv(i % 360, 200, 200));
        paths << dir.filePath(QStringLiteral("image_%1.png").arg(i, 4, 10, QLatin1Char('0')));
        ASSERT_TRUE(picture.save(paths.back()));
    }
    paths << dir.filePath("no_reader_for_it.exr");
    QFile(paths.back()).open(QIODevice::WriteOnly);

    ThumbnailModel model;
    model.set_images(paths);
    ASSERT_EQ(model.rowCount(), COUNT + 1);
    for (int row = 0; row <= COUNT; ++row) {
        // As a view scrolling by asks for each row it shows, and again until it is read.
        const QModelIndex index = model.index(row);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                model.data(index, Qt::DecorationRole);
                return model.has_thumbnail(row);
            },
            60000))
            << row;
    }
    const QImage last = model.data(model.index(COUNT - 1), Qt::DecorationRole).value<QImage>();
    EXPECT_EQ(last.size(), ThumbnailModel::THUMBNAIL_SIZE);
    QImage last_colour(1, 1, QImage::Format_RGB32);
    last_colour.fill(QColor::fromHsv((COUNT - 1) % 360, 200, 200));
    EXPECT_EQ(last.pixel(80, 45), last_colour.pixel(0, 0));  // its own picture
    // An image Qt cannot read gets a tile of the same size (naming its format), once.
    const QImage tile = model.data(model.index(COUNT), Qt::DecorationRole).value<QImage>();
    EXPECT_EQ(tile.size(), ThumbnailModel::THUMBNAIL_SIZE);
    QImage blank(tile.size(), tile.format());
    blank.fill(tile.pixel(0, 0));
    EXPECT_NE(tile, blank);  // its words are on it

    int held = 0;
    for (int row = 0; row <= COUNT; ++row) {
        held += model.has_thumbnail(row) ? 1 : 0;
    }
    EXPECT_EQ(held, ThumbnailModel::CACHED_THUMBNAILS);
    EXPECT_FALSE(model.has_thumbnail(0));  // the first ones went to make room
}

}  // namespace
}  // namespace vistrel
