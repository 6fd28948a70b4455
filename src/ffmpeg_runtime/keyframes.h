// Where a video's keyframes lie, read cheaply: FFprobe lists the packets of the first part of
// the video stream (no decoding) with their key flags, and names the container. The listing is
// asked in the same FFprobe run as the video's metadata.
#pragma once

#include <QString>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <vector>

namespace vistrel {

struct KeyframeSample {
    QString format_name;            // FFprobe's name of the container ("mov,mp4,m4a,...")
    std::vector<double> keyframes;  // times of the key packets read, ascending
    std::vector<double> packets;    // times of every packet read, ascending
    double seconds_read = 0;        // the time of the last packet read
    // How much later a keyframe is shown than decoded, at most: B-frames' reordering plus, in
    // open GOPs, the frames decoded after a keyframe but shown before it.
    double keyframe_delay = 0;

    bool operator==(const KeyframeSample&) const = default;
};

// The part after the FFprobe run: its JSON to the sample. Throws on any bad shape.
KeyframeSample parse_keyframe_sample(const nlohmann::json& root);
KeyframeSample parse_keyframe_sample(const QString& json_text);

// Whether every packet read lies exactly (to the microsecond) on the grid of frame times n / fps,
// as on constant-rate video in a fine time base: then a frame's time is exactly its grid time.
bool packets_on_frame_grid(const KeyframeSample& sample, double fps);

// Whether the container has an index that seeks straight to a keyframe (MP4, QuickTime,
// Matroska, WebM); elsewhere (MPEG-TS, program streams) FFmpeg lands near the time asked and
// decoding starts at the next keyframe after it.
bool has_seek_index(const QString& format_name);

// How far before the first frame it needs a run must aim its seek so that the keyframe FFmpeg
// decodes from shows that frame: an indexed container lands on the last keyframe decoded before
// the aim, which is shown up to `keyframe_delay` later; elsewhere the seek must also reach a
// whole keyframe distance further back. Nothing without a sample (the seek aims at the frame).
double seek_lead(const KeyframeSample& sample, double fps);

// The longest distance between two neighbouring keyframes of the sample, and from the last one
// to the end of what was read; nothing with fewer than two keyframes.
std::optional<double> keyframe_spacing(const KeyframeSample& sample);

}  // namespace vistrel
