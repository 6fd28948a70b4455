// The video probe: what FFprobe tells of a video, read with one FFprobe run.
#include "ffmpeg_runtime/video_probe.h"

#include <QRegularExpression>
#include <cmath>
#include <nlohmann/json.hpp>

#include "core/child_process.h"
#include "core/errors.h"
#include "core/ffmpeg_job.h"
#include "core/json_nesting.h"

namespace vistrel {

namespace {

using nlohmann::json;

// A JSON number, or text holding a plain decimal number (optional sign, fraction, exponent,
// blanks around it).
double to_number(const json& value) {
    if (value.is_number()) {
        return value.get<double>();
    }
    if (value.is_string()) {
        const QString text = QString::fromStdString(value.get<std::string>()).trimmed();
        static const QRegularExpression decimal(
            QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$"));
        bool ok = false;
        const double number = text.toDouble(&ok);
        if (ok && decimal.match(text).hasMatch()) {
            return number;
        }
    }
    throw PipelineError(QStringLiteral("not a number"));
}

// A member counts as given when present and not empty, false, zero or null.
bool is_given(const json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) {
        return false;
    }
    if (found->is_string()) {
        return !found->get_ref<const std::string&>().empty();  // json::empty() is for containers
    }
    if (found->is_array() || found->is_object()) {
        return !found->empty();
    }
    if (found->is_boolean()) {
        return found->get<bool>();
    }
    return found->get<double>() != 0.0;
}

// The format's duration; 0 when the format or its duration is missing.
double read_duration(const json& root) {
    const auto format = root.find("format");
    if (format == root.end()) {
        return 0.0;
    }
    if (!format->is_object()) {
        throw PipelineError(QStringLiteral("format is not an object"));
    }
    const auto value = format->find("duration");
    return value != format->end() ? to_number(*value) : 0.0;
}

// The first stream (FFprobe is asked for the first video stream only); empty when there is none.
json first_stream(const json& root) {
    json stream = json::object();
    if (const auto streams = root.find("streams"); streams != root.end()) {
        if (!streams->is_array()) {
            throw PipelineError(QStringLiteral("streams is not a list"));
        }
        if (!streams->empty()) {
            stream = streams->front();
        }
    }
    if (!stream.is_object()) {
        throw PipelineError(QStringLiteral("stream is not an object"));
    }
    return stream;
}

// A rate as FFprobe gives it ("30000/1001"); none when it is not a finite positive rate.
std::optional<double> read_rate(const json& rate) {
    if (!rate.is_string()) {
        throw PipelineError(QStringLiteral("rate is not text"));
    }
    const QString rate_text = QString::fromStdString(rate.get<std::string>());
    const qsizetype slash = rate_text.indexOf(QLatin1Char('/'));
    const QString numerator = slash < 0 ? rate_text : rate_text.left(slash);
    const QString denominator = slash < 0 ? QStringLiteral("1") : rate_text.mid(slash + 1);
    const double num = to_number(json(numerator.toStdString()));
    const double den = to_number(json(denominator.toStdString()));
    // A rate that overflows ("1e300/1e-300") is no rate: frame numbers are rounded from it.
    if (den != 0 && num / den > 0 && std::isfinite(num / den)) {
        return num / den;
    }
    return std::nullopt;
}

// The average frame rate, else the base one.
std::optional<double> read_frame_rate(const json& stream) {
    for (const char* key : {"avg_frame_rate", "r_frame_rate"}) {
        if (is_given(stream, key)) {
            return read_rate(stream.at(key));
        }
    }
    return std::nullopt;
}

// Whether the average rate lies off the base one by more than rounding: frames at uneven
// times, as phones record.
bool reads_as_variable(const json& stream) {
    if (!is_given(stream, "avg_frame_rate") || !is_given(stream, "r_frame_rate")) {
        return false;
    }
    const auto average = read_rate(stream.at("avg_frame_rate"));
    const auto base = read_rate(stream.at("r_frame_rate"));
    constexpr double ROUNDING = 0.002;
    return average && base && std::abs(*average - *base) > ROUNDING * *base;
}

// The start timecode among an object's tags, whatever its case ("TIMECODE" in Matroska).
QString read_timecode(const json& object) {
    const auto found = object.is_object() ? object.find("tags") : object.end();
    if (found == object.end() || !found->is_object()) {
        return {};
    }
    for (const auto& [key, value] : found->items()) {
        if (value.is_string() && QString::fromStdString(key).compare(QStringLiteral("timecode"),
                                                                     Qt::CaseInsensitive) == 0) {
            return QString::fromStdString(value.get<std::string>()).trimmed();
        }
    }
    return {};
}

// The display rotation of the stream's side data, in degrees; 0 when it has none.
int read_rotation(const json& stream) {
    int rotation = 0;
    const auto side_data = stream.find("side_data_list");
    if (side_data == stream.end() || !side_data->is_array()) {
        return rotation;
    }
    for (const json& entry : *side_data) {
        const auto value = entry.is_object() ? entry.find("rotation") : entry.end();
        if (entry.is_object() && value != entry.end() && value->is_number()) {
            const double degrees = value->get<double>();
            if (std::isfinite(degrees) && std::abs(degrees) <= 360) {
                rotation = static_cast<int>(std::lround(degrees));
            }
        }
    }
    return rotation;
}

// The stream's picture: its size and how its pixels are to be read.
void read_picture(const json& stream, VideoProbe& probe) {
    const auto text_of = [&stream](const char* key) {
        const auto value = stream.find(key);
        return value != stream.end() && value->is_string()
                   ? QString::fromStdString(value->get<std::string>())
                   : QString();
    };
    const auto size_of = [&stream](const char* key) {
        const auto value = stream.find(key);
        return value != stream.end() && value->is_number_integer() && value->get<long long>() > 0 &&
                       value->get<long long>() <= 1'000'000
                   ? static_cast<int>(value->get<long long>())
                   : 0;
    };
    probe.width = size_of("width");
    probe.height = size_of("height");
    probe.color_transfer = text_of("color_transfer");
    probe.field_order = text_of("field_order");
    probe.sample_aspect_ratio = text_of("sample_aspect_ratio");
    probe.pixel_format = text_of("pix_fmt");
    probe.color_range = text_of("color_range");
    probe.color_space = text_of("color_space");
    probe.color_primaries = text_of("color_primaries");
    probe.rotation = read_rotation(stream);
}

// The origin tags of an object's "tags" that are text, into `tags` unless already there.
void read_tags(const json& object, std::map<QString, QString>& tags) {
    const auto found = object.is_object() ? object.find("tags") : object.end();
    if (found == object.end() || !found->is_object()) {
        return;
    }
    for (const auto& [key, value] : found->items()) {
        const QString name = QString::fromStdString(key);
        if (value.is_string() && ORIGIN_TAGS.contains(name)) {
            tags.emplace(name, QString::fromStdString(value.get<std::string>()));
        }
    }
}

}  // namespace

VideoProbe parse_video_metadata(const QString& json_text) {
    const std::string text = json_text.toStdString();
    if (json_nests_too_deep(text)) {
        throw PipelineError(QStringLiteral("nested too deeply"));
    }
    const json root = json::parse(text);
    if (!root.is_object()) {
        throw PipelineError(QStringLiteral("not an object"));
    }
    const double duration = read_duration(root);
    const json stream = first_stream(root);
    VideoProbe probe;
    probe.fps = read_frame_rate(stream);
    probe.variable_rate = reads_as_variable(stream);
    read_picture(stream, probe);
    if (duration > 0) {
        probe.duration = duration;
    }
    if (const auto format = root.find("format"); format != root.end()) {
        read_tags(*format, probe.tags);
    }
    read_tags(stream, probe.tags);
    probe.timecode = read_timecode(stream);
    if (const auto format = root.find("format"); format != root.end()) {
        if (const QString timecode = read_timecode(*format); !timecode.isEmpty()) {
            probe.timecode = timecode;
        }
    }
    try {
        probe.keyframes = parse_keyframe_sample(root);
    } catch (const std::exception&) {
        // Without a sample the video is simply decoded in full.
    }
    return probe;
}

std::optional<QString> ffprobe_output(RunControl& control,
                                      const std::optional<QString>& ffprobe_path,
                                      const QStringList& arguments) {
    if (!ffprobe_path) {
        return std::nullopt;
    }
    try {
        const JobResult result = run_ffmpeg_job(control, *ffprobe_path, arguments, {}, {true, 0});
        if (!result.succeeded()) {
            return std::nullopt;
        }
        return decode_system_strict(result.standard_output);
    } catch (const std::exception&) {
        return std::nullopt;  // FFprobe could not be started
    }
}

VideoProbe get_video_metadata(RunControl& control, const std::optional<QString>& ffprobe_path,
                              const QString& video, std::optional<double> keyframe_seconds,
                              bool with_tags) {
    QStringList arguments{QStringLiteral("-v"), QStringLiteral("error"),
                          QStringLiteral("-select_streams"), QStringLiteral("v:0")};
    const QString streams = QStringLiteral(
        "stream=avg_frame_rate,r_frame_rate,width,height,color_transfer,field_order,"
        "sample_aspect_ratio,pix_fmt,color_range,color_space,color_primaries:"
        "stream_side_data=rotation");
    QString entries = QStringLiteral("format=duration:") + streams;
    if (keyframe_seconds) {
        // Packets only: the demuxer reads them from the container without decoding a frame.
        arguments << QStringLiteral("-read_intervals")
                  << QStringLiteral("%+") + QString::number(*keyframe_seconds);
        entries = QStringLiteral("format=duration,format_name:") + streams +
                  QStringLiteral(":packet=pts_time,dts_time,flags");
    }
    QStringList tags{QStringLiteral("timecode")};
    if (with_tags) {
        tags << ORIGIN_TAGS;
    }
    entries += QStringLiteral(":format_tags=%1:stream_tags=%1").arg(tags.join(QLatin1Char(',')));
    arguments << QStringLiteral("-show_entries") << entries << QStringLiteral("-of")
              << QStringLiteral("json") << video;
    const auto text = ffprobe_output(control, ffprobe_path, arguments);
    if (!text) {
        return {};
    }
    try {
        return parse_video_metadata(*text);
    } catch (const std::exception&) {
        // Metadata is optional: without it the run simply has no known duration or rate.
        return {};
    }
}

}  // namespace vistrel
