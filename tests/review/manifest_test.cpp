/*
 * Checks the CSV text made from image records, its writing to disk and its reading back.
 * manifest_text turns records into bytes, write_manifest puts those bytes in a folder, and
 * read_manifest_text turns them into a map keyed by file name. A round trip ties the two
 * directions together, so a change to the header, quoting or number format must be made on both
 * sides. Writing into an absent folder throws, whereas reading an absent manifest gives an empty
 * map.
 */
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
    // The folder is dropped from each name. The third name holds a comma and quotes, so it is
    // wrapped in quotes with the inner ones doubled; its 10000.04 s is 2 h, 46 min and 40.04 s.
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
    // Opened without the Text flag, the file is compared byte for byte, with its \r\n line ends
    // untouched.
    EXPECT_EQ(file.readAll(), manifest_text(images));
    EXPECT_THROW(write_manifest(dir.filePath("missing"), "clip", images), std::exception);
}

TEST(Manifest, ReadBackByFileName) {
    // A road's notes: a column each, kept as their text; their XMP is not the manifest's.
    const auto notes = [](const char* asked, const char* sharpness) {
        return ImageNotes{{"asked_seconds", asked, "AskedTime", "x"},
                          {"sharpness", sharpness, "Sharpness", "y"}};
    };
    // The second name has a line break inside its quotes, so a reader cannot simply split the text
    // at line ends.
    const std::vector<ImageRecord> images = {
        {"/out/clip_f000000.jpg", 0.0, 0, notes("0", "51.5")},
        {"/out/a, \"b\"\nc_00-00-01-320.jpg", 1.32, 33, notes("1.3", "48.3")},
    };
    const QByteArray text = manifest_text(images);
    EXPECT_TRUE(
        text.startsWith("file_name,seconds,timecode,frame_number,asked_seconds,sharpness\r\n"
                        "clip_f000000.jpg,0,00:00:00.000,0,0,51.5\r\n"));
    const auto read = read_manifest_text(text);
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(
        read.at("clip_f000000.jpg"),
        (ImageRecord{"clip_f000000.jpg", 0.0, 0, {{"asked_seconds", "0"}, {"sharpness", "51.5"}}}));
    EXPECT_EQ(read.at("a, \"b\"\nc_00-00-01-320.jpg"),
              (ImageRecord{"a, \"b\"\nc_00-00-01-320.jpg",
                           1.32,
                           33,
                           {{"asked_seconds", "1.3"}, {"sharpness", "48.3"}}}));
    // Read back, the rows write the same text again.
    std::vector<ImageRecord> again;
    for (const auto& [name, record] : read) {
        again.push_back(record);
    }
    std::swap(again[0], again[1]);  // the map's order is by name
    EXPECT_EQ(manifest_text(again), text);
    // Without picks, rows have no asked time; rows and texts that are not a manifest's give
    // nothing.
    EXPECT_EQ(read_manifest_text("file_name,seconds,timecode,frame_number\r\nx.jpg,5,,125\r\n"
                                 "y.jpg,five,,1\r\n,1,,1\r\nz.jpg,1,,\r\n"),
              (std::map<QString, ImageRecord>{{"x.jpg", {"x.jpg", 5.0, 125}}}));
    // A wrong header empties the whole result, while a bad row above costs just itself: x.jpg
    // survives a blank timecode, but z.jpg is dropped for its blank frame number.
    EXPECT_TRUE(read_manifest_text("not,a\r\nmanifest,at all").empty());
    EXPECT_TRUE(read_manifest_text({}).empty());
    QTemporaryDir dir;
    EXPECT_TRUE(read_manifest(dir.path(), "clip").empty());
}

}  // namespace
}  // namespace vistrel
