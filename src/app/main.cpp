// Program entry: DPI awareness, the application, fonts and theme, the main window, the event loop.
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <cstdlib>

#include "app/dialogs.h"
#include "app/main_window.h"
#include "app/theme.h"
#include "app/vistrel_app.h"
#include "core/app_paths.h"
#include "core/platform.h"
#include "core/video_paths.h"

int main(int argc, char* argv[]) {
    vistrel::prepare_process();
    vistrel::enable_windows_dpi_awareness();
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vistrel"));
    vistrel::apply_default_fonts(application);
    vistrel::apply_dark_theme(application);

    vistrel::QtDialogs dialogs;
    vistrel::VistrelApp app({vistrel::app_dir(), QDir::currentPath(), true}, dialogs);
    // Files and folders given on the command line ("Open with" in a file manager) join the list.
    QStringList given;
    for (const QString& argument : QApplication::arguments().mid(1)) {
        given << vistrel::normal_path_text(QFileInfo(argument).absoluteFilePath());
    }
    if (!given.isEmpty()) {
        app.add_paths(given);
    }
    // A request to end (the session's SIGTERM, Ctrl-C in a terminal) closes the window as its
    // title bar does, so the options are kept; it is handled once the event loop runs.
    vistrel::watch_interrupts([&app](int) {
        QMetaObject::invokeMethod(
            &app.window(), [&app] { app.window().close(); }, Qt::QueuedConnection);
    });
    app.window().show();
    const int exit_code = application.exec();
    // The window is gone; a running batch must not keep the program alive. Its FFmpeg child is
    // stopped at once; work past that (renaming, review outputs) is left where it stands.
    if (!app.stop_batch_for_exit(std::chrono::milliseconds(900))) {
        std::_Exit(exit_code);
    }
    return exit_code;
}
