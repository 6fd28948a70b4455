#include "review/manifest.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace vistrel {
namespace {

TEST(Manifest, OneCsvRowPerImageWithQuotingWhereNeeded) {
    const std::vector<ImageRecord> images = {
        {"/out/clip_00-00-00-000.jpg", 0.0, 0},
        {"/out/clip_00-00-05-005.jpg", 5.005000000000001, 150},
        {"/out/a, \"b\"_02-46-40-040.jpg", 10000.04, 250001},
    };
    EXPECT_EQ(manifest_text(images).toStdString(),
              "file_name,seconds,timecode,frame_number\r\n"
              "clip_00-00-00-000.jpg,0,00:00:00.000,0\r\n"
              "clip_00-00-05-005.jpg,5.005,00:00:05.005,150\r\n"
              "\"a, \"\"b\"\"_02-46-40-040.jpg\",10000.04,02:46:40.040,250001\r\n");
    EXPECT_EQ(manifest_text({}).toStdString(), "file_name,seconds,timecode,frame_number\r\n");

    QTemporaryDir dir;
    const QString path = write_manifest(dir.path(), "clip", images);
    EXPECT_EQ(path, QDir(dir.path()).filePath("clip_manifest.csv"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), manifest_text(images));
    EXPECT_THROW(write_manifest(dir.filePath("missing"), "clip", images), std::exception);
}

TEST(Manifest, ReadBackByFileName) {
    const std::vector<ImageRecord> images = {
        {"/out/clip_f000000.jpg", 0.0, 0, 0.0, 51.5},
        {"/out/a, \"b\"\nc_00-00-01-320.jpg", 1.32, 33, 1.3, 48.26},
    };
    const auto read = read_manifest_text(manifest_text(images));
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read.at("clip_f000000.jpg"), (ImageRecord{"clip_f000000.jpg", 0.0, 0, 0.0, 51.5}));
    EXPECT_EQ(read.at("a, \"b\"\nc_00-00-01-320.jpg"),
              (ImageRecord{"a, \"b\"\nc_00-00-01-320.jpg", 1.32, 33, 1.3, 48.3}));
    // Without picks, rows have no asked time; rows and texts that are not a manifest's give
    // nothing.
    EXPECT_EQ(read_manifest_text("file_name,seconds,timecode,frame_number\r\nx.jpg,5,,125\r\n"
                                 "y.jpg,five,,1\r\n,1,,1\r\nz.jpg,1,,\r\n"),
              (std::map<QString, ImageRecord>{{"x.jpg", {"x.jpg", 5.0, 125}}}));
    EXPECT_TRUE(read_manifest_text("not,a\r\nmanifest,at all").empty());
    EXPECT_TRUE(read_manifest_text({}).empty());
    QTemporaryDir dir;
    EXPECT_TRUE(read_manifest(dir.path(), "clip").empty());
}

}  // namespace
}  // namespace vistrel
