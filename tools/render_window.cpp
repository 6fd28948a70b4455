// Renders the main window to a PNG, for docs and visual review.
// The size follows the screen: run it with QT_QPA_PLATFORM=offscreen:configfile=SCREEN.json
// (tests/support/screens/) for a screen of a given size.
// Usage: render_window OUTPUT.png                     the window as a user first sees it
//        render_window OUTPUT.png TOOLS_DIR VIDEO...  after a real batch over the videos, with
//                                                     FFmpeg 9 taken from TOOLS_DIR
#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>

#include "app/dialogs.h"
#include "app/image_strip.h"
#include "app/main_window.h"
#include "app/theme.h"
#include "app/vistrel_app.h"

namespace {

// Message boxes are noted on the console and closed at once, so the batch runs unattended.
class UnattendedDialogs final : public vistrel::Dialogs {
  public:
    void information(QWidget*, const QString& title, const QString& text) override {
        std::fprintf(stderr, "[%s] %s\n", qPrintable(title), qPrintable(text));
    }
    void warning(QWidget* parent, const QString& title, const QString& text) override {
        information(parent, title, text);
    }
    void error(QWidget* parent, const QString& title, const QString& text) override {
        information(parent, title, text);
    }
    QStringList choose_files(QWidget*, const QString&, const QStringList&) override { return {}; }
    std::optional<QString> choose_folder(QWidget*, const QString&) override { return {}; }
    void open_url(const QString&) override {}
    void open_path(const QString&) override {}
};

}  // namespace

int main(int argc, char* argv[]) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: render_window OUTPUT.png [TOOLS_DIR VIDEO...]\n");
        return 2;
    }
    QApplication application(argc, argv);
    vistrel::apply_default_fonts(application);
    vistrel::apply_dark_theme(application);
    QTemporaryDir settings_dir;
    const QString tools_dir = argc > 2 ? QString::fromLocal8Bit(argv[2]) : settings_dir.path();
    UnattendedDialogs dialogs;
    vistrel::VistrelApp app({settings_dir.path(), tools_dir, true}, dialogs);
    app.window().show();
    const QString output = QString::fromLocal8Bit(argv[1]);
    int status = 1;
    const auto grab = [&] {
        status = app.window().grab().save(output) ? 0 : 1;
        application.quit();
    };
    if (argc > 3) {
        QStringList videos;
        for (int i = 3; i < argc; ++i) {
            videos << QString::fromLocal8Bit(argv[i]);
        }
        app.add_paths(videos);
        app.window().start_button->click();
        auto* poll = new QTimer(&application);
        // Grabbed once the batch has ended and the first thumbnails in view have been read.
        QObject::connect(poll, &QTimer::timeout, [&] {
            const vistrel::ThumbnailModel& thumbnails = app.window().image_strip->thumbnails();
            const int first = std::min(thumbnails.rowCount(), 8);
            for (int row = 0; row < first; ++row) {
                if (!thumbnails.has_thumbnail(row)) {
                    return;
                }
            }
            if (!app.is_processing()) {
                grab();
            }
        });
        poll->start(200);
    } else {
        QTimer::singleShot(300, grab);  // the window as it first opens, nothing added
    }
    application.exec();
    return status;
}
