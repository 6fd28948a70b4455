// vistrel-cli entry: interrupts as Cancel, then the run, which creates a headless application
// object (with fonts only when a contact sheet needs them).
#include <QDir>
#include <QGuiApplication>
#include <atomic>
#include <cstdio>
#include <memory>

#include "cli/cli_run.h"
#include "core/app_paths.h"
#include "core/platform.h"

namespace {

// Standard error carries the run's own text; Qt's notes about the headless platform (no runtime
// folder, no display) are not for the user. Its criticals still show.
void quiet_qt_messages(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type == QtCriticalMsg || type == QtFatalMsg) {
        const QByteArray bytes = text.toUtf8() + '\n';
        std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stderr);
    }
}

}  // namespace

int main(int argc, char* argv[]) {
    vistrel::prepare_process();
    qInstallMessageHandler(quiet_qt_messages);
    std::unique_ptr<QCoreApplication> application;
    const auto start_application = [&](bool with_fonts) {
        if (with_fonts) {
            // No window is ever shown: the offscreen platform needs no display.
            if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
                qputenv("QT_QPA_PLATFORM", "offscreen");
            }
            application = std::make_unique<QGuiApplication>(argc, argv);
        } else {
            application = std::make_unique<QCoreApplication>(argc, argv);
        }
        QCoreApplication::setApplicationName(QStringLiteral("Vistrel"));
    };

    static vistrel::RunControl run_control;
    static std::atomic<int> interrupted{0};
    vistrel::keep_children_from_terminal_interrupts();
    // The first interrupt cancels like the window's Cancel (a contact sheet or review video
    // under way may finish); a second one stops those too.
    vistrel::watch_interrupts([](int signal_number) {
        int none = 0;
        if (interrupted.compare_exchange_strong(none, signal_number)) {
            run_control.request_cancel();
        } else {
            run_control.request_exit();
        }
    });

    const auto writer = [](std::FILE* stream) {
        return [stream](const QString& text) {
            const QByteArray bytes = text.toUtf8();
            std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stream);
            std::fflush(stream);
        };
    };
    const bool terminal = vistrel::standard_error_is_terminal();
    const vistrel::CliEnvironment environment{
        vistrel::app_dir(), QDir::currentPath(),
        terminal,           terminal ? vistrel::terminal_columns() : 80,
        writer(stdout),     writer(stderr),
        start_application};
    return vistrel::run_cli(vistrel::command_line_arguments(argc, argv), environment, run_control,
                            interrupted);
}
