// The video's origin written into its stills, through a video's whole run with the real FFmpeg,
// read back with an independent reader (ExifTool here; Exiv2 itself under Windows, which has no
// ExifTool).
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <nlohmann/json.hpp>

#include "batch/per_video.h"
#include "core/errors.h"
#include "extract/origin_writer.h"
#include "support/engine_fixture.h"
#include "support/qt_printers.h"
#include "support/tools.h"

#ifdef _WIN32
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>
#endif

namespace vistrel {
namespace {

// What a photo library would read from an image.
struct ReadBack {
    std::string date_original;  // "2023:06:10 14:03:22"
    std::string create_date;
    std::string subseconds;  // "040"
    std::string offset;      // "+02:00"
    // Empty when the image has no such tag, which keeps a missing position apart from a real 0.0.
    // South, west and below sea level are negative.
    std::optional<double> latitude, longitude, altitude;
    std::string make, model;
    std::optional<int> orientation;
    // Keyed by the bare property name, such as "FrameNumber"; both readers drop the namespace
    // prefix so that the tests can look up the same keys.
    std::map<std::string, std::string> origin;  // Vistrel's XMP namespace
    std::string creator_tool;
};

#ifndef _WIN32
// ExifTool's JSON leaves plain numbers unquoted: subseconds of 250 arrive as a number, while "040"
// stays a string because of its leading zero. Dumping the number gives back the text "250", so
// both forms compare alike.
std::string text_of(const nlohmann::json& value) {
    return value.is_string() ? value.get<std::string>() : value.dump();
}

ReadBack read_back(const QString& path) {
    QProcess exiftool;
    // -j prints JSON, -n gives raw numbers (signed decimal degrees, orientation as an integer),
    // -G1 puts the group before each key, which the lookups below rely on, and -a keeps duplicate
    // tags.
    exiftool.start(QStringLiteral("exiftool"), {"-j", "-n", "-G1", "-a", path});
    EXPECT_TRUE(exiftool.waitForFinished(120'000));
    // If ExifTool did not run, the output is empty and parse() throws, which ends the test here;
    // the EXPECT above only records the failure.
    const auto all = nlohmann::json::parse(exiftool.readAllStandardOutput().toStdString());
    ReadBack back;
    // Pointers to members let one loop fill the fields. A tag that is absent from the image is
    // never visited, so its field keeps its empty default.
    const std::map<std::string, std::string ReadBack::*> texts = {
        {"ExifIFD:DateTimeOriginal", &ReadBack::date_original},
        {"ExifIFD:CreateDate", &ReadBack::create_date},
        {"ExifIFD:SubSecTimeOriginal", &ReadBack::subseconds},
        {"ExifIFD:OffsetTimeOriginal", &ReadBack::offset},
        {"IFD0:Make", &ReadBack::make},
        {"IFD0:Model", &ReadBack::model},
        {"XMP-xmp:CreatorTool", &ReadBack::creator_tool}};
    // The Composite values already combine each number with its hemisphere or sea-level reference,
    // so the sign needs no further work here.
    const std::map<std::string, std::optional<double> ReadBack::*> numbers = {
        {"Composite:GPSLatitude", &ReadBack::latitude},
        {"Composite:GPSLongitude", &ReadBack::longitude},
        {"Composite:GPSAltitude", &ReadBack::altitude}};
    // ExifTool prints an array with one object per file, and a single path was given, so the
    // object wanted is element 0.
    for (const auto& [key, value] : all.at(0).items()) {
        if (const auto text = texts.find(key); text != texts.end()) {
            back.*(text->second) = text_of(value);
        } else if (const auto number = numbers.find(key); number != numbers.end()) {
            back.*(number->second) = value.get<double>();
        } else if (key == "IFD0:Orientation") {
            back.orientation = value.get<int>();
        } else if (key.starts_with("XMP-vistrel:")) {
            // "XMP-vistrel:" is 12 characters long, so "XMP-vistrel:FrameNumber" is stored under
            // "FrameNumber".
            back.origin[key.substr(12)] = text_of(value);
        }
    }
    return back;
}
#else
// Turns the three Exif rationals of a coordinate into signed decimal degrees, or returns nothing
// when the tag is absent.
std::optional<double> gps_degrees(const Exiv2::ExifData& exif, const char* key, const char* ref) {
    const auto found = exif.findKey(Exiv2::ExifKey(key));
    if (found == exif.end()) {
        return std::nullopt;
    }
    // As rationals: toFloat() would give single precision, short of a millionth of a degree.
    const auto part = [&found](long n) {
        const Exiv2::Rational value = found->toRational(n);
        return static_cast<double>(value.first) / value.second;
    };
    // Degrees, minutes and seconds: 48, 51 and 30.132 give 48 + 0.85 + 0.00837 = 48.85837.
    const double degrees = part(0) + part(1) / 60 + part(2) / 3600;
    // Exif stores coordinates unsigned, with the hemisphere in a separate tag: 33.8568 with "S"
    // becomes -33.8568. Without a reference tag the value stays positive.
    const auto sign = exif.findKey(Exiv2::ExifKey(ref));
    const std::string negative = std::string(key).ends_with("Altitude") ? "1" : "";
    if (sign != exif.end() &&
        (sign->toString() == "S" || sign->toString() == "W" || sign->toString() == negative)) {
        return -degrees;
    }
    return degrees;
}

// Fills the same fields as the ExifTool reader, in the same forms, so the tests need not know
// which of the two is compiled in.
ReadBack read_back(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // Exiv2 parses the buffer rather than opening the path. The buffer is declared before the
    // image and therefore outlives it.
    auto image = Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte*>(bytes.data()),
                                           static_cast<long>(bytes.size()));
    // The Exif and XMP containers are empty until this call has filled them.
    image->readMetadata();
    const Exiv2::ExifData& exif = image->exifData();
    // findKey() returns end() for an absent tag, which must not be dereferenced; an empty string
    // stands for it, as in the default ReadBack.
    const auto text = [&exif](const char* key) {
        const auto found = exif.findKey(Exiv2::ExifKey(key));
        return found == exif.end() ? std::string() : found->toString();
    };
    ReadBack back;
    back.date_original = text("Exif.Photo.DateTimeOriginal");
    // Exiv2's DateTimeDigitized is the tag that ExifTool calls CreateDate.
    back.create_date = text("Exif.Photo.DateTimeDigitized");
    back.subseconds = text("Exif.Photo.SubSecTimeOriginal");
    back.offset = text("Exif.Photo.OffsetTimeOriginal");
    back.latitude = gps_degrees(exif, "Exif.GPSInfo.GPSLatitude", "Exif.GPSInfo.GPSLatitudeRef");
    back.longitude = gps_degrees(exif, "Exif.GPSInfo.GPSLongitude", "Exif.GPSInfo.GPSLongitudeRef");
    // Altitude is a single rational, not three, so gps_degrees() does not fit. A reference of 1
    // means below sea level and makes the value negative.
    if (const auto altitude = exif.findKey(Exiv2::ExifKey("Exif.GPSInfo.GPSAltitude"));
        altitude != exif.end()) {
        const Exiv2::Rational metres = altitude->toRational(0);
        back.altitude = static_cast<double>(metres.first) / metres.second *
                        (text("Exif.GPSInfo.GPSAltitudeRef") == "1" ? -1 : 1);
    }
    back.make = text("Exif.Image.Make");
    back.model = text("Exif.Image.Model");
    // std::stoi throws on empty text, so an absent tag is skipped and the field stays empty.
    if (const std::string orientation = text("Exif.Image.Orientation"); !orientation.empty()) {
        back.orientation = std::stoi(orientation);
    }
    for (const Exiv2::Xmpdatum& datum : image->xmpData()) {
        if (datum.groupName() == "vistrel") {
            back.origin[datum.tagName()] = datum.toString();
        } else if (datum.key() == "Xmp.xmp.CreatorTool") {
            back.creator_tool = datum.toString();
        }
    }
    return back;
}
#endif

// QImage's comparison also looks at the pixel format, so both sides are brought to RGB888 before
// they are compared.
QImage decoded(const QString& path) {
    QImage image(path);
    EXPECT_FALSE(image.isNull()) << path.toStdString();
    return image.convertToFormat(QImage::Format_RGB888);
}

class ImageMetadata : public testing::EngineFixture {
  protected:
    void SetUp() override {
        options.set_flag(Opt::use_gpu_var, false);
        options.set_flag(Opt::image_metadata_var, true);
    }

    // Six frames of grain at 25 fps, none like another, with `tags`, the container's metadata
    // options.
    QString video(const QString& name, const QStringList& tags) {
        const QString path = dir.filePath(name);
        // 0.24 s at 25 fps makes the six frames. The noise changes with time, so a mode that drops
        // duplicates still keeps every one of them.
        QStringList arguments = {"-f", "lavfi", "-i",
                                 "color=c=gray:s=96x64:r=25:d=0.24,noise=alls=80:allf=t"};
        // The tags come after the input, which makes them options of the output file; before "-i"
        // they would apply to the input.
        arguments << tags << QStringList{"-c:v", "libx264", "-pix_fmt", "yuv420p"};
        testing::make_test_video(path, arguments);
        return path;
    }

    // Each call starts with fresh BatchOutputNames, so a second run of the same video does not
    // find its folder name taken by the first and can reuse that folder.
    VideoResult run(const QString& path, std::optional<double> interval = std::nullopt) {
        BatchOutputNames names;
        return run_one_video(context, options, path, {interval, 92, {}, {}}, {1, 1}, false, names);
    }
};

// Without use_metadata_tags FFmpeg's mov muxer drops keys it has no atom for, and these would not
// reach the file. The location string holds latitude, longitude and altitude in that order.
QStringList apple_tags() {
    return {"-metadata", "com.apple.quicktime.creationdate=2023-06-10T14:03:22+0200",
            "-metadata", "com.apple.quicktime.location.ISO6709=+48.858370+002.294481+035.500/",
            "-metadata", "com.apple.quicktime.make=Apple",
            "-metadata", "com.apple.quicktime.model=iPhone 14 Pro",
            "-movflags", "use_metadata_tags"};
}

// One video and what its stills must say. An empty string or an empty optional means that the tag
// must be absent, not that it goes unchecked.
struct TagCase {
    const char* name;
    const char* file;
    QStringList tags;
    // What the first still says (the others follow 40 ms apart).
    std::string date, subseconds, offset;
    std::optional<double> latitude, longitude, altitude;
    std::string make, model;
    const char* unreadable;  // what the log names, when anything
};

TEST_F(ImageMetadata, EachStillCarriesItsFramesCaptureTimeAndTheVideosPlaceAndCamera) {
    options.set_text(Opt::extract_mode_var, QStringLiteral("every frame no duplicates"));
    // The creation_time ending in .250000Z must give subseconds "250" and offset "+00:00". In the
    // broken file the month is 13, the latitude is above 90 and the longitude above 180, yet the
    // readable make must still be written.
    const std::vector<TagCase> cases = {
        {"an iPhone .mov with Apple's keys", "phone.mov", apple_tags(), "2023:06:10 14:03:22",
         "000", "+02:00", 48.85837, 2.294481, 35.5, "Apple", "iPhone 14 Pro", nullptr},
        {"an Android .mp4 with location and creation_time",
         "android.mp4",
         {"-metadata", "creation_time=2024-01-02T03:04:05.250000Z", "-metadata",
          "location=-33.856784+151.215297/", "-metadata", "com.android.manufacturer=Google",
          "-metadata", "com.android.model=Pixel 8", "-movflags", "use_metadata_tags"},
         // FFmpeg's muxer keeps four decimals of a location, as Android writes it.
         "2024:01:02 03:04:05",
         "250",
         "+00:00",
         -33.8568,
         151.2153,
         std::nullopt,
         "Google",
         "Pixel 8",
         nullptr},
        {"tags that do not parse",
         "broken.mov",
         {"-metadata", "com.apple.quicktime.creationdate=2023-13-45T99:00:00+0200", "-metadata",
          "com.apple.quicktime.location.ISO6709=+123.0+200.0/", "-metadata",
          "com.apple.quicktime.make=Apple", "-movflags", "use_metadata_tags"},
         "",
         "",
         "",
         std::nullopt,
         std::nullopt,
         std::nullopt,
         "Apple",
         "",
         "broken.mov: not written into the images, unreadable: com.apple.quicktime.creationdate "
         "\"2023-13-45T99:00:00+0200\", com.apple.quicktime.location.ISO6709 \"+123.0+200.0/\""},
        {"no tags at all",
         "plain.mkv",
         {},
         "",
         "",
         "",
         std::nullopt,
         std::nullopt,
         std::nullopt,
         "",
         "",
         nullptr},
    };
    for (const TagCase& tag_case : cases) {
        SCOPED_TRACE(tag_case.name);
        const VideoResult result = run(video(tag_case.file, tag_case.tags));
        ASSERT_EQ(result.end, VideoEnd::extracted);
        // An ASSERT, because the loop below takes record n for frame n, which holds only if no
        // frame was dropped.
        ASSERT_EQ(result.records.size(), 6U);
        const QStringList log = logged();
        if (tag_case.unreadable) {
            // contains() on a string list matches a whole entry, so the complete log line must
            // agree, with both rejected values in it.
            EXPECT_TRUE(log.contains(QString::fromUtf8(tag_case.unreadable)))
                << log.join('\n').toStdString();
        } else {
            EXPECT_TRUE(log.filter("unreadable").isEmpty()) << log.join('\n').toStdString();
        }
        for (std::size_t n = 0; n < result.records.size(); ++n) {
            ReadBack back = read_back(result.records[n].path);
            // 1 is Exif's upright orientation, expected even for the video without tags.
            EXPECT_EQ(back.orientation, 1);
            EXPECT_EQ(back.make, tag_case.make);
            EXPECT_EQ(back.model, tag_case.model);
            // Presence is compared first, so a missing or unexpected position fails here, and the
            // guard below keeps an empty optional from being dereferenced.
            EXPECT_EQ(back.latitude.has_value(), tag_case.latitude.has_value());
            if (tag_case.latitude && back.latitude && back.longitude) {
                EXPECT_NEAR(*back.latitude, *tag_case.latitude, 1e-6);
                EXPECT_NEAR(*back.longitude, *tag_case.longitude, 1e-6);
            }
            EXPECT_EQ(back.altitude.has_value(), tag_case.altitude.has_value());
            if (tag_case.altitude && back.altitude) {
                EXPECT_NEAR(*back.altitude, *tag_case.altitude, 1e-3);
            }
            if (tag_case.date.empty()) {
                EXPECT_EQ(back.date_original, "");
            } else {
                // Frame n is n x 40 ms into the recording.
                const int ms = std::stoi(tag_case.subseconds) + 40 * static_cast<int>(n);
                // The date stays the same for all six stills because none crosses into the next
                // second: the latest is 250 + 5 x 40 = 450 ms. A case starting at 800 ms or later
                // would break this.
                EXPECT_EQ(back.date_original, tag_case.date);
                EXPECT_EQ(back.create_date, tag_case.date);
                // Padded to three digits, since subseconds are decimal places: 40 ms must read
                // "040", as "40" would mean 400 ms.
                EXPECT_EQ(back.subseconds,
                          QStringLiteral("%1").arg(ms, 3, 10, QLatin1Char('0')).toStdString());
                EXPECT_EQ(back.offset, tag_case.offset);
            }
            // The origin is there whatever the tags.
            EXPECT_EQ(back.origin["SourceFile"], tag_case.file);
            EXPECT_EQ(back.origin["FrameNumber"], std::to_string(n));
            // Compared as a number, because 0.04 x n is not exact in binary and its text may
            // differ.
            EXPECT_NEAR(std::stod(back.origin["TimeInVideo"]), 0.04 * static_cast<double>(n), 1e-9);
            EXPECT_EQ(
                back.origin["Timecode"],
                QStringLiteral("00-00-00-%1").arg(40 * n, 3, 10, QLatin1Char('0')).toStdString());
            // rfind() from position 0 is a prefix test; it leaves the version number open.
            EXPECT_EQ(back.creator_tool.rfind("Vistrel v", 0), 0U) << back.creator_tool;
        }
        QDir(result.output.output_dir).removeRecursively();
    }
}

// JPG and PNG: the same pixels with the option on as off; off writes nothing, and a folder of
// images made with it off is reused as it is, never rewritten.
TEST_F(ImageMetadata, PixelsStayAndOffWritesNothing) {
    const QString path = video(QStringLiteral("phone.mov"), apple_tags());
    for (const char* format : {"jpg", "png"}) {
        SCOPED_TRACE(format);
        options.set_text(Opt::output_format_var, QString::fromLatin1(format));
        // The flags outlast one pass: the JPG pass ends with bypassing on, and the PNG pass has to
        // extract anew.
        options.set_flag(Opt::bypass_existing_var, false);
        options.set_flag(Opt::image_metadata_var, true);
        const VideoResult on = run(path, 0.1);
        // At 0.1 s steps a video of 0.24 s gives images at 0, 0.1 and 0.2 s.
        ASSERT_EQ(on.records.size(), 3U);
        // The decoded pixels are kept in memory because the folder is deleted before the second
        // run.
        std::vector<QImage> on_pixels;
        for (const ImageRecord& record : on.records) {
            on_pixels.push_back(decoded(record.path));
            EXPECT_EQ(read_back(record.path).make, "Apple");
        }
        QDir(on.output.output_dir).removeRecursively();

        options.set_flag(Opt::image_metadata_var, false);
        const VideoResult off = run(path, 0.1);
        ASSERT_EQ(off.records.size(), on.records.size());
        std::vector<QByteArray> off_bytes;
        for (std::size_t i = 0; i < off.records.size(); ++i) {
            EXPECT_EQ(decoded(off.records[i].path), on_pixels[i]);
            const ReadBack back = read_back(off.records[i].path);
            EXPECT_TRUE(back.origin.empty());
            EXPECT_EQ(back.date_original, "");
            QFile file(off.records[i].path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            off_bytes.push_back(file.readAll());
        }

        // The metadata option is turned back on together with bypassing, and the folder from the
        // run without metadata is still there: a run that rewrote reused images would change their
        // bytes.
        options.set_flag(Opt::image_metadata_var, true);
        options.set_flag(Opt::bypass_existing_var, true);
        const VideoResult reused = run(path, 0.1);
        EXPECT_EQ(reused.end, VideoEnd::reused);
        for (std::size_t i = 0; i < reused.records.size(); ++i) {
            QFile file(reused.records[i].path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            // Bytes rather than pixels are compared, since added metadata would leave the pixels
            // equal.
            EXPECT_EQ(file.readAll(), off_bytes[i]);
        }
        QDir(off.output.output_dir).removeRecursively();
    }
}

// An image that cannot take the metadata is left as it was, with the reason.
TEST(ImageMetadataWrite, AFileThatIsNoImageIsReportedNotHalfWritten) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("clip_tmp_00001.jpg"));
    {
        // The inner scope closes the file, so its content is flushed to disk before
        // write_image_origin() opens it.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a picture");
    }
    EXPECT_THROW(write_image_origin(path, {}, {QStringLiteral("clip.mp4"), {}}), PipelineError);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("not a picture"));
    // A single entry shows that no second visible file, such as a temporary copy, stays behind
    // after the failure.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1);
}

}  // namespace
}  // namespace vistrel

#ifdef _WIN32
#pragma GCC diagnostic pop
#endif
