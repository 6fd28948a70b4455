// Contact-sheet benchmark for bench/run: the sheet of every JPEG in a folder at the medium
// preset, as a batch makes it. Prints "name value" lines.
//   contact_sheet_bench IMAGES_DIR OUT_DIR
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <cstdio>

#include "extract/video_planner.h"
#include "review/contact_sheet.h"

int main(int argc, char* argv[]) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: contact_sheet_bench IMAGES_DIR OUT_DIR\n");
        return 2;
    }
    QApplication application(argc, argv);
    const QDir images(QString::fromLocal8Bit(argv[1]));
    std::vector<vistrel::ImageRecord> records;
    double seconds = 0;
    for (const QString& name :
         images.entryList({QStringLiteral("*.jpg")}, QDir::Files, QDir::Name)) {
        records.push_back({images.filePath(name), seconds, 0});
        seconds += 5;
    }
    // The default options (the medium preset, timecode labels) read as a batch reads them.
    vistrel::OptionStore options;
    options.set_flag(vistrel::Opt::generate_contact_sheet_var, true);
    const auto choices = vistrel::read_plan_choices(options).contact_sheet;
    vistrel::RunControl control;
    QElapsedTimer clock;
    clock.start();
    const auto files = vistrel::generate_contact_sheet(
        choices, control, std::nullopt, QString::fromLocal8Bit(argv[2]), QStringLiteral("Bench"),
        vistrel::build_contact_sheet_items(choices, records));
    std::printf("images %zu\n", records.size());
    std::printf("sheet_s %.3f\n", clock.nsecsElapsed() / 1e9);
    std::printf("page %s\n", qPrintable(files.page));
    return 0;
}
