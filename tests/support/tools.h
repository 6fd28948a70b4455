// Test tooling around FFmpeg: the FFmpeg 9 wrapper, scripted stand-ins and generated videos.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <map>
#include <vector>

#include "extract/final_images.h"

namespace vistrel::testing {

using vistrel::ImageRecord;

// The FFmpeg 9 of the tests: the ffmpeg9 / ffprobe9 wrappers over the installed FFmpeg, or in
// the Windows build the test build of FFmpeg whose banner reads 9.0.
QString ffmpeg9_wrapper();
QString ffprobe9_wrapper();

// Wine keeps files on the Linux file system under it: 255 bytes a name, where Windows allows
// 255 UTF-16 units.
bool under_wine();

struct ScriptedAnswer {
    QByteArray standard_output;
    QByteArray standard_error;
    int exit_code = 0;
};

// Makes `dir`/`name` (with ".exe" on Windows), a copy of the stand-in program that answers
// "version", "hwaccels", "encoders" or "other" calls as given (missing keys print nothing and
// exit 0). One stand-in per folder.
QString make_scripted_tool(const QString& dir, const QString& name,
                           const std::map<QString, ScriptedAnswer>& answers);
// Makes `dir`/`name`, a stand-in that hangs at every call but "-version" until it is stopped;
// with `creates_output`, once it has made the file its last argument names, as an encoder does.
QString make_hanging_tool(const QString& dir, const QString& name, bool creates_output = false);
// The stand-in program itself, for children started directly with "run" STEP... (see
// support/stand_in.cpp).
QString stand_in_program();

// The calls a stand-in received, one line of arguments each.
QStringList scripted_calls(const QString& dir);

// Generates a small video with the real FFmpeg from lavfi sources, e.g.
// make_test_video(path, {"-f", "lavfi", "-i", "testsrc=duration=2:size=64x48:rate=25"}).
void make_test_video(const QString& path, const QStringList& input_and_output_options);

// Puts FFmpeg 9 and FFprobe 9 into `dir` as a program would find them beside itself: the
// wrappers, or the variant FFmpeg with the given twists ("fail_hwaccel", "no_gpu_device",
// "realtime").
void install_ffmpeg9(const QString& dir, const QStringList& twists = {});
// The variant FFmpegs of `dir` still running (each call of one records its process id).
QList<qint64> running_variant_ffmpegs(const QString& dir);

// File names of paths joined by blanks, for compact expectations.
QString file_names(const QStringList& paths);
QString file_names(const std::vector<ImageRecord>& images);

}  // namespace vistrel::testing
