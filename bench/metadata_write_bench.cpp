// The metadata write alone: write_image_origin over every image of a folder (copies of the
// stills a batch made without it), timed per image. Prints "images seconds_total".
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTimeZone>
#include <chrono>
#include <cstdio>

#include "extract/origin_writer.h"

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: metadata_write_bench FOLDER\n");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    // One made-up origin serves every image, so only the record differs from one write to the
    // next.
    vistrel::SourceOrigin source;
    source.recorded = vistrel::RecordedTime{
        QDateTime(QDate(2023, 6, 10), QTime(12, 3, 22), QTimeZone::utc()), 7200};
    source.place = vistrel::GpsPlace{48.8584, 2.2945, 35.0};
    source.make = QStringLiteral("Apple");
    source.model = QStringLiteral("iPhone 14 Pro");
    // The list is complete before the clock starts, so reading the folder is not timed. Sorting by
    // name makes frame numbers rise in name order.
    const QStringList names = folder.entryList({QStringLiteral("*.jpg")}, QDir::Files, QDir::Name);
    const auto started = std::chrono::steady_clock::now();
    long long frame = 0;
    for (const QString& name : names) {
        // Images stand six frames apart at 30 frames a second: the first is frame 0 at 0 s, the
        // second frame 6 at 0.2 s.
        vistrel::ImageRecord record{folder.filePath(name), static_cast<double>(frame) / 30.0,
                                    frame};
        vistrel::write_image_origin(record.path, source, {QStringLiteral("phone.mov"), record});
        frame += 6;
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
    // The time is the total for the loop; divide it by the count for the time per image. An empty
    // folder gives a count of 0 and still exits with 0.
    std::printf("%lld %.4f\n", static_cast<long long>(names.size()), took.count());
    return 0;
}
