// Where an image comes from: when and where its video was recorded and with what camera (read
// from the container's tags), and which frame of which video it is.
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <map>
#include <optional>

#include "extract/final_images.h"

namespace vistrel {

// A recording time to the millisecond, with the zone it was recorded in when the tag says.
struct RecordedTime {
    QDateTime utc;                      // Qt::UTC
    std::optional<int> offset_seconds;  // east of UTC; none when only UTC is known

    bool operator==(const RecordedTime&) const = default;
};

struct GpsPlace {
    double latitude = 0;                  // degrees, north positive
    double longitude = 0;                 // degrees, east positive
    std::optional<double> altitude = {};  // metres above the WGS 84 ellipsoid

    bool operator==(const GpsPlace&) const = default;
};

// What the video's tags say of its origin. A tag that is there but does not parse is left out,
// and named in `unreadable` ("creation_time \"yesterday\"") for the log.
struct SourceOrigin {
    std::optional<RecordedTime> recorded;
    std::optional<GpsPlace> place;
    QString make;
    QString model;
    QStringList unreadable;

    bool operator==(const SourceOrigin&) const = default;
};

// ISO 8601 as containers write it: "2023-06-10T14:03:22+0200", "...T12:03:22.000000Z",
// "2023-06-10 14:03:22" (taken as UTC, FFmpeg's convention), zones as "+02:00", "+0200" or "+02".
std::optional<RecordedTime> parse_recorded_time(const QString& text);
// ISO 6709 as phones write it: "+48.8584+002.2945+035.000/", "+37.4219-122.0840/", also in
// degrees and minutes ("+4851.504+00217.670/") or with seconds, with or without the closing "/"
// and a CRS part.
std::optional<GpsPlace> parse_iso6709(const QString& text);

// The origin from FFprobe's tags (the keys of ORIGIN_TAGS): Apple's keys before the generic
// ones, Apple's creation date (with its zone) before creation_time (UTC).
SourceOrigin read_source_origin(const std::map<QString, QString>& tags);

// What the image itself carries: its video's file name and its record (frame, time, pick,
// shot).
struct ImageOrigin {
    QString source_file;
    ImageRecord record;
};

// The local time of a frame `seconds` into the recording, as Exif writes it: "2023:06:10
// 14:03:23", the milliseconds "040" and the zone "+02:00" ("+00:00" when only UTC is known).
struct ExifTime {
    QString date_time;
    QString subseconds;
    QString offset;

    bool operator==(const ExifTime&) const = default;
};
ExifTime exif_time_at(const RecordedTime& recorded, double seconds);

}  // namespace vistrel
