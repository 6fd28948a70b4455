// Test tooling: an FFmpeg 9 with a twist, passing through to "wrapped-ffmpeg9" (a copy of the
// FFmpeg 9 of the tests) beside it. One program for every platform, so the tests that need a
// twist run on Windows too. Marker files beside it choose the twist:
//   fail_hwaccel  every run given "-hwaccel" fails as a GPU without a device would, and
//                 "-hwaccels" lists cuda so that Vistrel asks for it
//   no_gpu_device every run given "-hwaccel auto" decodes on the CPU with FFmpeg's own word for
//                 a machine with no GPU device, as it would on one
//   realtime      extraction runs read their input at its own speed (-re), so they last as
//                 long as the video
// Each call adds its process id to "ffmpeg.pids" beside it, so a test can tell whether an FFmpeg
// outlived the program that started it.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <cstdio>

#include "core/platform.h"

int main(int argc, char* argv[]) {
    vistrel::use_binary_standard_streams();
    QStringList arguments = vistrel::command_line_arguments(argc, argv);
    const QDir dir = QFileInfo(vistrel::running_executable_path()).dir();
    QFile pids(dir.filePath(QStringLiteral("ffmpeg.pids")));
    if (pids.open(QIODevice::Append)) {
        pids.write(QByteArray::number(QCoreApplication::applicationPid()) + '\n');
        pids.close();
    }
    if (QFile::exists(dir.filePath(QStringLiteral("fail_hwaccel")))) {
        if (arguments == QStringList{"-hide_banner", "-hwaccels"}) {
            std::fputs("Hardware acceleration methods:\ncuda\n", stdout);
            return 0;
        }
        if (arguments.contains(QStringLiteral("-hwaccel"))) {
            std::fputs(
                "Device creation failed: -22.\n"
                "Failed to set value 'cuda' for option 'hwaccel_device'\n",
                stderr);
            return 1;
        }
    }
    if (QFile::exists(dir.filePath(QStringLiteral("no_gpu_device")))) {
        if (const qsizetype at = arguments.indexOf(QStringLiteral("-hwaccel")); at >= 0) {
            arguments.remove(at, 2);
            std::fputs("[h264 @ 0x5581] Auto hwaccel disabled: no device found.\n", stderr);
            std::fflush(stderr);
        }
    }
    if (QFile::exists(dir.filePath(QStringLiteral("realtime"))) &&
        arguments.contains(QStringLiteral("-i"))) {
        arguments.prepend(QStringLiteral("-re"));
    }
    return vistrel::run_in_place_of_this_process(
        dir.filePath(vistrel::executable_file_name(QStringLiteral("wrapped-ffmpeg9"))), arguments);
}
