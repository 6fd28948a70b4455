// The image strip over a folder of images, scrolled through from the first to the last: time
// to the first thumbnail and the growth of peak memory. Beside it, the reference: the same
// thumbnails read one after another and all kept, as a strip without a bound would keep them.
// Usage: thumbnail_bench strip|all FOLDER   prints "FIRST_MS PEAK_GROWTH_MB TOTAL_S"
#include <sys/resource.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImageReader>
#include <QScrollBar>
#include <cstdio>
#include <vector>

#include "app/image_strip.h"

namespace {

double peak_mb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;  // Linux gives kilobytes
}

// Shows the strip as a screen would draw it, until `done` or the limit that catches a hang.
template <class Done>
bool draw_until(vistrel::ImageStrip& strip, Done done) {
    QElapsedTimer limit;
    limit.start();
    while (!done()) {
        if (limit.elapsed() > 120000) {
            return false;
        }
        strip.grab();
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: thumbnail_bench strip|all FOLDER\n");
        return 2;
    }
    QApplication application(argc, argv);
    const QString mode = QString::fromLocal8Bit(argv[1]);
    const QDir folder(QString::fromLocal8Bit(argv[2]));
    QStringList paths;
    for (const QString& name :
         folder.entryList({QStringLiteral("*.jpg")}, QDir::Files, QDir::Name)) {
        paths << folder.filePath(name);
    }
    vistrel::ImageStrip strip;
    strip.resize(1280, 720);
    strip.show();
    QApplication::processEvents();
    const double before = peak_mb();
    QElapsedTimer clock;
    clock.start();
    double first_ms = 0;
    if (mode == QLatin1String("strip")) {
        vistrel::ThumbnailModel& thumbnails = strip.thumbnails();
        thumbnails.set_images(paths);
        if (!draw_until(strip, [&] { return thumbnails.has_thumbnail(0); })) {
            return 1;
        }
        first_ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        // A page at a time to the end, each page drawn once its first thumbnail is in.
        QScrollBar* bar = strip.verticalScrollBar();
        for (int value = 0; value <= bar->maximum(); value += bar->pageStep()) {
            bar->setValue(value);
            const QModelIndex top = strip.indexAt(QPoint(10, 10));
            if (top.isValid() &&
                !draw_until(strip, [&] { return thumbnails.has_thumbnail(top.row()); })) {
                return 1;
            }
        }
    } else {
        std::vector<QImage> all;
        for (const QString& path : paths) {
            QImageReader reader(path);
            reader.setScaledSize(
                reader.size().scaled(vistrel::ThumbnailModel::THUMBNAIL_SIZE, Qt::KeepAspectRatio));
            all.push_back(reader.read());
            if (all.size() == 1) {
                first_ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
            }
        }
    }
    std::printf("%.1f %.1f %.2f\n", first_ms, peak_mb() - before,
                static_cast<double>(clock.elapsed()) / 1000.0);
    return 0;
}
