// Reading a video's origin from its container's tags.
#include "extract/image_origin.h"

#include <QRegularExpression>
#include <QTimeZone>
#include <algorithm>
#include <cmath>

namespace vistrel {

namespace {

// Zones reach from -12:00 to +14:00.
constexpr int MAX_ZONE_HOURS = 14;
// Longer make or model texts are not what a camera writes.
constexpr qsizetype MAX_CAMERA_TEXT = 128;

// "+02:00", "+0200", "+02", "Z": seconds east of UTC.
std::optional<int> parse_zone(const QString& zone) {
    // A text without a zone reaches here as an empty capture and counts as UTC, so nullopt is left
    // to mean a zone that is malformed or out of range.
    if (zone.isEmpty() || zone == QLatin1String("Z")) {
        return 0;
    }
    static const QRegularExpression form(QStringLiteral("^([+-])(\\d{2}):?(\\d{2})?$"));
    const auto match = form.match(zone);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    const int hours = match.captured(2).toInt();
    const int minutes = match.captured(3).isEmpty() ? 0 : match.captured(3).toInt();
    if (hours > MAX_ZONE_HOURS || minutes >= 60) {
        return std::nullopt;
    }
    // The sign goes on the whole sum, so the minutes follow the hours: "-0330" gives 3 x 3600 + 30
    // x 60 = 12600, then -12600.
    const int seconds = hours * 3600 + minutes * 60;
    return match.captured(1) == QLatin1String("-") ? -seconds : seconds;
}

// A coordinate written as degrees, DDMM or DDDMM (minutes), or DDMMSS or DDDMMSS (seconds):
// which one, the count of its whole digits says. `degree_digits` is 2 for latitude, 3 for
// longitude.
std::optional<double> parse_coordinate(const QString& text, int degree_digits) {
    // The text must begin with its sign, as the pattern in parse_iso6709 ensures, because the
    // first character is dropped below. The sign stays out until the end: floor and fmod split
    // only a positive number correctly into degrees and minutes.
    const double sign = text.startsWith(QLatin1Char('-')) ? -1.0 : 1.0;
    const QString digits = text.mid(1);
    const qsizetype point = digits.indexOf(QLatin1Char('.'));
    const qsizetype whole = point < 0 ? digits.size() : point;
    bool ok = false;
    const double number = digits.toDouble(&ok);
    // The caller's pattern lets through any run of digits and points, so a text such as "1.2.3" is
    // refused only here.
    if (!ok || !std::isfinite(number)) {
        return std::nullopt;
    }
    double degrees = number;
    // "+4851.504" as a latitude has 4 whole digits, 2 + 2: fmod leaves 51.504 minutes, floor gives
    // 48 degrees, and the sum is 48.8584.
    if (whole == degree_digits + 2) {  // degrees and minutes
        const double minutes = std::fmod(number, 100.0);
        if (minutes >= 60) {
            return std::nullopt;
        }
        degrees = std::floor(number / 100.0) + minutes / 60.0;
    } else if (whole == degree_digits + 4) {  // degrees, minutes and seconds
        // "+485130.24" has 6 whole digits: 30.24 seconds, 51 minutes and 48 degrees, so 48 + 0.85
        // + 0.0084 = 48.8584.
        const double seconds = std::fmod(number, 100.0);
        const double minutes = std::fmod(std::floor(number / 100.0), 100.0);
        if (seconds >= 60 || minutes >= 60) {
            return std::nullopt;
        }
        degrees = std::floor(number / 10000.0) + minutes / 60.0 + seconds / 3600.0;
    } else if (whole < 1 || whole > degree_digits) {
        // Up to `degree_digits` whole digits are plain degrees and need no conversion. No whole
        // digit at all, or a count between the forms (3 or 5 for a latitude), fits no reading.
        return std::nullopt;
    }
    return sign * degrees;
}

// Text a camera writes for its make or model: printable, of a sensible length.
bool is_camera_text(const QString& text) {
    if (text.isEmpty() || text.size() > MAX_CAMERA_TEXT) {
        return false;
    }
    return std::none_of(text.begin(), text.end(), [](QChar c) { return !c.isPrint(); });
}

// `key "value"`, the value cut short, for the log.
QString named_tag(const QString& key, const QString& value) {
    constexpr qsizetype shown = 40;
    const QString cut = value.size() > shown ? value.left(shown) + QStringLiteral("...") : value;
    // Both texts go in with one arg call, so a "%1" or "%2" inside a tag's value is not taken for
    // a placeholder.
    return QStringLiteral("%1 \"%2\"").arg(key, cut);
}

// The first readable tag of `keys` through `parse`; the ones before it that did not parse are
// named in `unreadable`.
template <typename Parse>
auto read_first(const std::map<QString, QString>& tags, std::initializer_list<const char*> keys,
                Parse parse, QStringList& unreadable) -> decltype(parse(QString())) {
    // The order of `keys` is the order of preference. The search ends at the first value that
    // parses, so later tags are neither read nor reported.
    for (const char* key : keys) {
        const auto found = tags.find(QString::fromLatin1(key));
        if (found == tags.end()) {
            continue;
        }
        // This tests whether the parser returned a value, not what the value is. Parsers get the
        // trimmed text, while the log entry below keeps the tag's text untrimmed.
        if (auto value = parse(found->second.trimmed())) {
            return value;
        }
        unreadable << named_tag(found->first, found->second);
    }
    return std::nullopt;
}

}  // namespace

// The pattern checks only the shape of the text; QDate, QTime and parse_zone then check the
// ranges, and the zone is taken off last to reach UTC.
std::optional<RecordedTime> parse_recorded_time(const QString& text) {
    // Seconds may be missing, but a fraction is accepted only after them. The anchors refuse a
    // text with anything else before or after the time.
    static const QRegularExpression form(QStringLiteral(
        "^(\\d{4})-(\\d{2})-(\\d{2})[T ](\\d{2}):(\\d{2})(?::(\\d{2})(?:[.,](\\d+))?)?"
        "\\s*(Z|[+-]\\d{2}(?::?\\d{2})?)?$"));
    const auto match = form.match(text.trimmed());
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(),
                     match.captured(3).toInt());
    const QTime time(match.captured(4).toInt(), match.captured(5).toInt(),
                     match.captured(6).isEmpty() ? 0 : match.captured(6).toInt());
    const QString zone = match.captured(8);
    const auto offset = parse_zone(zone);
    // Digits of the right shape can still name no real moment: 30 February fails in QDate, hour 24
    // in QTime and "+15:00" in parse_zone.
    if (!date.isValid() || !time.isValid() || !offset) {
        return std::nullopt;
    }
    // The clock reading is held as if it were UTC until the offset is subtracted below, so the
    // computer's own zone and its daylight saving never enter.
    const QDateTime stamped(date, time, QTimeZone::utc());
    // A zero in the container's clock field comes out as its epoch: no recording time at all.
    for (const int epoch_year : {1904, 1970}) {
        // The comparison uses the reading as written, before fraction and offset, so midnight of 1
        // January 1970 is dropped whatever zone follows it.
        if (stamped == QDateTime(QDate(epoch_year, 1, 1), QTime(0, 0), QTimeZone::utc())) {
            return std::nullopt;
        }
    }
    const QString fraction = match.captured(7);
    // Read as a decimal, the fraction may have any number of digits: "5" gives 500 ms and "040000"
    // gives 40. A fraction of .9996 rounds to 1000, which addMSecs carries into the next second.
    const auto milliseconds =
        fraction.isEmpty() ? 0LL
                           : std::llround(QStringLiteral("0.%1").arg(fraction).toDouble() * 1000.0);
    RecordedTime recorded;
    // East of UTC is positive, so the offset is subtracted: 14:03:22 with +0200 becomes 12:03:22.
    recorded.utc = stamped.addMSecs(milliseconds).addSecs(-*offset);
    // An explicit "+00:00" is kept as an offset of 0; "Z" or no zone leaves it empty, since
    // neither tells the local time.
    if (!zone.isEmpty() && zone != QLatin1String("Z")) {
        recorded.offset_seconds = *offset;
    }
    return recorded;
}

std::optional<GpsPlace> parse_iso6709(const QString& text) {
    // Each number must carry its own sign, which is what separates latitude, longitude and
    // altitude, as nothing else stands between them.
    static const QRegularExpression form(
        QStringLiteral("^([+-][\\d.]+)([+-][\\d.]+)([+-][\\d.]+)?(CRS[^/]*)?/?$"));
    const auto match = form.match(text.trimmed());
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    const auto latitude = parse_coordinate(match.captured(1), 2);
    const auto longitude = parse_coordinate(match.captured(2), 3);
    // The limits apply to the converted degrees, so "+9030", which is 90.5 degrees, is refused
    // here although its minutes are valid.
    if (!latitude || !longitude || std::abs(*latitude) > 90 || std::abs(*longitude) > 180) {
        return std::nullopt;
    }
    GpsPlace place{*latitude, *longitude};
    if (!match.captured(3).isEmpty()) {
        bool ok = false;
        // Altitude is a plain decimal and must not go through parse_coordinate, which would take
        // its digit count for a form. If it does not parse, the whole place is refused.
        const double altitude = match.captured(3).toDouble(&ok);
        if (!ok || !std::isfinite(altitude)) {
            return std::nullopt;
        }
        place.altitude = altitude;
    }
    return place;
}

// The fields are looked up independently and share one `unreadable` list. A creation date that
// fails is named there even when creation_time then supplies the value.
SourceOrigin read_source_origin(const std::map<QString, QString>& tags) {
    SourceOrigin origin;
    origin.recorded = read_first(tags, {"com.apple.quicktime.creationdate", "creation_time"},
                                 parse_recorded_time, origin.unreadable);
    origin.place =
        read_first(tags, {"com.apple.quicktime.location.ISO6709", "location", "location-eng"},
                   parse_iso6709, origin.unreadable);
    // read_first needs a parser that returns an optional, so the yes or no of is_camera_text is
    // wrapped into one.
    const auto camera_text = [](const QString& text) -> std::optional<QString> {
        return is_camera_text(text) ? std::optional(text) : std::nullopt;
    };
    origin.make = read_first(tags, {"com.apple.quicktime.make", "com.android.manufacturer", "make"},
                             camera_text, origin.unreadable)
                      .value_or(QString());
    origin.model = read_first(tags, {"com.apple.quicktime.model", "com.android.model", "model"},
                              camera_text, origin.unreadable)
                       .value_or(QString());
    return origin;
}

ExifTime exif_time_at(const RecordedTime& recorded, double seconds) {
    const int offset = recorded.offset_seconds.value_or(0);
    // The clock is shifted by the offset but still marked UTC, so toString prints it without a
    // further conversion. Rounding to milliseconds first keeps the parts consistent: 0.9996 s
    // after a whole second gives the next second and "000".
    const QDateTime local = recorded.utc.addMSecs(std::llround(seconds * 1000.0)).addSecs(offset);
    // The sign is written separately, so the division works on the absolute value: -12600 is 210
    // minutes, hence "-03:30".
    const int minutes = std::abs(offset) / 60;
    return {local.toString(QStringLiteral("yyyy:MM:dd HH:mm:ss")),
            QStringLiteral("%1").arg(local.time().msec(), 3, 10, QLatin1Char('0')),
            QStringLiteral("%1%2:%3")
                .arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
                .arg(minutes / 60, 2, 10, QLatin1Char('0'))
                .arg(minutes % 60, 2, 10, QLatin1Char('0'))};
}

}  // namespace vistrel
