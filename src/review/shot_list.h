// A video's shots (or, in the other modes, its span with a mark at each image) as editors' and
// players' lists take them: in frames at the video's own exact rate, so every list gives each
// cut at the frame the image shows.
#pragma once

#include <QString>
#include <QStringList>
#include <vector>

#include "core/choices.h"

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
    // By shots: the frames of the dissolve or fade the shot settled from, before `frame`; 0 for
    // a cut.
    long long transition_frames = 0;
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
    // The video's first frame as a frame count of its start timecode (a camera's tag), else 0:
    // where the source timecodes count from.
    long long start_timecode = 0;
};

// The frame count of a video's start timecode tag ("01:00:00;00") at `rate`; 0 when it has
// none or it does not read at that rate.
long long start_timecode_frames(const QString& tag, FrameRate rate);

// Where each shot's entry begins in the editors' lists: at its image for a cut, where its
// transition began for a dissolve (never at or before the entry before's start).
std::vector<long long> edit_points(const ShotList& list);

// FFmpeg's metadata file: one chapter per entry in milliseconds, titled "Shot N (HH:MM:SS.mmm)"
// by shots or after the image's name otherwise, ready for
// `ffmpeg -i VIDEO -i CHAPTERS -map_metadata 1 -codec copy OUT`.
QString ffmetadata_chapters(const ShotList& list);
// The same chapters as Matroska's chapter XML, in nanoseconds, for `mkvmerge --chapters`.
QString matroska_chapters(const ShotList& list);

// A CMX 3600 edit decision list: by shots one event per shot, a cut or a dissolve of its
// transition's frames, each out point the next event's first frame (exclusive), with a comment
// naming its image; otherwise one event for the span with a locator at each image. Source
// timecodes count from the video's start timecode, the record side from it too at the span's
// first frame; drop-frame at 29.97 and 59.94.
QString edl(const ShotList& list);

// An MLT XML project (melt, and the editors built on MLT: Shotcut opens it as its timeline): the
// video as one producer, and a playlist with one entry per shot (in and out in frames, out
// inclusive as MLT counts), each naming its image, over a black background; a timeline marker
// at each image; otherwise one entry for the span.
QString mlt_xml(const ShotList& list);

// Final Cut Pro XML 1.10: the video as an asset of a rational frame duration, and a sequence
// whose spine holds one clip per shot (offset, start and duration in exact rational seconds)
// with a marker named after its image, and a Cross Dissolve from the edit where a shot began
// with one; otherwise one clip for the span with a marker at each.
QString fcpxml(const ShotList& list);

// OpenTimelineIO's JSON: a timeline with one video track and one clip per shot (its source
// range in frames at the video's rate), each referring to the video by its file URL and marked
// with its image, a dissolve as a transition into the clip it begins; otherwise one clip for the
// span with a marker at each image.
QString otio_json(const ShotList& list);

// The list in `format`.
QString shot_list_text(ShotListFormat format, const ShotList& list);
// Writes the list in each of `formats` into `folder`, named for `base_name`, each file whole or
// not at all; gives their paths, or throws PipelineError naming the one that failed.
QStringList write_shot_lists(const QString& folder, const QString& base_name,
                             const std::vector<ShotListFormat>& formats, const ShotList& list);

}  // namespace vistrel
