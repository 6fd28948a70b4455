// Test tooling around FFmpeg: the FFmpeg 9 wrapper, scripted stand-ins and generated videos.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <map>
#include <vector>

#include "extract/output_naming.h"

namespace vistrel::testing {

using vistrel::ImageRecord;

// The FFmpeg 9 of the tests: the ffmpeg9 / ffprobe9 wrappers over the installed FFmpeg, or in
// the Windows build the test build of FFmpeg whose banner reads 9.0.
QString ffmpeg9_wrapper();
QString ffprobe9_wrapper();

// The FFmpeg 9 "with a twist" (install_ffmpeg9 with twists) is a shell script over the real one,
// which Windows does not start; the tests that need it are skipped there.
bool twisted_ffmpeg_runs_here();
#define VISTREL_SKIP_WITHOUT_TWISTED_FFMPEG()                                            \
    if (!::vistrel::testing::twisted_ffmpeg_runs_here())                                 \
    GTEST_SKIP() << "needs the FFmpeg 9 with a twist, a shell script that Windows does " \
                    "not start"

// Whether the FFmpeg of the tests has an encoder. The Windows test build of FFmpeg has neither
// libx264 nor libx265 (Debian builds them for Linux only), so what needs them is skipped there.
bool test_ffmpeg_has_encoder(const QString& name);
#define VISTREL_SKIP_WITHOUT_ENCODER(name)                  \
    if (!::vistrel::testing::test_ffmpeg_has_encoder(name)) \
    GTEST_SKIP() << "the FFmpeg of the tests has no encoder " << (name)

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
// wrappers, or the variant FFmpeg with the given twist ("fail_hwaccel", "realtime").
void install_ffmpeg9(const QString& dir, const QStringList& twists = {});

// File names of paths joined by blanks, for compact expectations.
QString file_names(const QStringList& paths);
QString file_names(const std::vector<ImageRecord>& images);

}  // namespace vistrel::testing
