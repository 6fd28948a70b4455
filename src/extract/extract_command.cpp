// Extraction command builder.
#include "extract/extract_command.h"

#include <QDir>
#include <QFileInfo>
#include <filesystem>
#include <system_error>

#include "core/errors.h"
#include "core/number_text.h"
#include "extract/time_values.h"

namespace vistrel {

namespace {

const QString INTERVAL_MODE = QStringLiteral("interval");
const QString SCENE_MODE = QStringLiteral("scene cut detector");

QString number_text(double value) {
    return QString::fromStdString(shortest_double_text(value));
}

}  // namespace

QString video_base_name(const QString& video_path) {
    const QString name = QFileInfo(video_path).fileName();
    qsizetype leading_dots = 0;
    while (leading_dots < name.size() && name.at(leading_dots) == QLatin1Char('.')) {
        ++leading_dots;
    }
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return sanitize_folder_name(dot >= leading_dots ? name.left(dot) : name);
}

QString get_output_dir(const OptionStore& options, const QString& video_path) {
    const QString folder_name = video_base_name(video_path) + QStringLiteral(" - extracted images");
    const QString parent = options.flag(Opt::global_output_var)
                               ? options.text(Opt::global_output_path_var).trimmed()
                               : QFileInfo(video_path).absolutePath();
    const QString output_dir = QDir(parent).filePath(folder_name);
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(output_dir.toStdU16String()), error);
    if (error || !QFileInfo(output_dir).isDir()) {
        const QString reason = error ? QString::fromLocal8Bit(error.message().c_str())
                                     : QStringLiteral("Not a folder");
        throw PipelineError(QStringLiteral("%1: '%2'").arg(reason, output_dir));
    }
    return output_dir;
}

bool mode_collects_frame_times(const QString& extract_mode) {
    return extract_mode != INTERVAL_MODE;
}

ExtractionCommand build_ffmpeg_extract_command(const EngineContext& context,
                                               const QString& video_path,
                                               std::optional<double> interval,
                                               std::optional<int> jpg_quality_percent, bool use_gpu,
                                               std::optional<double> in_sec,
                                               std::optional<double> out_sec) {
    const OptionStore& options = context.options;
    ExtractionCommand command;
    command.base_name = video_base_name(video_path);
    command.output_dir = get_output_dir(options, video_path);
    command.output_format = options.text(Opt::output_format_var).toLower();
    // FFmpeg reads every "%" of the output path as a placeholder: a folder or name such as
    // "100% real" must reach it as "100%% real" so the files carry the name itself.
    QString pattern =
        QDir(command.output_dir).filePath(command.base_name + QStringLiteral("_tmp_"));
    pattern.replace(QLatin1Char('%'), QStringLiteral("%%"));
    QString extension = command.output_format;
    pattern += QStringLiteral("%05d.") + extension.replace(QLatin1Char('%'), QStringLiteral("%%"));
    const QString mode = options.text(Opt::extract_mode_var);

    QStringList& args = command.arguments;
    args << context.ffmpeg_path.value_or(QString());
    if (!options.flag(Opt::bypass_existing_var)) {
        args << QStringLiteral("-y");
    }
    args << QStringList{"-hide_banner",  "-nostats", "-loglevel", "info",
                        "-stats_period", "0.25",     "-progress", "pipe:2"};
    if (use_gpu && context.ffmpeg_runtime) {
        args << auto_hwaccel_args(*context.ffmpeg_runtime);
    }
    if (in_sec) {
        args << QStringLiteral("-ss") << number_text(*in_sec);
    }
    args << QStringLiteral("-i") << video_path << QStringList{"-map", "0:v:0", "-an", "-sn", "-dn"};
    if (out_sec && in_sec) {
        args << QStringLiteral("-t") << number_text(*out_sec - *in_sec);
    } else if (out_sec) {
        args << QStringLiteral("-to") << number_text(*out_sec);
    }

    QString filter;
    if (mode == INTERVAL_MODE) {
        filter = QStringLiteral("fps=1/") + number_text(interval.value_or(1.0));
    } else if (mode == SCENE_MODE) {
        args << QStringLiteral("-fps_mode") << QStringLiteral("vfr");
        filter = QStringLiteral("select='eq(n,0)+gt(scene,%1)',showinfo")
                     .arg(number_text(
                         get_scene_threshold_value(options.text(Opt::scene_threshold_var))));
    } else {
        // Without vfr the image writer would fill every dropped frame with a copy, and
        // "showinfo" gives each kept frame its real time for naming.
        args << QStringLiteral("-fps_mode") << QStringLiteral("vfr");
        filter = QStringLiteral("mpdecimate,showinfo");
    }
    args << QStringLiteral("-vf") << filter;

    const QString& format = command.output_format;
    if (format == QLatin1String("jpg")) {
        const int percent = jpg_quality_percent.value_or(0) != 0 ? *jpg_quality_percent : 92;
        args << QStringList{"-pix_fmt", "rgb24", "-q:v"}
             << QString::number(quality_percent_to_ffmpeg_q(percent));
    } else if (format == QLatin1String("png")) {
        args << QStringList{"-pix_fmt", "rgb24", "-compression_level", "6"};
    } else if (format == QLatin1String("exr")) {
        args << QStringList{"-pix_fmt", "gbrpf32le"};
    } else if (format == QLatin1String("dpx")) {
        args << QStringList{"-pix_fmt", "rgb24"};
    }
    args << QStringList{"-threads", "0", "-start_number", "1"} << pattern;
    return command;
}

}  // namespace vistrel
