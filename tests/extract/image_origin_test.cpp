// Reading a video's origin from its tags: the forms of time and place containers write, and
// which tag wins.
#include <gtest/gtest.h>

#include <QTimeZone>

#include "extract/image_origin.h"
#include "support/qt_printers.h"

namespace vistrel {
namespace {

// Builds a UTC time, so that expected values don't depend on the time zone of the machine running
// the tests.
QDateTime utc(int y, int mo, int d, int h, int mi, int s, int ms = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), QTimeZone::utc());
}

// The result holds the moment in UTC plus the offset that was written: 14:03:22+0200 becomes
// 12:03:22 with 7200 s. Text ending in Z or without a zone is read as UTC and leaves the offset
// empty. Fractions round to milliseconds, so 59.9996 s on New Year's Eve carries into 2025.
// Impossible dates and an offset of 15 hours are refused.
TEST(ImageOrigin, RecordingTimesInTheFormsContainersWrite) {
    struct Case {
        const char* text;
        std::optional<RecordedTime> expected;
    };
    const std::vector<Case> cases = {
        {"2023-06-10T14:03:22+0200", RecordedTime{utc(2023, 6, 10, 12, 3, 22), 7200}},
        {"2023-06-10T14:03:22-05:30", RecordedTime{utc(2023, 6, 10, 19, 33, 22), -19800}},
        {"2023-06-10T14:03:22+02", RecordedTime{utc(2023, 6, 10, 12, 3, 22), 7200}},
        {"2024-01-02T03:04:05.250000Z", RecordedTime{utc(2024, 1, 2, 3, 4, 5, 250), std::nullopt}},
        {"2024-01-02 03:04:05", RecordedTime{utc(2024, 1, 2, 3, 4, 5), std::nullopt}},
        {"2024-12-31T23:59:59.9996Z", RecordedTime{utc(2025, 1, 1, 0, 0, 0), std::nullopt}},
        // A zeroed clock field, and what is no time at all.
        {"1970-01-01T00:00:00.000000Z", std::nullopt},
        {"1904-01-01T00:00:00Z", std::nullopt},
        {"2023-13-45T99:00:00+0200", std::nullopt},
        {"2023-06-10T14:03:22+1500", std::nullopt},
        {"yesterday", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parse_recorded_time(QString::fromLatin1(c.text)), c.expected) << c.text;
    }
}

// The count of digits before the decimal point tells the form: two for latitude means degrees,
// four adds minutes, six adds seconds, and longitude has one more. So +4851.504 is 48 + 51.504 /
// 60 = 48.8584. The closing slash may be missing, but the signs may not, and values out of range
// are refused.
TEST(ImageOrigin, PlacesInIso6709) {
    struct Case {
        const char* text;
        std::optional<GpsPlace> expected;
    };
    const std::vector<Case> cases = {
        {"+48.8584+002.2945+035.000/", GpsPlace{48.8584, 2.2945, 35.0}},
        {"-33.8568+151.2153/", GpsPlace{-33.8568, 151.2153}},
        {"+37.4219-122.0840-012.5CRSWGS_84/", GpsPlace{37.4219, -122.084, -12.5}},
        {"+40.7128-074.0060", GpsPlace{40.7128, -74.006}},
        // Degrees and minutes, then with seconds.
        {"+4851.504+00217.670/", GpsPlace{48.8584, 2.29450}},
        {"+485130.24+0021740.2/", GpsPlace{48.8584, 2.294500}},
        {"+123.0+200.0/", std::nullopt},
        {"+91.0+000.0/", std::nullopt},
        {"+4875.0+00217.0/", std::nullopt},  // 75 minutes
        {"48.8584, 2.2945", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto place = parse_iso6709(QString::fromLatin1(c.text));
        // Has to be an ASSERT: the comparisons below read c.expected, which is sure to hold a
        // value only once both sides agree.
        ASSERT_EQ(place.has_value(), c.expected.has_value()) << c.text;
        if (place) {
            EXPECT_NEAR(place->latitude, c.expected->latitude, 1e-6) << c.text;
            EXPECT_NEAR(place->longitude, c.expected->longitude, 1e-6) << c.text;
            EXPECT_EQ(place->altitude, c.expected->altitude) << c.text;
        }
    }
}

// Each property is settled separately. Apple's place doesn't parse, so the plain location tag
// steps in, while Apple's date and make win over the plain ones. The Android model contains a
// control character and gives way to the plain model.
TEST(ImageOrigin, ApplesKeysComeFirstAndWhatDoesNotParseIsNamed) {
    const SourceOrigin origin = read_source_origin({
        {"com.apple.quicktime.creationdate", "2023-06-10T14:03:22+0200"},
        {"creation_time", "2023-06-10T12:03:21.000000Z"},
        {"com.apple.quicktime.location.ISO6709", "somewhere nice"},
        {"location", "+48.8584+002.2945/"},
        {"com.apple.quicktime.make", "Apple"},
        {"make", "Other"},
        {"com.android.model", "Pixel\x01 8"},
        {"model", "Pixel 8"},
    });
    ASSERT_TRUE(origin.recorded.has_value());
    // The offset shows which tag won: creation_time ends in Z and would have left it empty.
    EXPECT_EQ(origin.recorded->offset_seconds, 7200);
    ASSERT_TRUE(origin.place.has_value());
    EXPECT_NEAR(origin.place->latitude, 48.8584, 1e-9);
    EXPECT_EQ(origin.make, "Apple");
    EXPECT_EQ(origin.model, "Pixel 8");
    // A rejected tag is listed with its key and its raw value in quotes, even when another tag
    // supplied the property.
    EXPECT_EQ(origin.unreadable,
              QStringList({"com.apple.quicktime.location.ISO6709 \"somewhere nice\"",
                           "com.android.model \"Pixel\x01 8\""}));

    EXPECT_EQ(read_source_origin({}), SourceOrigin{});
}

// The frame's time is added in UTC, then shifted by the offset and split into seconds and
// three-digit milliseconds. Rounding comes before the split: 22 s + 3.9996 s gives 26 s and "000",
// not 25 s and a fourth digit.
TEST(ImageOrigin, AFramesExifTimeIsTheRecordingTimePlusItsOwn) {
    const RecordedTime zoned{utc(2023, 6, 10, 12, 3, 22), 7200};
    EXPECT_EQ(exif_time_at(zoned, 0.0), (ExifTime{"2023:06:10 14:03:22", "000", "+02:00"}));
    EXPECT_EQ(exif_time_at(zoned, 0.04), (ExifTime{"2023:06:10 14:03:22", "040", "+02:00"}));
    EXPECT_EQ(exif_time_at(zoned, 3.9996), (ExifTime{"2023:06:10 14:03:26", "000", "+02:00"}));
    // Only UTC known: "+00:00"; a frame past midnight is on the next day.
    const RecordedTime plain{utc(2024, 12, 31, 23, 59, 59, 500), std::nullopt};
    EXPECT_EQ(exif_time_at(plain, 0.52), (ExifTime{"2025:01:01 00:00:00", "020", "+00:00"}));
    // An offset of -9000 s is -02:30, which moves 02:00 UTC back to 23:30 on the day before.
    const RecordedTime west{utc(2023, 6, 10, 2, 0, 0), -9000};
    EXPECT_EQ(exif_time_at(west, 0), (ExifTime{"2023:06:09 23:30:00", "000", "-02:30"}));
}

}  // namespace
}  // namespace vistrel
