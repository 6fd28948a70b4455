// Writing an image's origin with Exiv2.
#include "extract/origin_writer.h"

#include <QFile>
#include <cmath>
#include <mutex>
#include <string>

// Exiv2 0.27 still names std::auto_ptr in its interface.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>

#include "core/app_info.h"
#include "core/errors.h"
#include "core/number_text.h"
#include "core/platform.h"
#include "extract/output_names.h"

namespace vistrel {

namespace {

constexpr long long MICRO = 1'000'000;

// Once per process, before the first image: Exiv2's XMP parser and Vistrel's namespace are
// global, and its warnings would go to the standard error of the command line.
void prepare_exiv2() {
    static std::once_flag once;
    std::call_once(once, [] {
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        Exiv2::XmpParser::initialize();
        Exiv2::XmpProperties::registerNs(ORIGIN_XMP_NAMESPACE.toStdString(),
                                         ORIGIN_XMP_PREFIX.toStdString());
    });
}

// Degrees as Exif's three rationals, "48/1 51/1 30240000/1000000", to a millionth of a second.
std::string gps_rationals(double degrees) {
    const long long total = std::llround(std::abs(degrees) * 3600.0 * MICRO);
    const long long whole_degrees = total / (3600 * MICRO);
    const long long minutes = total % (3600 * MICRO) / (60 * MICRO);
    const long long seconds = total % (60 * MICRO);
    return std::to_string(whole_degrees) + "/1 " + std::to_string(minutes) + "/1 " +
           std::to_string(seconds) + "/" + std::to_string(MICRO);
}

void write_place(Exiv2::ExifData& exif, const GpsPlace& place) {
    exif["Exif.GPSInfo.GPSVersionID"] = "2 3 0 0";
    exif["Exif.GPSInfo.GPSLatitudeRef"] = place.latitude < 0 ? "S" : "N";
    exif["Exif.GPSInfo.GPSLatitude"] = gps_rationals(place.latitude);
    exif["Exif.GPSInfo.GPSLongitudeRef"] = place.longitude < 0 ? "W" : "E";
    exif["Exif.GPSInfo.GPSLongitude"] = gps_rationals(place.longitude);
    exif["Exif.GPSInfo.GPSMapDatum"] = "WGS-84";
    if (place.altitude) {
        exif["Exif.GPSInfo.GPSAltitudeRef"] = *place.altitude < 0 ? "1" : "0";
        exif["Exif.GPSInfo.GPSAltitude"] =
            std::to_string(std::llround(std::abs(*place.altitude) * 1000.0)) + "/1000";
    }
}

void write_exif(Exiv2::ExifData& exif, const SourceOrigin& source, double seconds) {
    // The pixels were turned upright when they were extracted.
    exif["Exif.Image.Orientation"] = "1";
    if (!source.make.isEmpty()) {
        exif["Exif.Image.Make"] = source.make.toStdString();
    }
    if (!source.model.isEmpty()) {
        exif["Exif.Image.Model"] = source.model.toStdString();
    }
    if (source.recorded) {
        const ExifTime time = exif_time_at(*source.recorded, seconds);
        for (const char* kind : {"Original", "Digitized"}) {
            const std::string suffix = kind;
            exif["Exif.Photo.DateTime" + suffix] = time.date_time.toStdString();
            exif["Exif.Photo.SubSecTime" + suffix] = time.subseconds.toStdString();
            exif["Exif.Photo.OffsetTime" + suffix] = time.offset.toStdString();
        }
    }
    if (source.place) {
        write_place(exif, *source.place);
    }
}

void write_xmp(Exiv2::XmpData& xmp, const ImageOrigin& image) {
    const ImageRecord& record = image.record;
    const std::string ns = "Xmp." + ORIGIN_XMP_PREFIX.toStdString() + ".";
    xmp["Xmp.xmp.CreatorTool"] = APP_TITLE.toStdString();
    xmp[ns + "SourceFile"] = image.source_file.toStdString();
    xmp[ns + "FrameNumber"] = std::to_string(record.frame_number);
    xmp[ns + "TimeInVideo"] = number_text(record.seconds).toStdString();
    xmp[ns + "Timecode"] = seconds_to_filename_tc(record.seconds).toStdString();
    for (const ImageNote& note : record.notes) {
        if (!note.xmp_property.isEmpty()) {
            xmp[ns + note.xmp_property.toStdString()] = note.xmp_text.toStdString();
        }
    }
}

// Replaces the file with `bytes`: a new file beside it, put in its place once complete. Not
// synced to disk: the file is still a temporary image, written as FFmpeg writes its own, and a
// sync per image would cost more than the rest on a slow drive.
void replace_whole(const QString& path, const Exiv2::byte* bytes, qint64 size) {
    const QString part = rewrite_file_path(path);
    QFile file(part);
    QString failure;
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(reinterpret_cast<const char*>(bytes), size) != size || !file.flush()) {
        failure = file.errorString();
    }
    file.close();
    if (failure.isEmpty()) {
        failure = replace_file(part, path);
    }
    if (!failure.isEmpty()) {
        QFile::remove(part);
        throw PipelineError(failure);
    }
}

}  // namespace

void write_image_origin(const QString& path, const SourceOrigin& source,
                        const ImageOrigin& origin) {
    prepare_exiv2();
    QFile file(path);
    const qint64 size = file.open(QIODevice::ReadOnly) ? file.size() : -1;
    const uchar* mapped = size > 0 ? file.map(0, size) : nullptr;
    if (mapped == nullptr) {
        throw PipelineError(size == 0 ? QStringLiteral("empty file") : file.errorString());
    }
    try {
        // In memory: Exiv2's own file access would need the path in the system's narrow
        // encoding, which cannot name every file on Windows.
        auto image = Exiv2::ImageFactory::open(mapped, static_cast<long>(size));
        image->readMetadata();
        write_exif(image->exifData(), source, origin.record.seconds);
        write_xmp(image->xmpData(), origin);
        image->writeMetadata();
        // The new image is in Exiv2's own buffer now: the file is let go before it is replaced,
        // as Windows replaces no file that is open.
        file.unmap(const_cast<uchar*>(mapped));
        file.close();
        Exiv2::BasicIo& io = image->io();
        replace_whole(path, io.mmap(), static_cast<qint64>(io.size()));
    } catch (const Exiv2::AnyError& error) {
        throw PipelineError(QString::fromStdString(error.what()));
    }
}

}  // namespace vistrel

#pragma GCC diagnostic pop
