// List import benchmark: folder collection against `find | sort`, and adding videos to a list
// that already holds many (per-video cost at 10,000 against 1,000, to catch quadratic growth).
// Usage: list_import WORK_DIR   (prints "name value" lines for bench/run)
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QListWidget>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "app/dialogs.h"
#include "app/main_window.h"
#include "app/vistrel_app.h"
#include "core/video_paths.h"

namespace {

// The three sizes multiply to 20 x 20 x 50 = 20,000 files, of which half get a video extension.
// The resulting 10,000 videos are just what the larger add measurement in main asks for, so
// smaller sizes would leave it short.
constexpr int TOP_FOLDERS = 20;
constexpr int SUB_FOLDERS = 20;  // 400 folders in all
constexpr int FILES_PER_FOLDER = 50;

void make_tree(const QString& root) {
    const char* video_ext[] = {".mp4", ".MOV", ".mkv", ".webm", ".m2ts"};
    const char* other_ext[] = {".txt", ".jpg", ".srt", ".xml", ""};
    for (int t = 0; t < TOP_FOLDERS; ++t) {
        for (int s = 0; s < SUB_FOLDERS; ++s) {
            const QString folder = QStringLiteral("%1/Shoot %2/Card_%3").arg(root).arg(t).arg(s);
            QDir().mkpath(folder);
            for (int f = 0; f < FILES_PER_FOLDER; ++f) {
                // Even numbers become videos and odd ones other files. Since f % 5 runs through
                // all five values within each kind, ten files use every extension once: 0, 2, 4,
                // 6, 8 give .mp4, .mkv, .m2ts, .MOV, .webm.
                const char* ext = f % 2 == 0 ? video_ext[f % 5] : other_ext[f % 5];
                QFile(QStringLiteral("%1/Clip %2%3")
                          .arg(folder)
                          .arg(f, 4, 10, QLatin1Char('0'))
                          .arg(QLatin1String(ext)))
                    .open(QIODevice::WriteOnly);
            }
        }
    }
}

// Times each run separately and returns the middle one, so a single slow run does not shift the
// result: five runs give index 2 after sorting. At least one run is needed, as an empty list has
// no middle element.
double median_ms(int runs, const std::function<void()>& work) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        times.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Milliseconds per added video when `count` videos join a list already holding `count` others;
// only add_paths is timed (median of three fresh windows).
double add_ms_per_video(const QStringList& videos, int count) {
    QTemporaryDir settings;
    vistrel::QtDialogs dialogs;
    std::vector<double> times;
    for (int run = 0; run < 3; ++run) {
        vistrel::VistrelApp app({settings.path(), settings.path(), true}, dialogs);
        QStringList existing;
        for (int i = 0; i < count; ++i) {
            existing << QStringLiteral("/archive/older/video %1.mp4").arg(i);
        }
        // The video list and the list widget are filled directly and in step, before the timer
        // starts, so that add_paths meets a list already holding count entries.
        app.video_files().add(existing);
        app.window().listbox->addItems(existing);
        QElapsedTimer timer;
        timer.start();
        app.add_paths(videos.mid(0, count));
        times.push_back(timer.nsecsElapsed() / 1e6);
        // The older paths differ from the tree's, so 10,000 existing and 10,000 added must make
        // 20,000. A mismatch is only reported, and the time still counts.
        if (app.video_files().size() != 2 * count) {
            std::fprintf(stderr, "unexpected list size\n");
        }
    }
    std::sort(times.begin(), times.end());
    return times[1] / count;
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: list_import WORK_DIR\n");
        return 2;
    }
    const QString root = QString::fromLocal8Bit(argv[1]) + QStringLiteral("/tree");
    // An existing tree is reused as it is, so after a change to the sizes or extensions the old
    // one must be deleted to take effect.
    if (!QDir(root).exists()) {
        make_tree(root);
    }
    QStringList videos;
    // Each run overwrites videos, and the last run's list feeds the add measurements below.
    const double collect = median_ms(5, [&] { videos = vistrel::collect_video_paths({root}); });
    const double find_sort = median_ms(5, [&] {
        QProcess shell;
        shell.setStandardOutputFile(QProcess::nullDevice());
        shell.start(QStringLiteral("/bin/sh"),
                    {QStringLiteral("-c"), QStringLiteral("find \"$0\" -type f | sort"), root});
        shell.waitForFinished(-1);
    });
    std::printf("videos %lld\n", static_cast<long long>(videos.size()));
    std::printf("collect_ms %.2f\n", collect);
    std::printf("find_sort_ms %.2f\n", find_sort);
    // Milliseconds per video times 1000 gives microseconds: 50 ms for 10,000 videos is 0.005 ms,
    // or 5 us, each.
    std::printf("add_10000_us_per_video %.3f\n", add_ms_per_video(videos, 10000) * 1000);
    std::printf("add_1000_us_per_video %.3f\n", add_ms_per_video(videos, 1000) * 1000);
    return 0;
}
