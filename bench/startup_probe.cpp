// Start-up probe: builds either Vistrel's main window or a bare window with one button, and exits
// at the window's first paint. Timed from outside, so both include process start and Qt set-up.
// Usage: startup_probe vistrel|bare
#include <QApplication>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>
#include <cstdio>
#include <cstring>
#include <memory>

#include "app/dialogs.h"
#include "app/main_window.h"
#include "app/theme.h"
#include "app/vistrel_app.h"

namespace {

class FirstPaintQuits : public QObject {
  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !done_) {
            done_ = true;
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    bool done_ = false;
};

}  // namespace

int main(int argc, char* argv[]) {
    if (argc != 2 || (std::strcmp(argv[1], "vistrel") != 0 && std::strcmp(argv[1], "bare") != 0)) {
        std::fprintf(stderr, "usage: startup_probe vistrel|bare\n");
        return 2;
    }
    QApplication application(argc, argv);
    FirstPaintQuits first_paint;
    if (std::strcmp(argv[1], "bare") == 0) {
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(new QPushButton(QStringLiteral("Button"), &window));
        window.installEventFilter(&first_paint);
        window.show();
        return application.exec();
    }
    vistrel::apply_default_fonts(application);
    vistrel::apply_dark_theme(application);
    QTemporaryDir settings_dir;
    vistrel::QtDialogs dialogs;
    vistrel::VistrelApp app({settings_dir.path(), settings_dir.path(), true}, dialogs);
    app.window().installEventFilter(&first_paint);
    app.window().show();
    return application.exec();
}
