// Test tooling: a stand-in child process for what the real FFmpeg cannot show here (an old
// banner, hardware lists, a failing or hanging tool), and for the child-process tests. One
// program for every platform, so the same cases run on Windows too.
//
//   stand_in run STEP...   does the steps in order:
//       err:TEXT  out:TEXT  writes TEXT (escapes \n \r \\ \xHH) to standard error or output
//       sleep:MS            waits
//       ticks:MS            writes "tick" lines to standard error every MS, for ever
//       ignore-term         ignores SIGTERM from now on
//       hang                waits for ever
//       report-console      writes "console" or "no console" to standard output
//       exit:N              ends with exit code N (0 when the steps run out)
//   stand_in ARGS...       (a copy named as a tool, "ffmpeg9" say) answers from the files
//       beside it: KEY.stdout, KEY.stderr, KEY.exit and KEY.steps (steps run after the answer;
//       "create-last-argument" makes the file the last argument names, as an encoder starts
//       its output). KEY is "version" for "-version", "hwaccels" and "encoders" for the probe's
//       list calls and "other" for anything else. Each call is appended to calls.log.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QStringList>
#include <QThread>
#include <csignal>
#include <cstdio>

#include "core/platform.h"

namespace {

QByteArray unescape(const QByteArray& text) {
    QByteArray bytes;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            bytes += text[i];
            continue;
        }
        const char code = text[++i];
        if (code == 'n') {
            bytes += '\n';
        } else if (code == 'r') {
            bytes += '\r';
        } else if (code == 'x' && i + 2 < text.size()) {
            bytes += static_cast<char>(text.mid(i + 1, 2).toInt(nullptr, 16));
            i += 2;
        } else {
            bytes += code;
        }
    }
    return bytes;
}

void write(std::FILE* stream, const QByteArray& bytes) {
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
    std::fflush(stream);
}

QByteArray read_file(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Returns the exit code.
int run_steps(const QStringList& steps, const QStringList& tool_arguments) {
    for (const QString& step : steps) {
        const QString value = step.section(QLatin1Char(':'), 1);
        if (step.startsWith(QLatin1String("err:"))) {
            write(stderr, unescape(value.toUtf8()));
        } else if (step.startsWith(QLatin1String("out:"))) {
            write(stdout, unescape(value.toUtf8()));
        } else if (step.startsWith(QLatin1String("sleep:"))) {
            QThread::msleep(value.toULong());
        } else if (step.startsWith(QLatin1String("ticks:"))) {
            for (;;) {
                write(stderr, "tick\n");
                QThread::msleep(value.toULong());
            }
        } else if (step == QLatin1String("ignore-term")) {
            std::signal(SIGTERM, SIG_IGN);
        } else if (step == QLatin1String("report-console")) {
            write(stdout, vistrel::has_console_window() ? "console\n" : "no console\n");
        } else if (step == QLatin1String("hang")) {
            for (;;) {
                QThread::sleep(60);
            }
        } else if (step == QLatin1String("create-last-argument") && !tool_arguments.isEmpty()) {
            QFile(tool_arguments.last()).open(QIODevice::WriteOnly);
        } else if (step.startsWith(QLatin1String("exit:"))) {
            return value.toInt();
        }
    }
    return 0;
}

QString answer_key(const QStringList& arguments) {
    const QString call = arguments.join(QLatin1Char(' '));
    if (call == QLatin1String("-version")) {
        return QStringLiteral("version");
    }
    if (call == QLatin1String("-hide_banner -hwaccels")) {
        return QStringLiteral("hwaccels");
    }
    if (call == QLatin1String("-hide_banner -encoders")) {
        return QStringLiteral("encoders");
    }
    return QStringLiteral("other");
}

}  // namespace

int main(int argc, char* argv[]) {
    vistrel::use_binary_standard_streams();
    const QStringList arguments = vistrel::command_line_arguments(argc, argv);
    if (!arguments.isEmpty() && arguments.first() == QLatin1String("run")) {
        return run_steps(arguments.mid(1), {});
    }
    const QDir dir = QFileInfo(vistrel::running_executable_path()).dir();
    {
        // Calls made side by side append one at a time: on Windows an append is a seek to the
        // end and a write, so two at once could lose a line.
        QLockFile lock(dir.filePath(QStringLiteral("calls.lock")));
        lock.lock();
        QFile log(dir.filePath(QStringLiteral("calls.log")));
        if (log.open(QIODevice::Append)) {
            log.write(arguments.join(QLatin1Char(' ')).toUtf8() + '\n');
            log.close();
        }
    }
    const QString key = answer_key(arguments);
    write(stdout, read_file(dir.filePath(key + QStringLiteral(".stdout"))));
    write(stderr, read_file(dir.filePath(key + QStringLiteral(".stderr"))));
    const QByteArray steps = read_file(dir.filePath(key + QStringLiteral(".steps"))).trimmed();
    if (!steps.isEmpty()) {
        run_steps(QString::fromUtf8(steps).split(QLatin1Char(' ')), arguments);
    }
    const QByteArray code = read_file(dir.filePath(key + QStringLiteral(".exit"))).trimmed();
    return code.isEmpty() ? 0 : code.toInt();
}
