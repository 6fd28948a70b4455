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

}  // namespace
}  // namespace vistrel
