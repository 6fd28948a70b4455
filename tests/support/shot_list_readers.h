// Strict readers of the editors' lists Vistrel writes, for the formats Debian has no reader of
// (EDL, FCPXML, OTIO) and for the MLT project's playlist: each fails the test at anything its
// format's description does not allow, and gives back what each edit says.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <ostream>
#include <vector>

#include "review/shot_list.h"

namespace vistrel::testing {

// One edit as a list gives it, in frames: where it lies in the source (its timecode's frame
// count, end exclusive) and on the timeline, the dissolve that begins it, the images it names.
struct ReadEdit {
    long long source_in = 0;
    long long source_out = 0;
    long long record_in = 0;
    long long dissolve = 0;
    QStringList marks = {};

    bool operator==(const ReadEdit&) const = default;
};

void PrintTo(const ReadEdit& edit, std::ostream* out);

// CMX 3600 at `fps` timecode frames a second: the FCM line, the columns of every event line,
// drop-frame separators as FCM says, a dissolve as a cut of no length followed by its D line,
// the record side running on without a gap.
std::vector<ReadEdit> read_edl(const QString& text, long long fps);
// FCPXML 1.10: the spine's clips one after another in exact rational times on `rate`'s frames,
// their durations summing to the sequence's, each transition naming a Cross Dissolve.
std::vector<ReadEdit> read_fcpxml(const QString& text, FrameRate rate);
// OpenTimelineIO: one video track whose clips are in frames at `rate`, each transition a
// dissolve reaching only into the clip after it.
std::vector<ReadEdit> read_otio(const QString& text, FrameRate rate);
// The MLT project's shot playlist: entries one after another over the one video producer, as
// Shotcut lays them over its black background.
std::vector<ReadEdit> read_mlt(const QString& text);

// The edits a list of `images` over `end` frames must give by shots, the source counted from
// `start_timecode` and the timeline from `record_start` at the first image: each from its
// image's frame or, after a dissolve, from the dissolve's first.
std::vector<ReadEdit> expected_edits(const std::vector<ListedImage>& images, long long end,
                                     long long start_timecode = 0, long long record_start = 0);

// What a reader program said, and whether it ended, and ended well, within the hang limit.
struct ToolRun {
    bool ended_well = false;
    QByteArray output;
    QByteArray errors;
};
ToolRun run_tool(const QString& program, const QStringList& arguments);

// A list as written, whole.
QString read_text(const QString& path);

}  // namespace vistrel::testing
