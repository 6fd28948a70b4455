// Shot lists.
#include "review/shot_list.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <QUrl>
#include <cmath>
#include <numeric>

#include "extract/time_values.h"

namespace vistrel {

namespace {

// frames x den x scale / num rounded half up, without the overflow of the plain product (a day
// at 119.88 counts ten million frames; times 1001 times 10^9 is past 64 bits).
long long scaled(long long frames, FrameRate rate, long long scale) {
    const long long ticks = frames * rate.den;
    const long long whole = ticks / rate.num;
    const long long rest = ticks % rate.num;
    return whole * scale + (rest * scale * 2 + rate.num) / (rate.num * 2);
}

// FFmpeg's metadata file takes these characters only behind a backslash.
QString ffmetadata_escaped(const QString& text) {
    QString escaped;
    for (const QChar c : text) {
        if (c == QLatin1Char('=') || c == QLatin1Char(';') || c == QLatin1Char('#') ||
            c == QLatin1Char('\\') || c == QLatin1Char('\n')) {
            escaped += QLatin1Char('\\');
        }
        escaped += c;
    }
    return escaped;
}

QString entry_title(const ShotList& list, std::size_t index) {
    const ListedImage& image = list.images[index];
    if (!list.by_shots) {
        return image.name;
    }
    return QStringLiteral("Shot %1 (%2)")
        .arg(QString::number(index + 1),
             seconds_to_hhmmss(static_cast<double>(frame_milliseconds(image.frame, list.rate)) /
                               1000.0));
}

// Matroska's "HH:MM:SS.nnnnnnnnn".
QString nanosecond_time(long long nanoseconds) {
    const long long seconds = nanoseconds / 1'000'000'000;
    return QString::asprintf("%02lld:%02lld:%02lld.%09lld", seconds / 3600, seconds / 60 % 60,
                             seconds % 60, nanoseconds % 1'000'000'000);
}

// Timecode is counted in whole frames a second: 30 for 29.97, 24 for 23.976.
long long nominal_fps(FrameRate rate) {
    return std::max(1LL, (rate.num + rate.den / 2) / rate.den);
}

bool drop_frame(FrameRate rate) {
    return rate.den == 1001 && (rate.num == 30000 || rate.num == 60000);
}

// The list's timecode of `frame`, counted at its whole rate, drop-frame at NTSC's rates.
QString list_timecode(const ShotList& list, long long frame) {
    return frame_timecode(frame, nominal_fps(list.rate), drop_frame(list.rate));
}

// Where entry `index` ends, exclusive: the next image's frame, or the span's end.
long long entry_end(const ShotList& list, std::size_t index) {
    return index + 1 < list.images.size() ? list.images[index + 1].frame : list.end_frame;
}

// The clips a list gives, each with the images it marks: one a shot, or one for the span.
struct ListClip {
    long long first = 0;
    long long end = 0;
    QString name;
    std::vector<ListedImage> marks;
};

std::vector<ListClip> clips_of(const ShotList& list) {
    std::vector<ListClip> clips;
    if (!list.by_shots) {
        clips.push_back({list.first_frame, list.end_frame, list.video_name, list.images});
        return clips;
    }
    for (std::size_t i = 0; i < list.images.size(); ++i) {
        clips.push_back({list.images[i].frame,
                         entry_end(list, i),
                         QStringLiteral("Shot %1").arg(i + 1),
                         {list.images[i]}});
    }
    return clips;
}

// One event line in CMX 3600's columns: event number, reel, channel, transition, its length,
// then source in and out, record in and out.
QString edl_event(int number, const ListClip& clip, const ShotList& list) {
    return QStringLiteral("%1  %2 %3 %4 %5 %6 %7 %8 %9")
        .arg(number, 3, 10, QLatin1Char('0'))
        .arg(QStringLiteral("AX"), -8)
        .arg(QStringLiteral("V"), -5)
        .arg(QStringLiteral("C"), -4)
        .arg(QString(), 3)
        .arg(list_timecode(list, clip.first), list_timecode(list, clip.end),
             list_timecode(list, clip.first - list.first_frame),
             list_timecode(list, clip.end - list.first_frame));
}

}  // namespace

FrameRate exact_rate(double fps) {
    if (!std::isfinite(fps) || fps <= 0) {
        return {};
    }
    constexpr double CLOSE = 0.0005;
    if (const double whole = std::round(fps); std::abs(fps - whole) < CLOSE) {
        return {static_cast<long long>(whole), 1};
    }
    if (const double ntsc = std::round(fps * 1.001); std::abs(fps * 1.001 - ntsc) < CLOSE) {
        return {static_cast<long long>(ntsc) * 1000, 1001};
    }
    const auto thousandths = static_cast<long long>(std::round(fps * 1000.0));
    const long long common = std::gcd(thousandths, 1000LL);
    return {thousandths / common, 1000 / common};
}

long long frame_milliseconds(long long frame, FrameRate rate) {
    return scaled(frame, rate, 1000);
}

long long frame_nanoseconds(long long frame, FrameRate rate) {
    return scaled(frame, rate, 1'000'000'000);
}

QString ffmetadata_chapters(const ShotList& list) {
    QStringList lines{QStringLiteral(";FFMETADATA1")};
    for (std::size_t i = 0; i < list.images.size(); ++i) {
        const long long end = entry_end(list, i);
        lines << QStringLiteral("[CHAPTER]") << QStringLiteral("TIMEBASE=1/1000")
              << QStringLiteral("START=%1").arg(frame_milliseconds(list.images[i].frame, list.rate))
              << QStringLiteral("END=%1").arg(frame_milliseconds(end, list.rate))
              << QStringLiteral("title=%1").arg(ffmetadata_escaped(entry_title(list, i)));
    }
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QString edl(const ShotList& list) {
    QString title = list.video_name;
    title.replace(QLatin1Char('\n'), QLatin1Char(' '));
    QStringList lines{QStringLiteral("TITLE: %1").arg(title),
                      drop_frame(list.rate) ? QStringLiteral("FCM: DROP FRAME")
                                            : QStringLiteral("FCM: NON-DROP FRAME"),
                      QString()};
    int number = 0;
    for (const ListClip& clip : clips_of(list)) {
        lines << edl_event(++number, clip, list)
              << QStringLiteral("* FROM CLIP NAME: %1").arg(title);
        for (const ListedImage& mark : clip.marks) {
            lines << (list.by_shots ? QStringLiteral("* COMMENT: %1").arg(mark.name)
                                    : QStringLiteral("* LOC: %1 YELLOW  %2")
                                          .arg(list_timecode(list, mark.frame - list.first_frame),
                                               mark.name));
        }
    }
    return lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

QString mlt_xml(const ShotList& list) {
    const long long common =
        std::gcd(static_cast<long long>(list.width), static_cast<long long>(list.height));
    const long long aspect_num = common > 0 ? list.width / common : 1;
    const long long aspect_den = common > 0 ? list.height / common : 1;
    const QString resource = list.video_path.toHtmlEscaped();
    QStringList lines{
        QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>"),
        QStringLiteral("<mlt LC_NUMERIC=\"C\" version=\"7.12.0\" title=\"%1\">")
            .arg(list.video_name.toHtmlEscaped()),
        QStringLiteral("  <profile description=\"%1\" width=\"%2\" height=\"%3\" progressive=\"1\" "
                       "sample_aspect_num=\"1\" sample_aspect_den=\"1\" display_aspect_num=\"%4\" "
                       "display_aspect_den=\"%5\" frame_rate_num=\"%6\" frame_rate_den=\"%7\" "
                       "colorspace=\"709\"/>")
            .arg(list.video_name.toHtmlEscaped(), QString::number(list.width),
                 QString::number(list.height), QString::number(aspect_num),
                 QString::number(aspect_den), QString::number(list.rate.num),
                 QString::number(list.rate.den)),
        QStringLiteral("  <producer id=\"video\" in=\"%1\" out=\"%2\">")
            .arg(list.first_frame)
            .arg(list.end_frame - 1),
        QStringLiteral("    <property name=\"resource\">%1</property>").arg(resource),
        QStringLiteral("    <property name=\"mlt_service\">avformat</property>"),
        QStringLiteral("  </producer>"),
        QStringLiteral("  <playlist id=\"shots\">")};
    // One entry a clip, naming the images it holds.
    for (const ListClip& clip : clips_of(list)) {
        QStringList names;
        for (const ListedImage& mark : clip.marks) {
            names << mark.name;
        }
        lines << QStringLiteral("    <entry producer=\"video\" in=\"%1\" out=\"%2\">")
                     .arg(clip.first)
                     .arg(clip.end - 1)
              << QStringLiteral("      <property name=\"meta.vistrel.image\">%1</property>")
                     .arg(names.join(QStringLiteral(", ")).toHtmlEscaped())
              << QStringLiteral("    </entry>");
    }
    lines << QStringLiteral("  </playlist>")
          << QStringLiteral("  <tractor id=\"timeline\" in=\"0\" out=\"%1\">")
                 .arg(list.end_frame - list.first_frame - 1)
          << QStringLiteral("    <track producer=\"shots\"/>") << QStringLiteral("  </tractor>")
          << QStringLiteral("</mlt>");
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

namespace {

// "N/Ds" over the rate's own denominator (1001/30000s a frame at 29.97), as Final Cut writes
// them; "Ns" when whole.
QString rational_seconds(long long frames, FrameRate rate) {
    const long long ticks = frames * rate.den;
    return ticks % rate.num == 0 ? QStringLiteral("%1s").arg(ticks / rate.num)
                                 : QStringLiteral("%1/%2s").arg(ticks).arg(rate.num);
}

QString file_url(const QString& path) {
    return QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
}

QJsonObject rational_time(long long frames, FrameRate rate) {
    return {{QStringLiteral("OTIO_SCHEMA"), QStringLiteral("RationalTime.1")},
            {QStringLiteral("rate"), static_cast<double>(rate.num) / static_cast<double>(rate.den)},
            {QStringLiteral("value"), static_cast<double>(frames)}};
}

QJsonObject time_range(long long first, long long frames, FrameRate rate) {
    return {{QStringLiteral("OTIO_SCHEMA"), QStringLiteral("TimeRange.1")},
            {QStringLiteral("start_time"), rational_time(first, rate)},
            {QStringLiteral("duration"), rational_time(frames, rate)}};
}

// What every OTIO item holds besides its own fields.
QJsonObject otio_item(const QString& schema, const QString& name) {
    return {{QStringLiteral("OTIO_SCHEMA"), schema},
            {QStringLiteral("name"), name},
            {QStringLiteral("metadata"), QJsonObject()},
            {QStringLiteral("effects"), QJsonArray()},
            {QStringLiteral("markers"), QJsonArray()},
            {QStringLiteral("source_range"), QJsonValue()}};
}

}  // namespace

QString fcpxml(const ShotList& list) {
    const QString format = QStringLiteral("r1");
    const QString name = list.video_name.toHtmlEscaped();
    const QString drop = drop_frame(list.rate) ? QStringLiteral("DF") : QStringLiteral("NDF");
    const long long span = list.end_frame - list.first_frame;
    QStringList lines{
        QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"),
        QStringLiteral("<!DOCTYPE fcpxml>"),
        QStringLiteral("<fcpxml version=\"1.10\">"),
        QStringLiteral("  <resources>"),
        QStringLiteral("    <format id=\"r1\" frameDuration=\"%1\" width=\"%2\" height=\"%3\"/>")
            .arg(rational_seconds(1, list.rate), QString::number(list.width),
                 QString::number(list.height)),
        QStringLiteral(
            "    <asset id=\"r2\" name=\"%1\" start=\"0s\" duration=\"%2\" hasVideo=\"1\" "
            "format=\"r1\">")
            .arg(name, rational_seconds(list.end_frame, list.rate)),
        QStringLiteral("      <media-rep kind=\"original-media\" src=\"%1\"/>")
            .arg(file_url(list.video_path).toHtmlEscaped()),
        QStringLiteral("    </asset>"),
        QStringLiteral("  </resources>"),
        QStringLiteral("  <library>"),
        QStringLiteral("    <event name=\"%1\">").arg(name),
        QStringLiteral("      <project name=\"%1\">").arg(name),
        QStringLiteral("        <sequence format=\"r1\" duration=\"%1\" tcStart=\"0s\" "
                       "tcFormat=\"%2\">")
            .arg(rational_seconds(span, list.rate), drop),
        QStringLiteral("          <spine>")};
    for (const ListClip& clip : clips_of(list)) {
        lines << QStringLiteral(
                     "            <asset-clip ref=\"r2\" name=\"%1\" offset=\"%2\" "
                     "start=\"%3\" duration=\"%4\" format=\"%5\" tcFormat=\"%6\">")
                     .arg(clip.name.toHtmlEscaped(),
                          rational_seconds(clip.first - list.first_frame, list.rate),
                          rational_seconds(clip.first, list.rate),
                          rational_seconds(clip.end - clip.first, list.rate), format, drop);
        for (const ListedImage& mark : clip.marks) {
            lines << QStringLiteral(
                         "              <marker start=\"%1\" duration=\"%2\" value=\"%3\"/>")
                         .arg(rational_seconds(mark.frame, list.rate),
                              rational_seconds(1, list.rate), mark.name.toHtmlEscaped());
        }
        lines << QStringLiteral("            </asset-clip>");
    }
    lines << QStringLiteral("          </spine>") << QStringLiteral("        </sequence>")
          << QStringLiteral("      </project>") << QStringLiteral("    </event>")
          << QStringLiteral("  </library>") << QStringLiteral("</fcpxml>");
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QString otio_json(const ShotList& list) {
    QJsonArray children;
    for (const ListClip& clip : clips_of(list)) {
        QJsonObject item = otio_item(QStringLiteral("Clip.2"), clip.name);
        item[QStringLiteral("source_range")] =
            time_range(clip.first, clip.end - clip.first, list.rate);
        QJsonObject reference{
            {QStringLiteral("OTIO_SCHEMA"), QStringLiteral("ExternalReference.1")},
            {QStringLiteral("name"), list.video_name},
            {QStringLiteral("metadata"), QJsonObject()},
            {QStringLiteral("available_range"), time_range(0, list.end_frame, list.rate)},
            {QStringLiteral("target_url"), file_url(list.video_path)}};
        item[QStringLiteral("media_references")] =
            QJsonObject{{QStringLiteral("DEFAULT_MEDIA"), reference}};
        item[QStringLiteral("active_media_reference_key")] = QStringLiteral("DEFAULT_MEDIA");
        QJsonArray markers;
        for (const ListedImage& mark : clip.marks) {
            QJsonObject marker = otio_item(QStringLiteral("Marker.2"), mark.name);
            marker.remove(QStringLiteral("effects"));
            marker.remove(QStringLiteral("markers"));
            marker.remove(QStringLiteral("source_range"));
            marker[QStringLiteral("marked_range")] = time_range(mark.frame, 0, list.rate);
            marker[QStringLiteral("color")] = QStringLiteral("RED");
            marker[QStringLiteral("comment")] = QString();
            markers.append(marker);
        }
        item[QStringLiteral("markers")] = markers;
        children.append(item);
    }
    QJsonObject track = otio_item(QStringLiteral("Track.1"), QStringLiteral("V1"));
    track[QStringLiteral("kind")] = QStringLiteral("Video");
    track[QStringLiteral("children")] = children;
    QJsonObject stack = otio_item(QStringLiteral("Stack.1"), QStringLiteral("tracks"));
    stack[QStringLiteral("children")] = QJsonArray{track};
    const QJsonObject timeline{{QStringLiteral("OTIO_SCHEMA"), QStringLiteral("Timeline.1")},
                               {QStringLiteral("name"), list.video_name},
                               {QStringLiteral("metadata"), QJsonObject()},
                               {QStringLiteral("global_start_time"), QJsonValue()},
                               {QStringLiteral("tracks"), stack}};
    return QString::fromUtf8(QJsonDocument(timeline).toJson(QJsonDocument::Indented));
}

QString matroska_chapters(const ShotList& list) {
    QStringList lines{QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"),
                      QStringLiteral("<!DOCTYPE Chapters SYSTEM \"matroskachapters.dtd\">"),
                      QStringLiteral("<Chapters>"), QStringLiteral("  <EditionEntry>")};
    for (std::size_t i = 0; i < list.images.size(); ++i) {
        const long long end = entry_end(list, i);
        lines << QStringLiteral("    <ChapterAtom>")
              << QStringLiteral("      <ChapterTimeStart>%1</ChapterTimeStart>")
                     .arg(nanosecond_time(frame_nanoseconds(list.images[i].frame, list.rate)))
              << QStringLiteral("      <ChapterTimeEnd>%1</ChapterTimeEnd>")
                     .arg(nanosecond_time(frame_nanoseconds(end, list.rate)))
              << QStringLiteral("      <ChapterDisplay>")
              << QStringLiteral("        <ChapterString>%1</ChapterString>")
                     .arg(entry_title(list, i).toHtmlEscaped())
              << QStringLiteral("        <ChapterLanguage>und</ChapterLanguage>")
              << QStringLiteral("      </ChapterDisplay>") << QStringLiteral("    </ChapterAtom>");
    }
    lines << QStringLiteral("  </EditionEntry>") << QStringLiteral("</Chapters>");
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

}  // namespace vistrel
