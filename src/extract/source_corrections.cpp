// Source corrections.
#include "extract/source_corrections.h"

#include <cmath>
#include <cstdlib>
#include <utility>

namespace vistrel {

namespace {

// PQ (HDR10) and HLG, the two HDR transfers cameras and phones record.
std::optional<QString> hdr_name(const QString& transfer) {
    if (transfer == QLatin1String("smpte2084")) {
        return QStringLiteral("PQ");
    }
    if (transfer == QLatin1String("arib-std-b67")) {
        return QStringLiteral("HLG");
    }
    return std::nullopt;
}

// The field shown first: "tb" is coded top first but shows the bottom field first.
std::optional<QString> interlacing(const QString& field_order) {
    if (field_order == QLatin1String("tt") || field_order == QLatin1String("bt")) {
        return QStringLiteral("top field first");
    }
    if (field_order == QLatin1String("bb") || field_order == QLatin1String("tb")) {
        return QStringLiteral("bottom field first");
    }
    return std::nullopt;
}

// Light made linear (100 nits as 1.0, SDR's reference white), BT.709's primaries, Möbius's curve,
// then BT.709's transfer. Möbius keeps what lies within SDR's range almost as it is and rolls off
// only the highlights above it: the images keep the brightness and colours a player shows.
// Hable's filmic curve darkened mid-tones by a third on the same frames. desat=0: no fading
// towards grey, which made the images look washed out again.
const QString TONE_MAP = QStringLiteral(
    ",zscale=t=linear:npl=100,format=gbrpf32le,zscale=p=bt709,"
    "tonemap=tonemap=mobius:desat=0,zscale=t=bt709:m=bt709:r=tv");

}  // namespace

bool turned_sideways(const VideoProbe& probe) {
    return std::abs(probe.rotation) % 180 == 90;
}

QSize displayed_size(const VideoProbe& probe) {
    return turned_sideways(probe) ? QSize(probe.height, probe.width)
                                  : QSize(probe.width, probe.height);
}

std::optional<QSize> square_pixel_size(const VideoProbe& probe) {
    const QStringList parts = probe.sample_aspect_ratio.split(QLatin1Char(':'));
    if (parts.size() != 2 || probe.width <= 0 || probe.height <= 0) {
        return std::nullopt;
    }
    bool num_ok = false;
    bool den_ok = false;
    long long num = parts[0].toLongLong(&num_ok);
    long long den = parts[1].toLongLong(&den_ok);
    if (!num_ok || !den_ok || num <= 0 || den <= 0 || num == den) {
        return std::nullopt;
    }
    // FFmpeg turns the frame before any filter of ours sees it, and the pixels' shape with it.
    if (turned_sideways(probe)) {
        std::swap(num, den);
    }
    const QSize shown = displayed_size(probe);
    const double width =
        static_cast<double>(shown.width()) * static_cast<double>(num) / static_cast<double>(den);
    const double even = std::round(width / 2.0) * 2.0;
    if (!(even >= 2.0 && even <= 65536.0)) {
        return std::nullopt;  // a ratio no player would show either
    }
    return QSize(static_cast<int>(even), shown.height());
}

SourceCorrections plan_source_corrections(const VideoProbe& probe,
                                          const std::optional<std::set<QString>>& filters) {
    // Empty when FFmpeg has every filter named, else the words for those it lacks.
    const auto lacking = [&filters](std::initializer_list<const char*> names) {
        QStringList absent;
        for (const char* name : names) {
            if (filters && filters->count(QLatin1String(name)) == 0) {
                absent << QLatin1String(name);
            }
        }
        return absent.isEmpty() ? QString()
                                : QStringLiteral("this FFmpeg has no %1 filter")
                                      .arg(absent.join(QStringLiteral(", ")));
    };
    SourceCorrections corrections;
    if (const auto fields = interlacing(probe.field_order)) {
        if (const QString why = lacking({"bwdif"}); why.isEmpty()) {
            // One frame per frame: frame numbers and times stay as they are.
            corrections.filters.before_picking =
                QStringLiteral("bwdif=mode=send_frame:parity=auto:deint=all,");
            corrections.log_lines << QStringLiteral("interlaced (%1): deinterlaced").arg(*fields);
        } else {
            corrections.log_lines
                << QStringLiteral("interlaced (%1): not deinterlaced, %2").arg(*fields, why);
        }
    }
    if (const auto square = square_pixel_size(probe)) {
        corrections.filters.after_picking +=
            QStringLiteral(",scale=%1:%2,setsar=1").arg(square->width()).arg(square->height());
        corrections.log_lines << QStringLiteral("pixels %1: squared to %2x%3")
                                     .arg(probe.sample_aspect_ratio)
                                     .arg(square->width())
                                     .arg(square->height());
    }
    if (const auto hdr = hdr_name(probe.color_transfer)) {
        if (const QString why = lacking({"zscale", "tonemap"}); why.isEmpty()) {
            corrections.filters.after_picking += TONE_MAP;
            corrections.log_lines
                << QStringLiteral("HDR (%1) source: tone-mapped to SDR").arg(*hdr);
        } else {
            corrections.log_lines
                << QStringLiteral("HDR (%1) source: not tone-mapped, %2").arg(*hdr, why);
        }
    }
    return corrections;
}

}  // namespace vistrel
