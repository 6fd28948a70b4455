// FFmpeg test tooling.
#include "support/tools.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>

#include "core/platform.h"

namespace vistrel::testing {

namespace {

// A failed ASSERT leaves just this function: the test is marked failed, but the caller carries on.
void write_file(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

}  // namespace

QString ffmpeg9_wrapper() {
    return QStringLiteral(VISTREL_TEST_FFMPEG9);
}

QString ffprobe9_wrapper() {
    return QStringLiteral(VISTREL_TEST_FFPROBE9);
}

// On Windows the native format reads the registry, where a missing key has no child groups and so
// gives false.
bool under_wine() {
    return !QSettings(QStringLiteral("HKEY_CURRENT_USER\\Software\\Wine"), QSettings::NativeFormat)
                .childGroups()
                .isEmpty();
}

// The answers become files beside the copy, named by key: "version" with exit code 1 gives
// version.stdout, version.stderr and version.exit holding "1". Files of keys not given here are
// left as they are.
QString make_scripted_tool(const QString& dir, const QString& name,
                           const std::map<QString, ScriptedAnswer>& answers) {
    const QString path = QDir(dir).filePath(executable_file_name(name));
    // QFile::copy refuses to overwrite, so an earlier tool of this name has to go first.
    QFile::remove(path);
    EXPECT_TRUE(QFile::copy(stand_in_program(), path));
    for (const auto& [key, answer] : answers) {
        write_file(QDir(dir).filePath(key + ".stdout"), answer.standard_output);
        write_file(QDir(dir).filePath(key + ".stderr"), answer.standard_error);
        write_file(QDir(dir).filePath(key + ".exit"), QByteArray::number(answer.exit_code));
    }
    return path;
}

QString make_hanging_tool(const QString& dir, const QString& name, bool creates_output) {
    const QString path = make_scripted_tool(dir, name, {});
    write_file(QDir(dir).filePath("other.steps"),
               creates_output ? "create-last-argument hang" : "hang");
    return path;
}

QString stand_in_program() {
    return QStringLiteral(VISTREL_STAND_IN);
}

// No log yet means no calls, hence the empty list. Arguments were joined by blanks, so one holding
// a blank looks like two, and a call without arguments leaves an empty line that is dropped.
QStringList scripted_calls(const QString& dir) {
    QFile log(QDir(dir).filePath(QStringLiteral("calls.log")));
    if (!log.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

void make_test_video(const QString& path, const QStringList& input_and_output_options) {
    QProcess ffmpeg;
    QStringList arguments = {"-hide_banner", "-v", "error", "-y"};
    // The path goes last, as FFmpeg applies the options before it to that output.
    arguments << input_and_output_options << path;
    ffmpeg.start(QStringLiteral(VISTREL_TEST_FFMPEG), arguments);
    // Only a hang fails here: on a machine with every core busy a fixture can take minutes.
    ASSERT_TRUE(ffmpeg.waitForFinished(600'000));
    ASSERT_EQ(ffmpeg.exitCode(), 0) << ffmpeg.readAllStandardError().toStdString();
}

void install_ffmpeg9(const QString& dir, const QStringList& twists) {
    const auto copy = [&dir](const QString& from, const char* to) {
        const QString target = QDir(dir).filePath(executable_file_name(QLatin1String(to)));
        QFile::remove(target);
        ASSERT_TRUE(QFile::copy(from, target)) << from.toStdString();
    };
    copy(ffprobe9_wrapper(), "ffprobe9");
    if (twists.isEmpty()) {
        copy(ffmpeg9_wrapper(), "ffmpeg9");
        return;
    }
    copy(QStringLiteral(VISTREL_FFMPEG9_VARIANT), "ffmpeg9");
    // The variant hands its calls on to this name beside it, so both copies are needed.
    copy(ffmpeg9_wrapper(), "wrapped-ffmpeg9");
    for (const QString& twist : twists) {
        // The variant checks that the marker exists and never reads its content.
        write_file(QDir(dir).filePath(twist), "on");
    }
}

QList<qint64> running_variant_ffmpegs(const QString& dir) {
    QFile pids(QDir(dir).filePath(QStringLiteral("ffmpeg.pids")));
    QList<qint64> running;
    if (pids.open(QIODevice::ReadOnly)) {
        // Each id ends in a newline, so "41\n" splits into "41" and an empty piece, which is
        // skipped.
        for (const QByteArray& line : pids.readAll().split('\n')) {
            if (!line.isEmpty() && process_is_running(line.toLongLong())) {
                running << line.toLongLong();
            }
        }
    }
    return running;
}

// Keeps the order and drops the folders: "/a/1.png" and "/b/2.png" give "1.png 2.png".
QString file_names(const QStringList& paths) {
    QStringList names;
    for (const QString& path : paths) {
        names << QFileInfo(path).fileName();
    }
    return names.join(QLatin1Char(' '));
}

QString file_names(const std::vector<ImageRecord>& images) {
    QStringList paths;
    for (const ImageRecord& image : images) {
        paths << image.path;
    }
    return file_names(paths);
}

}  // namespace vistrel::testing
