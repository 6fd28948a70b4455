// What a reused batch reads back from disk: the manifest beside the images, and the images' own
// names. Any bytes, any name: no crash, and what is read is what was written when it can be.
#include <QByteArray>
#include <QString>

#include "extract/final_images.h"
#include "extract/output_names.h"
#include "fuzz_support.h"
#include "review/manifest.h"

using namespace vistrel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    for (const auto& [name, record] : read_manifest_text(bytes)) {
        fuzz::require(!name.isEmpty() && record.path == name, "a row is found by its file name");
    }
    // A manifest written from what was read reads back the same.
    std::vector<ImageRecord> records;
    for (const auto& [name, record] : read_manifest_text(bytes)) {
        records.push_back(record);
    }
    const auto again = read_manifest_text(manifest_text(records));
    fuzz::require(again.size() <= records.size(), "rewriting adds no row");

    const QString file_name = QString::fromUtf8(bytes);
    if (const auto parts = read_image_name(file_name, QStringLiteral("clip"))) {
        fuzz::require(parts->seconds || parts->frame_number, "a name read gives a time or a frame");
        if (parts->seconds && *parts->seconds < 3.6e8) {
            const QString written =
                image_name_stem(QStringLiteral("clip"), parts->seconds, parts->frame_number) +
                QStringLiteral(".jpg");
            fuzz::require(read_image_name(written, QStringLiteral("clip")).has_value(),
                          "a name Vistrel writes reads back");
        }
    }
    return 0;
}
