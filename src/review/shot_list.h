// A video's shots (or, in the other modes, its span with a mark at each image) as editors' and
// players' lists take them: in frames at the video's own exact rate, so every list gives each
// cut at the frame the image shows.
#pragma once

#include <QString>
#include <vector>

namespace vistrel {

// A frame rate as a fraction: 30000/1001, 25/1.
struct FrameRate {
    long long num = 25;
    long long den = 1;

    bool operator==(const FrameRate&) const = default;
};

// The exact rate behind FFprobe's decimal one: the NTSC rates (23.976, 29.97, 47.952, 59.94,
// 119.88) as N x 1000/1001, whole rates as themselves, any other to the nearest thousandth.
FrameRate exact_rate(double fps);

// The time of `frame` from the video's start, in milliseconds or nanoseconds, rounded half up.
long long frame_milliseconds(long long frame, FrameRate rate);
long long frame_nanoseconds(long long frame, FrameRate rate);

struct ListedImage {
    long long frame = 0;  // the frame it shows, from the video's start
    QString name;         // its file name
};

struct ShotList {
    FrameRate rate;
    long long end_frame = 0;  // Out or the video's end, exclusive
    // One entry per shot, each from its image's frame to the next one's (the last to the end);
    // otherwise the span as one clip with a mark at each image.
    bool by_shots = true;
    std::vector<ListedImage> images;  // in frame order
    QString video_name = {};          // the video's file name
    long long first_frame = 0;        // In, or 0: where the record side's timeline begins
    QString video_path = {};          // as the file system names it
    int width = 0;                    // the video's frame, for the lists that set a profile
    int height = 0;
};

// FFmpeg's metadata file: one chapter per entry in milliseconds, titled "Shot N (HH:MM:SS.mmm)"
// by shots or after the image's name otherwise, ready for
// `ffmpeg -i VIDEO -i CHAPTERS -map_metadata 1 -codec copy OUT`.
QString ffmetadata_chapters(const ShotList& list);
// The same chapters as Matroska's chapter XML, in nanoseconds, for `mkvmerge --chapters`.
QString matroska_chapters(const ShotList& list);

// A CMX 3600 edit decision list: by shots one cut event per shot, each out point the next
// shot's first frame (exclusive), with a comment naming its image; otherwise one event for the
// span with a locator at each image. Source timecodes are the video's own frames, record
// timecodes the span's from 00:00:00:00; drop-frame at 29.97 and 59.94.
QString edl(const ShotList& list);

// An MLT XML project (melt, and the editors built on MLT): the video as one producer, and a
// playlist with one entry per shot (in and out in frames, out inclusive as MLT counts), each
// naming its image; otherwise one entry for the span.
QString mlt_xml(const ShotList& list);

// Final Cut Pro XML 1.10: the video as an asset of a rational frame duration, and a sequence
// whose spine holds one clip per shot (offset, start and duration in exact rational seconds)
// with a marker named after its image; otherwise one clip for the span with a marker at each.
QString fcpxml(const ShotList& list);

// OpenTimelineIO's JSON: a timeline with one video track and one clip per shot (its source
// range in frames at the video's rate), each referring to the video by its file URL and marked
// with its image; otherwise one clip for the span with a marker at each image.
QString otio_json(const ShotList& list);

}  // namespace vistrel
