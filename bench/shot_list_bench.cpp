// Writing a video's shot lists, in every format, from the manifest a batch left beside its
// images: the mean time of one write of all of them, over many.
// Usage: shot_list_bench IMAGES_FOLDER BASE_NAME VIDEO FPS REPEATS
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>

#include "core/choices.h"
#include "review/manifest.h"
#include "review/shot_list.h"

using namespace vistrel;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() != 6) {
        std::fprintf(stderr, "usage: shot_list_bench IMAGES_FOLDER BASE_NAME VIDEO FPS REPEATS\n");
        return 2;
    }
    const auto records = read_manifest(arguments[1], arguments[2]);
    ShotList list;
    list.rate = exact_rate(arguments[4].toDouble());
    list.video_path = QFileInfo(arguments[3]).absoluteFilePath();
    list.video_name = QFileInfo(arguments[3]).fileName();
    list.width = 1920;
    list.height = 1080;
    for (const auto& [name, record] : records) {
        list.images.push_back(
            {record.frame_number, name,
             note_of(record.notes, QStringLiteral("transition_frames")).toLongLong()});
        list.end_frame = std::max(list.end_frame, record.frame_number + 1);
    }
    std::vector<ShotListFormat> formats;
    for (const QString& name : option_choices(Opt::shot_list_var)) {
        formats.push_back(*shot_list_format(name));
    }
    QTemporaryDir out;
    const int repeats = arguments[5].toInt();
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < repeats; ++i) {
        write_shot_lists(out.path(), arguments[2], formats, list);
    }
    const double each = static_cast<double>(timer.nsecsElapsed()) / 1e9 / repeats;
    std::printf("shots %zu\nwrite_s %.6f\n", list.images.size(), each);
    return 0;
}
