// The FFmpeg command that extracts one video's images.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "extract/engine_context.h"
#include "extract/video_plan.h"

namespace vistrel {

// Which of a plan's interval images a command reads, when not all: from image `first_image`
// (counted from 0 at In) on. The images are the very frames a run over all of them gives.
struct ImageRange {
    long long first_image = 0;
};

// One interval image: image `index` (from 0) of the grid that starts at `start` (seconds from
// the start of the source) and steps by `interval`.
struct GridImage {
    double interval = 1.0;
    double start = 0;
    long long index = 0;
};

// A command in its three parts, so that commands can be put side by side in one run.
struct ExtractionCommand {
    QStringList head;    // the FFmpeg executable and its options for the whole run
    QStringList input;   // the input's own options and the video
    QStringList output;  // what is made of input 0: filters, encoder and the images' pattern

    QStringList arguments() const { return head + input + output; }

    bool operator==(const ExtractionCommand&) const = default;
};

// The interval filter: image k is the source frame round((start + k x interval) x fps), rounded
// half to even exactly as its name's frame number, counted from `seek` (the -ss point). Without
// a rate, the last frame at or before each time. From `first_image` on, its first output is
// image `first_image`, reckoned with the very same arithmetic.
QString interval_filter(double interval, double start, std::optional<double> fps, double seek,
                        long long first_image = 0);

// The parts every extraction command shares: its head (FFmpeg, overwriting, the progress
// account), the encoder's arguments for the plan's image format, and the temporary images'
// pattern.
QStringList run_head(const EngineContext& context, const VideoPlan& plan);
// How much earlier than `seek` a run must aim so that the keyframe FFmpeg decodes from shows the
// frame at `seek`: the plan's seek lead, never past the video's start.
double keyframe_lead(const VideoPlan& plan, double seek);
// An input's part of a command: GPU decoding when asked and FFmpeg has it, the seek (-ss) and
// the length read (-t) where given, then the plan's video.
// Whether a GPU run asks FFmpeg for a hardware decoder: only when FFmpeg lists a method Vistrel
// knows; otherwise the GPU command is the CPU one.
bool asks_hardware_decoding(const EngineContext& context);
QStringList input_arguments(const EngineContext& context, const VideoPlan& plan, bool use_gpu,
                            std::optional<double> seek, std::optional<double> seconds);
QStringList image_format_arguments(const VideoPlan& plan);
// JPG quality percent to FFmpeg's -q:v scale (1 best .. 31 worst).
int quality_percent_to_ffmpeg_q(int percent);
QString temp_image_pattern(const VideoPlan& plan);
// The end of every extraction command's output: the encoder, and the temporary images' pattern
// numbered from `number`.
QStringList image_output_end(const VideoPlan& plan, long long number);

// Single-input commands side by side in one run: the first's head, each input after the last
// (decoded by one thread each: a decoder that reads a handful of frames costs more to start a
// thread per core for than it saves), each output after the last.
ExtractionCommand side_by_side(const std::vector<ExtractionCommand>& commands);
// Out, as a run outside interval mode ends: "-t" from In, or "-to" without In; none without Out.
QStringList span_end_arguments(const VideoPlan& plan);

ExtractionCommand build_ffmpeg_extract_command(const EngineContext& context, const VideoPlan& plan,
                                               bool use_gpu, const ImageRange& range = {});

// A command that reads the frame `image` names alone, for a run of several side by side: its
// input seeks to `seek` (less the plan's keyframe lead) and reads `seconds` after it; its
// output takes input `input_index`, prints a "showinfo" line for the image it writes and
// numbers it `number`.
ExtractionCommand build_ffmpeg_image_command(const EngineContext& context, const VideoPlan& plan,
                                             bool use_gpu, const GridImage& image, double seek,
                                             double seconds, int input_index, long long number);

}  // namespace vistrel
