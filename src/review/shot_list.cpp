// Shot lists.
#include "review/shot_list.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStringList>
#include <QUrl>
#include <cmath>
#include <numeric>

#include "core/errors.h"
#include "extract/output_names.h"
#include "extract/time_values.h"

namespace vistrel {

namespace {

// frames x den x scale / num rounded half up, without the overflow of the plain product (a day
// at 119.88 counts ten million frames; times 1001 times 10^9 is past 64 bits).
long long scaled(long long frames, FrameRate rate, long long scale) {
    // Splits whole seconds from the remainder, so the large scale multiplies a remainder smaller
    // than `rate.num`. Frame 30 at 30000/1001 in milliseconds: 30030 ticks give 1 whole second and
    // a rest of 30, the rest rounds to 1, and the result is 1001. `rate.num` must be above 0, and
    // the half-up rounding holds for frames from 0 up.
    const long long ticks = frames * rate.den;
    const long long whole = ticks / rate.num;
    const long long rest = ticks % rate.num;
    return whole * scale + (rest * scale * 2 + rate.num) / (rate.num * 2);
}

// FFmpeg's metadata file takes these characters only behind a backslash.
QString ffmetadata_escaped(const QString& text) {
    // Builds a new string in one pass, so the backslashes it adds are not escaped again: "a=b"
    // becomes "a\=b". A line break stays in the text, with a backslash before it.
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

// Shots are numbered from 1, in step with the clip names of `clips_of`. The time is that of the
// image itself, not of the edit before it, and comes from the same rounded milliseconds as the
// chapter starts.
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
    // For example, 3,723,500,000,000 gives 3723 whole seconds and so "01:02:03.500000000". Hours
    // are not wrapped at 24.
    const long long seconds = nanoseconds / 1'000'000'000;
    return QString::asprintf("%02lld:%02lld:%02lld.%09lld", seconds / 3600, seconds / 60 % 60,
                             seconds % 60, nanoseconds % 1'000'000'000);
}

// Timecode is counted in whole frames a second: 30 for 29.97, 24 for 23.976.
long long nominal_fps(FrameRate rate) {
    // Adding half the denominator rounds to the nearest whole: (30000 + 500) / 1001 is 30. The
    // floor of 1 keeps very slow rates from counting zero frames a second, as 1/4 would: (1 + 2) /
    // 4 is 0.
    return std::max(1LL, (rate.num + rate.den / 2) / rate.den);
}

bool drop_frame(FrameRate rate) {
    // Tests the exact fractions that `exact_rate` produces for 29.97 and 59.94. 24000/1001 and
    // 120000/1001 count without drops. The EDL's FCM line, the FCPXML's tcFormat and the timecodes
    // themselves all ask here, so they agree.
    return rate.den == 1001 && (rate.num == 30000 || rate.num == 60000);
}

// The list's timecode of `frame`, counted at its whole rate, drop-frame at NTSC's rates.
QString list_timecode(const ShotList& list, long long frame) {
    // Does not add the video's start timecode; a caller that wants it counted in passes a frame
    // with it already added.
    return frame_timecode(frame, nominal_fps(list.rate), drop_frame(list.rate));
}

// Where entry `index` ends, exclusive: the next image's frame, or the span's end.
long long entry_end(const ShotList& list, std::size_t index) {
    // With images at frames 0 and 100 and a span ending at 250, the entries end at 100 and 250.
    // The chapter writers use this, so their entries run from image to image and ignore dissolves.
    return index + 1 < list.images.size() ? list.images[index + 1].frame : list.end_frame;
}

// The clips a list gives, each with the images it marks: one a shot, or one for the span.
struct ListClip {
    // Counted in the video's own frames from 0, without the start timecode; the writers add that
    // where their format wants it.
    long long first = 0;
    // Exclusive, so the length is `end - first`. MLT's "out" is inclusive and takes `end - 1`.
    long long end = 0;
    long long dissolve = 0;  // the frames from `first` its dissolve lasts; 0 for a cut
    QString name;
    std::vector<ListedImage> marks;
};

// The shared step behind the EDL, MLT, FCPXML and OTIO writers. Without `by_shots` the span is one
// clip marked with the whole image list; with it, an image gives one clip from its edit to the
// next edit, so neighbouring clips meet without gap or overlap. Images at frames 0 and 112, the
// second with a 12-frame transition, give edits 0 and 100: the first clip is 0 to 100, the second
// starts at 100 with a dissolve of 12.
std::vector<ListClip> clips_of(const ShotList& list) {
    std::vector<ListClip> clips;
    if (!list.by_shots) {
        clips.push_back({list.first_frame, list.end_frame, 0, list.video_name, list.images});
        return clips;
    }
    // Holds one edit per image in the same order, which lets one index serve both vectors below.
    const std::vector<long long> edits = edit_points(list);
    for (std::size_t i = 0; i < list.images.size(); ++i) {
        const long long end = i + 1 < edits.size() ? edits[i + 1] : list.end_frame;
        // The dissolve is measured from the edit, not copied from `transition_frames`, because
        // `edit_points` may have moved the edit later. Images at 100 and 105, the second with 10
        // transition frames, get edits 100 and 101, so the dissolve is 4 frames.
        clips.push_back({edits[i],
                         end,
                         list.images[i].frame - edits[i],
                         QStringLiteral("Shot %1").arg(i + 1),
                         {list.images[i]}});
    }
    return clips;
}

// One event line in CMX 3600's columns: event number, reel, channel, transition and its length
// in frames, then source in and out, record in and out.
QString edl_line(int number, const QString& transition, long long length, long long source_in,
                 long long source_out, const ShotList& list) {
    // Record times start at the video's start timecode, wherever in the source the span begins.
    // With `first_frame` 100 and a start of 86400, source frame 150 is recorded at 86450, while
    // its source column shows 86550.
    const long long record_in = source_in - list.first_frame + list.start_timecode;
    const long long record_out = source_out - list.first_frame + list.start_timecode;
    // The widths make the columns: negative ones pad on the right, and event and length are filled
    // with zeros to three digits. A cut keeps its length column as three blanks, so the timecodes
    // line up with those of a dissolve.
    return QStringLiteral("%1  %2 %3 %4 %5 %6 %7 %8 %9")
        .arg(number, 3, 10, QLatin1Char('0'))
        .arg(QStringLiteral("AX"), -8)
        .arg(QStringLiteral("V"), -5)
        .arg(transition, -4)
        .arg(length > 0 ? QStringLiteral("%1").arg(length, 3, 10, QLatin1Char('0')) : QString(), 3)
        .arg(list_timecode(list, list.start_timecode + source_in),
             list_timecode(list, list.start_timecode + source_out), list_timecode(list, record_in),
             list_timecode(list, record_out));
}

// A clip's event: a cut, or a dissolve from the clip before, which CMX writes as a cut of no
// length to the outgoing source and a dissolve line of its length to the incoming one.
QStringList edl_event(int number, const ListClip& clip, const ShotList& list) {
    // Both lines of a dissolve carry the same event number. A clip from 100 to 200 with a 12-frame
    // dissolve gives a "C" line whose in and out are both 100, then a "D" line with length 012
    // running from 100 to 200.
    if (clip.dissolve == 0) {
        return {edl_line(number, QStringLiteral("C"), 0, clip.first, clip.end, list)};
    }
    // CMX counts a transition in three digits: a longer one is held to 999 frames.
    constexpr long long LONGEST = 999;
    // The limit touches the printed length alone; the in and out points still cover the whole
    // clip.
    return {edl_line(number, QStringLiteral("C"), 0, clip.first, clip.first, list),
            edl_line(number, QStringLiteral("D"), std::min(clip.dissolve, LONGEST), clip.first,
                     clip.end, list)};
}

}  // namespace

// Finds the fraction behind a decimal rate by trying a whole number, then an NTSC rate, then
// thousandths. The order matters, as the last step accepts what the first two have refused. A rate
// that is zero, negative or not finite gives a default `FrameRate`, before a cast to integer could
// meet it.
FrameRate exact_rate(double fps) {
    if (!std::isfinite(fps) || fps <= 0) {
        return {};
    }
    constexpr double CLOSE = 0.0005;
    // The tolerance takes in small errors of a measured rate: 25.0002 becomes 25/1.
    if (const double whole = std::round(fps); std::abs(fps - whole) < CLOSE) {
        return {static_cast<long long>(whole), 1};
    }
    // NTSC rates are a whole rate divided by 1.001, so multiplying back lands near a whole number:
    // 29.97 gives 29.99997, hence 30000/1001.
    if (const double ntsc = std::round(fps * 1.001); std::abs(fps * 1.001 - ntsc) < CLOSE) {
        return {static_cast<long long>(ntsc) * 1000, 1001};
    }
    // Other rates are held to three decimals and reduced: 12.5 is 12500/1000, and the common
    // divisor 500 makes it 25/2.
    const auto thousandths = static_cast<long long>(std::round(fps * 1000.0));
    const long long common = std::gcd(thousandths, 1000LL);
    return {thousandths / common, 1000 / common};
}

long long start_timecode_frames(const QString& tag, FrameRate rate) {
    // Reads the tag with the same whole rate and drop-frame rule that `list_timecode` writes with,
    // so the start is counted the way it is printed. A tag that yields no frame counts from 0.
    return timecode_frame(tag, nominal_fps(rate), drop_frame(rate)).value_or(0);
}

// Moves an image's edit back to where its transition began, one edit per image; the images must be
// in frame order.
std::vector<long long> edit_points(const ShotList& list) {
    std::vector<long long> edits;
    for (const ListedImage& image : list.images) {
        const long long wanted = image.frame - std::max(0LL, image.transition_frames);
        // The first edit stays at its image, since there is no clip before it to dissolve from.
        // Later ones fall at least one frame after the edit before, so a long transition cannot
        // reach back over the previous clip's start. A negative transition length counts as 0.
        edits.push_back(edits.empty() ? image.frame : std::max(edits.back() + 1, wanted));
    }
    return edits;
}

long long frame_milliseconds(long long frame, FrameRate rate) {
    // Rounded to the nearest millisecond: frame 1 is 40 at 25 frames a second and 33 at
    // 30000/1001.
    return scaled(frame, rate, 1000);
}

long long frame_nanoseconds(long long frame, FrameRate rate) {
    // Frame 1 at 30000/1001 is 33,366,667. The product over a long video is what `scaled` splits
    // its sum for.
    return scaled(frame, rate, 1'000'000'000);
}

// Chapters are in the video's own time from frame 0, so neither `first_frame` nor the start
// timecode enters. They start at the image, not at the start of its dissolve.
QString ffmetadata_chapters(const ShotList& list) {
    QStringList lines{QStringLiteral(";FFMETADATA1")};
    for (std::size_t i = 0; i < list.images.size(); ++i) {
        const long long end = entry_end(list, i);
        // START and END count in the TIMEBASE above, milliseconds. An END and the next START are
        // the same frame through the same rounding, so chapters meet exactly: images at frames 0
        // and 50 at 25 frames a second give 0 to 2000, then a start of 2000.
        lines << QStringLiteral("[CHAPTER]") << QStringLiteral("TIMEBASE=1/1000")
              << QStringLiteral("START=%1").arg(frame_milliseconds(list.images[i].frame, list.rate))
              << QStringLiteral("END=%1").arg(frame_milliseconds(end, list.rate))
              << QStringLiteral("title=%1").arg(ffmetadata_escaped(entry_title(list, i)));
    }
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QString edl(const ShotList& list) {
    QString title = list.video_name;
    // An EDL statement is one line, so a line break in the video's name would cut the title, and
    // the clip name notes that reuse it, in two.
    title.replace(QLatin1Char('\n'), QLatin1Char(' '));
    QStringList lines{QStringLiteral("TITLE: %1").arg(title),
                      drop_frame(list.rate) ? QStringLiteral("FCM: DROP FRAME")
                                            : QStringLiteral("FCM: NON-DROP FRAME"),
                      QString()};
    int number = 0;
    for (const ListClip& clip : clips_of(list)) {
        // The number goes up once per clip, not per line, so the two lines of a dissolve share it
        // and the next clip follows without a gap.
        lines << edl_event(++number, clip, list)
              << QStringLiteral("* FROM CLIP NAME: %1").arg(title);
        // Both sides of a dissolve come from the same video, so the incoming clip's name is the
        // title again.
        if (clip.dissolve > 0) {
            lines << QStringLiteral("* TO CLIP NAME: %1").arg(title);
        }
        for (const ListedImage& mark : clip.marks) {
            // A shot's image is named in a plain comment, as the event already marks its place. A
            // single clip for the span needs a locator with a timecode for its images, on the
            // record side: with `first_frame` 100 and a start of 0, an image at 150 is located at
            // frame 50.
            lines << (list.by_shots ? QStringLiteral("* COMMENT: %1").arg(mark.name)
                                    : QStringLiteral("* LOC: %1 YELLOW  %2")
                                          .arg(list_timecode(list, mark.frame - list.first_frame +
                                                                       list.start_timecode),
                                               mark.name));
        }
    }
    return lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

namespace {

// MLT's clock time of a frame, "HH:MM:SS.mmm", as Shotcut keeps its markers.
QString mlt_clock(long long frame, FrameRate rate) {
    // Goes through rounded milliseconds, so 3,723,500 of them read "01:02:03.500". The caller
    // passes a frame counted from the timeline's start.
    const long long milliseconds = frame_milliseconds(frame, rate);
    return QString::asprintf("%02lld:%02lld:%02lld.%03lld", milliseconds / 3'600'000,
                             milliseconds / 60'000 % 60, milliseconds / 1000 % 60,
                             milliseconds % 1000);
}

QString mlt_property(const QString& name, const QString& value, int indent) {
    // Escapes the value but not the name, so names must be plain literals, as they are at the
    // calls here. Values passed in must be unescaped, or they would be escaped twice. The three
    // texts are filled in together, so a "%1" inside a file name is left alone.
    return QStringLiteral("%1<property name=\"%2\">%3</property>")
        .arg(QString(indent, QLatin1Char(' ')), name, value.toHtmlEscaped());
}

// Shotcut's timeline markers, one at each image, on the timeline's frames.
QStringList shotcut_markers(const ShotList& list) {
    QStringList lines{QStringLiteral("    <properties name=\"shotcut:markers\">")};
    for (std::size_t i = 0; i < list.images.size(); ++i) {
        // The timeline starts at 0 while images count from the video's start, hence the
        // subtraction. The same time serves as start and end, which makes the marker a point.
        const QString at = mlt_clock(list.images[i].frame - list.first_frame, list.rate);
        lines << QStringLiteral("      <properties name=\"%1\">").arg(i)
              << mlt_property(QStringLiteral("text"), list.images[i].name, 8)
              << mlt_property(QStringLiteral("start"), at, 8)
              << mlt_property(QStringLiteral("end"), at, 8)
              << mlt_property(QStringLiteral("color"), QStringLiteral("#008000"), 8)
              << QStringLiteral("      </properties>");
    }
    lines << QStringLiteral("    </properties>");
    return lines;
}

// What the project's frame is: the video's size and rate, square pixels.
QString mlt_profile(const ShotList& list) {
    // Reduces the size to its display ratio: for 1920 x 1080 the divisor is 120, giving 16:9. When
    // width and height are both 0 the divisor is 0 too, and the ratio falls back to 1:1 instead of
    // dividing by it.
    const long long common =
        std::gcd(static_cast<long long>(list.width), static_cast<long long>(list.height));
    return QStringLiteral(
               "  <profile description=\"%1\" width=\"%2\" height=\"%3\" progressive=\"1\" "
               "sample_aspect_num=\"1\" sample_aspect_den=\"1\" display_aspect_num=\"%4\" "
               "display_aspect_den=\"%5\" frame_rate_num=\"%6\" frame_rate_den=\"%7\" "
               "colorspace=\"709\"/>")
        .arg(list.video_name.toHtmlEscaped(), QString::number(list.width),
             QString::number(list.height), QString::number(common > 0 ? list.width / common : 1),
             QString::number(common > 0 ? list.height / common : 1), QString::number(list.rate.num),
             QString::number(list.rate.den));
}

// The project's head: its frame, the black background Shotcut lays its tracks over, the video
// and the bin the editors look for.
QStringList mlt_sources(const ShotList& list) {
    // Two counts are in use below: the black background runs over the timeline from 0, the video
    // over its own frames from `first_frame`. MLT's out points are inclusive, so 250 frames end at
    // 249.
    const long long length = list.end_frame - list.first_frame;
    const QString last = QString::number(length - 1);
    // The order matters: a producer stands before the playlist that names its id. The root element
    // is left open here and closed by `mlt_tractor`. The video is given as a plain path, where the
    // FCPXML and OTIO writers give a URL.
    return {
        QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>"),
        QStringLiteral("<mlt LC_NUMERIC=\"C\" version=\"7.12.0\" title=\"%1\" "
                       "producer=\"main_bin\">")
            .arg(list.video_name.toHtmlEscaped()),
        mlt_profile(list),
        QStringLiteral("  <producer id=\"black\" in=\"0\" out=\"%1\">").arg(last),
        mlt_property(QStringLiteral("length"), QString::number(length), 4),
        mlt_property(QStringLiteral("eof"), QStringLiteral("pause"), 4),
        mlt_property(QStringLiteral("resource"), QStringLiteral("0"), 4),
        mlt_property(QStringLiteral("mlt_service"), QStringLiteral("color"), 4),
        QStringLiteral("  </producer>"), QStringLiteral("  <playlist id=\"background\">"),
        QStringLiteral("    <entry producer=\"black\" in=\"0\" out=\"%1\"/>").arg(last),
        QStringLiteral("  </playlist>"),
        QStringLiteral("  <producer id=\"video\" in=\"%1\" out=\"%2\">")
            .arg(list.first_frame)
            .arg(list.end_frame - 1),
        mlt_property(QStringLiteral("resource"), list.video_path, 4),
        mlt_property(QStringLiteral("mlt_service"), QStringLiteral("avformat"), 4),
        mlt_property(QStringLiteral("shotcut:caption"), list.video_name, 4),
        mlt_property(QStringLiteral("kdenlive:id"), QStringLiteral("2"), 4),
        QStringLiteral("  </producer>"),
        // The editors' bin: Shotcut's playlist, Kdenlive's project clips.
        QStringLiteral("  <playlist id=\"main_bin\">"),
        mlt_property(QStringLiteral("xml_retain"), QStringLiteral("1"), 4),
        mlt_property(QStringLiteral("kdenlive:docproperties.version"), QStringLiteral("1.1"), 4),
        QStringLiteral("    <entry producer=\"video\" in=\"%1\" out=\"%2\"/>")
            .arg(list.first_frame)
            .arg(list.end_frame - 1),
        QStringLiteral("  </playlist>")};
}

// The timeline: the shots' track over the background, as Shotcut composes its first video
// track, with its markers.
QStringList mlt_tractor(const ShotList& list) {
    // Names the playlists "background" and "shots" by id, so both must be written before it. The
    // order of the two tracks sets their numbers, 0 and 1, which the transition's a_track and
    // b_track refer to. It ends with the root's closing tag, so nothing can follow it.
    return QStringList{QStringLiteral("  <tractor id=\"timeline\" in=\"0\" out=\"%1\">")
                           .arg(list.end_frame - list.first_frame - 1),
                       mlt_property(QStringLiteral("shotcut"), QStringLiteral("1"), 4)}
           << shotcut_markers(list)
           << QStringList{QStringLiteral("    <track producer=\"background\"/>"),
                          QStringLiteral("    <track producer=\"shots\"/>"),
                          QStringLiteral("    <transition id=\"over_background\">"),
                          mlt_property(QStringLiteral("a_track"), QStringLiteral("0"), 6),
                          mlt_property(QStringLiteral("b_track"), QStringLiteral("1"), 6),
                          mlt_property(QStringLiteral("mlt_service"),
                                       QStringLiteral("frei0r.cairoblend"), 6),
                          mlt_property(QStringLiteral("disable"), QStringLiteral("1"), 6),
                          QStringLiteral("    </transition>"),
                          QStringLiteral("  </tractor>"),
                          QStringLiteral("</mlt>")};
}

}  // namespace

// Puts the project together from its head, the "shots" playlist written here and the timeline, in
// that order because the timeline refers to the other two.
QString mlt_xml(const ShotList& list) {
    QStringList lines = mlt_sources(list);
    lines << QStringLiteral("  <playlist id=\"shots\">")
          << mlt_property(QStringLiteral("shotcut:video"), QStringLiteral("1"), 4)
          << mlt_property(QStringLiteral("shotcut:name"), QStringLiteral("V1"), 4);
    // One entry a clip, naming the images it holds.
    for (const ListClip& clip : clips_of(list)) {
        QStringList names;
        for (const ListedImage& mark : clip.marks) {
            names << mark.name;
        }
        // In and out are frames of the video, with an inclusive out: a clip from 100 to 200 is
        // written as 100 and 199. For a single clip over the span the property lists the names of
        // its images, joined by commas.
        lines << QStringLiteral("    <entry producer=\"video\" in=\"%1\" out=\"%2\">")
                     .arg(clip.first)
                     .arg(clip.end - 1)
              << mlt_property(QStringLiteral("meta.vistrel.image"),
                              names.join(QStringLiteral(", ")), 6);
        // The dissolve is recorded as a property of the entry; the playlist itself joins the clips
        // with a cut.
        if (clip.dissolve > 0) {
            lines << mlt_property(QStringLiteral("meta.vistrel.dissolve_frames"),
                                  QString::number(clip.dissolve), 6);
        }
        lines << QStringLiteral("    </entry>");
    }
    lines << QStringLiteral("  </playlist>") << mlt_tractor(list);
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

namespace {

// "N/Ds" over the rate's own denominator (1001/30000s a frame at 29.97), as Final Cut writes
// them; "Ns" when whole.
QString rational_seconds(long long frames, FrameRate rate) {
    // Keeps times exact where decimal seconds would drift. At 30000/1001 one frame is
    // "1001/30000s" and 30000 frames are "1001s"; at 25, 50 frames are "2s" and 15 are "15/25s",
    // since the fraction is not reduced.
    const long long ticks = frames * rate.den;
    return ticks % rate.num == 0 ? QStringLiteral("%1s").arg(ticks / rate.num)
                                 : QStringLiteral("%1/%2s").arg(ticks).arg(rate.num);
}

// Final Cut Pro's own Cross Dissolve.
constexpr const char* CROSS_DISSOLVE = "FxPlug:4731E73A-8DAC-4113-9A30-AE85B1761265";

QString file_url(const QString& path) {
    // Percent-encodes what a URL cannot hold, so a space in a file name becomes "%20". The FCPXML
    // writer still has to escape the result for XML.
    return QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
}

QJsonObject rational_time(long long frames, FrameRate rate) {
    // The value is a count of frames, not seconds: 100 at rate 25 means four seconds. The rate is
    // a plain number here, so 30000/1001 is written as its nearest double.
    return {{QStringLiteral("OTIO_SCHEMA"), QStringLiteral("RationalTime.1")},
            {QStringLiteral("rate"), static_cast<double>(rate.num) / static_cast<double>(rate.den)},
            {QStringLiteral("value"), static_cast<double>(frames)}};
}

QJsonObject time_range(long long first, long long frames, FrameRate rate) {
    // Takes a start and a length, so callers holding an exclusive end pass `end - first`.
    return {{QStringLiteral("OTIO_SCHEMA"), QStringLiteral("TimeRange.1")},
            {QStringLiteral("start_time"), rational_time(first, rate)},
            {QStringLiteral("duration"), rational_time(frames, rate)}};
}

// What every OTIO item holds besides its own fields.
QJsonObject otio_item(const QString& schema, const QString& name) {
    // Gives the fields empty defaults for the caller to fill. The null source range is replaced
    // for clips, dropped for markers, and kept for the track and the stack, where it means their
    // whole extent.
    return {{QStringLiteral("OTIO_SCHEMA"), schema},
            {QStringLiteral("name"), name},
            {QStringLiteral("metadata"), QJsonObject()},
            {QStringLiteral("effects"), QJsonArray()},
            {QStringLiteral("markers"), QJsonArray()},
            {QStringLiteral("source_range"), QJsonValue()}};
}

// A dissolve from the edit into the clip after it: OTIO's offsets are how far it reaches into
// the clip before (none) and the clip after.
QJsonObject otio_dissolve(long long frames, FrameRate rate) {
    // A dissolve of 12 frames gets an in offset of 0 and an out offset of 12, which puts its start
    // on the edit, as in the EDL.
    return {{QStringLiteral("OTIO_SCHEMA"), QStringLiteral("Transition.1")},
            {QStringLiteral("name"), QStringLiteral("Dissolve")},
            {QStringLiteral("metadata"), QJsonObject()},
            {QStringLiteral("transition_type"), QStringLiteral("SMPTE_Dissolve")},
            {QStringLiteral("in_offset"), rational_time(0, rate)},
            {QStringLiteral("out_offset"), rational_time(frames, rate)}};
}

}  // namespace

namespace {

// Everything before the spine's clips: the format, the dissolve effect, the video as an asset,
// and the sequence the spine lies in.
QStringList fcpxml_head(const ShotList& list) {
    // Escaped once here because the name goes into several attributes below.
    const QString name = list.video_name.toHtmlEscaped();
    const QString drop = drop_frame(list.rate) ? QStringLiteral("DF") : QStringLiteral("NDF");
    const long long span = list.end_frame - list.first_frame;
    // Defines the ids the spine refers to: r1 the format, r2 the video, r3 the dissolve. The asset
    // covers the video from frame 0 to the span's end, the sequence just the span: for frames 100
    // to 350 they last 350 and 250 frames. The elements from library to spine stay open for
    // `fcpxml` to close.
    return {
        QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"),
        QStringLiteral("<!DOCTYPE fcpxml>"),
        QStringLiteral("<fcpxml version=\"1.10\">"),
        QStringLiteral("  <resources>"),
        QStringLiteral("    <format id=\"r1\" frameDuration=\"%1\" width=\"%2\" height=\"%3\"/>")
            .arg(rational_seconds(1, list.rate), QString::number(list.width),
                 QString::number(list.height)),
        QStringLiteral("    <effect id=\"r3\" name=\"Cross Dissolve\" uid=\"%1\"/>")
            .arg(QString::fromLatin1(CROSS_DISSOLVE)),
        QStringLiteral(
            "    <asset id=\"r2\" name=\"%1\" start=\"%2\" duration=\"%3\" hasVideo=\"1\" "
            "format=\"r1\">")
            .arg(name, rational_seconds(list.start_timecode, list.rate),
                 rational_seconds(list.end_frame, list.rate)),
        QStringLiteral("      <media-rep kind=\"original-media\" src=\"%1\"/>")
            .arg(file_url(list.video_path).toHtmlEscaped()),
        QStringLiteral("    </asset>"),
        QStringLiteral("  </resources>"),
        QStringLiteral("  <library>"),
        QStringLiteral("    <event name=\"%1\">").arg(name),
        QStringLiteral("      <project name=\"%1\">").arg(name),
        QStringLiteral("        <sequence format=\"r1\" duration=\"%1\" tcStart=\"%2\" "
                       "tcFormat=\"%3\">")
            .arg(rational_seconds(span, list.rate),
                 rational_seconds(list.start_timecode, list.rate), drop),
        QStringLiteral("          <spine>")};
}

}  // namespace

// Writes the head, then per clip an optional transition and the clip with its markers, then the
// closing tags. Times are exact fractions of the frame rate, so neighbouring clips meet on the
// same value.
QString fcpxml(const ShotList& list) {
    const QString format = QStringLiteral("r1");
    const QString drop = drop_frame(list.rate) ? QStringLiteral("DF") : QStringLiteral("NDF");
    QStringList lines = fcpxml_head(list);
    // Spine times count from the sequence's start timecode, clips' and markers' from the asset's.
    const long long timeline = list.start_timecode - list.first_frame;
    for (const ListClip& clip : clips_of(list)) {
        // The transition goes before the clip it leads into and begins at that clip's own offset.
        // The first clip from `clips_of` has no dissolve, so the spine does not open with a
        // transition.
        if (clip.dissolve > 0) {
            lines << QStringLiteral(
                         "            <transition name=\"Cross Dissolve\" "
                         "offset=\"%1\" duration=\"%2\">")
                         .arg(rational_seconds(timeline + clip.first, list.rate),
                              rational_seconds(clip.dissolve, list.rate))
                  << QStringLiteral(
                         "              <filter-video ref=\"r3\" name=\"Cross Dissolve\"/>")
                  << QStringLiteral("            </transition>");
        }
        lines << QStringLiteral(
                     "            <asset-clip ref=\"r2\" name=\"%1\" offset=\"%2\" "
                     "start=\"%3\" duration=\"%4\" format=\"%5\" tcFormat=\"%6\">")
                     .arg(clip.name.toHtmlEscaped(),
                          rational_seconds(timeline + clip.first, list.rate),
                          rational_seconds(list.start_timecode + clip.first, list.rate),
                          rational_seconds(clip.end - clip.first, list.rate), format, drop);
        for (const ListedImage& mark : clip.marks) {
            // A marker lies inside its clip but is timed like the clip's start attribute, in the
            // asset's time, so `first_frame` is not subtracted. It lasts one frame.
            lines << QStringLiteral(
                         "              <marker start=\"%1\" duration=\"%2\" value=\"%3\"/>")
                         .arg(rational_seconds(list.start_timecode + mark.frame, list.rate),
                              rational_seconds(1, list.rate), mark.name.toHtmlEscaped());
        }
        lines << QStringLiteral("            </asset-clip>");
    }
    // Closes what `fcpxml_head` left open, innermost first; a level added there needs its closing
    // tag here.
    lines << QStringLiteral("          </spine>") << QStringLiteral("        </sequence>")
          << QStringLiteral("      </project>") << QStringLiteral("    </event>")
          << QStringLiteral("  </library>") << QStringLiteral("</fcpxml>");
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

// Builds the tree from the inside out: clips and dissolves into a track, the track into a stack,
// the stack into the timeline.
QString otio_json(const ShotList& list) {
    QJsonArray children;
    for (const ListClip& clip : clips_of(list)) {
        QJsonObject item = otio_item(QStringLiteral("Clip.2"), clip.name);
        // Source times include the start timecode, as the media's available range below does, so a
        // clip's range falls within it. A clip from 100 to 200 with a start of 90000 begins at
        // 90100 and lasts 100.
        item[QStringLiteral("source_range")] =
            time_range(list.start_timecode + clip.first, clip.end - clip.first, list.rate);
        QJsonObject reference{
            {QStringLiteral("OTIO_SCHEMA"), QStringLiteral("ExternalReference.1")},
            {QStringLiteral("name"), list.video_name},
            {QStringLiteral("metadata"), QJsonObject()},
            {QStringLiteral("available_range"),
             time_range(list.start_timecode, list.end_frame, list.rate)},
            {QStringLiteral("target_url"), file_url(list.video_path)}};
        // The clip schema used here keeps its media in a map and names the one in use by key, so
        // this key and the active key below must be the same text.
        item[QStringLiteral("media_references")] =
            QJsonObject{{QStringLiteral("DEFAULT_MEDIA"), reference}};
        item[QStringLiteral("active_media_reference_key")] = QStringLiteral("DEFAULT_MEDIA");
        QJsonArray markers;
        for (const ListedImage& mark : clip.marks) {
            QJsonObject marker = otio_item(QStringLiteral("Marker.2"), mark.name);
            // A marker has no effects, nested markers or source range of its own; these defaults
            // of `otio_item` are taken out, and its place is given as a marked range of no length.
            marker.remove(QStringLiteral("effects"));
            marker.remove(QStringLiteral("markers"));
            marker.remove(QStringLiteral("source_range"));
            marker[QStringLiteral("marked_range")] =
                time_range(list.start_timecode + mark.frame, 0, list.rate);
            marker[QStringLiteral("color")] = QStringLiteral("RED");
            marker[QStringLiteral("comment")] = QString();
            markers.append(marker);
        }
        // Replaces the empty default. It comes after the loop because the assignment stores the
        // array as it is at that moment.
        item[QStringLiteral("markers")] = markers;
        if (clip.dissolve > 0) {
            // In a track's list of children a transition stands between the two clips it joins, so
            // it must be appended before the clip it leads into.
            children.append(otio_dissolve(clip.dissolve, list.rate));
        }
        children.append(item);
    }
    // Assigning a JSON value stores a copy, so `children` has to be complete before it goes into
    // the track, and the track before it goes into the stack.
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

// The same chapters as in the FFmpeg file, from image to image with the same titles, but timed in
// nanoseconds and escaped for XML.
QString matroska_chapters(const ShotList& list) {
    QStringList lines{QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"),
                      QStringLiteral("<!DOCTYPE Chapters SYSTEM \"matroskachapters.dtd\">"),
                      QStringLiteral("<Chapters>"), QStringLiteral("  <EditionEntry>")};
    for (std::size_t i = 0; i < list.images.size(); ++i) {
        const long long end = entry_end(list, i);
        // The end is the next image's frame through the same conversion, so it equals the next
        // chapter's start to the nanosecond. The language code "und" stands for undetermined.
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

namespace vistrel {

QString shot_list_text(ShotListFormat format, const ShotList& list) {
    // There is no default case, so a compiler that checks enum switches can point out a format
    // added without a writer here. Matroska leaves the switch for the return after it, which also
    // gives the function a result on every path.
    switch (format) {
        case ShotListFormat::edl:
            return edl(list);
        case ShotListFormat::fcpxml:
            return fcpxml(list);
        case ShotListFormat::otio:
            return otio_json(list);
        case ShotListFormat::mlt:
            return mlt_xml(list);
        case ShotListFormat::ffmetadata:
            return ffmetadata_chapters(list);
        case ShotListFormat::matroska:
            break;
    }
    return matroska_chapters(list);
}

// Writes the formats one after another and gives their paths in the same order. The first failure
// throws: lists written before it stay in the folder, but the caller does not get their paths.
QStringList write_shot_lists(const QString& folder, const QString& base_name,
                             const std::vector<ShotListFormat>& formats, const ShotList& list) {
    QStringList paths;
    for (const ShotListFormat format : formats) {
        const QString path = QDir(folder).filePath(shot_list_file_name(base_name, format));
        // `QSaveFile` writes to a temporary file and puts it in place on commit, so a failed write
        // leaves an earlier list of the same name as it was.
        QSaveFile file(path);
        const QByteArray text = shot_list_text(format, list).toUtf8();
        // The checks run from left to right and stop at the first failure, so a file that did not
        // open is not written to, and one written short is not committed. The size is compared in
        // bytes of UTF-8, which is why the text is encoded first.
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
            throw PipelineError(QStringLiteral("Could not write \"%1\": %2")
                                    .arg(QDir::toNativeSeparators(path), file.errorString()));
        }
        paths << path;
    }
    return paths;
}

}  // namespace vistrel
