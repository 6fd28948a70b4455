// Interval arithmetic: where interval image k lies, how many images lie before Out, where a run
// that begins at an image seeks, and how much of the start the keyframe sample reads. Every road
// and the image time rule reckon with these, so an image's time is the same double everywhere.
#pragma once

namespace vistrel {

// Frames decoded on each side of an image's time or window: the frame nearest a time lies
// within one frame on constant-rate video; the second covers uneven frame times (and gives a
// deinterlacer its neighbours).
inline constexpr double SEEK_MARGIN_FRAMES = 2.0;

// Seconds from the start of the source of interval image k (from 0).
double interval_image_time(double interval, double start, long long k);
// Where a run that begins at an image seeks to: `margin_frames` frames earlier, so the frame
// nearest the image's time is decoded whichever side it lies.
double interval_seek_point(double image_time, double fps, double margin_frames = 1.0);
// How many interval images lie before Out: those with start + k x interval < out.
long long interval_image_count(double interval, double start, double out);
// How much of the video's start the keyframe sample reads: twice the interval, within bounds.
double keyframe_sample_seconds(double interval);

}  // namespace vistrel
