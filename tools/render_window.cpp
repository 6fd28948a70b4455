// Renders the main window to a PNG, as a user would first see it, for docs and visual review.
// Usage: render_window OUTPUT.png [SETTINGS_DIR]
#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

#include "app/dialogs.h"
#include "app/main_window.h"
#include "app/theme.h"
#include "app/vistrel_app.h"

int main(int argc, char* argv[]) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: render_window OUTPUT.png [SETTINGS_DIR]\n");
        return 2;
    }
    QApplication application(argc, argv);
    vistrel::apply_default_fonts(application);
    vistrel::apply_dark_theme(application);
    QTemporaryDir empty_dir;
    const QString settings_dir = argc > 2 ? QString::fromLocal8Bit(argv[2]) : empty_dir.path();
    vistrel::QtDialogs dialogs;
    vistrel::VistrelApp app({settings_dir, settings_dir, true}, dialogs);
    app.append_log(QStringLiteral("Batch started with 3 video(s)."));
    app.window().show();
    int status = 1;
    QTimer::singleShot(300, [&] {
        status = app.window().grab().save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
        application.quit();
    });
    application.exec();
    return status;
}
